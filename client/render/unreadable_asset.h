// The one line the game writes about a texture or sound file it cannot use; otherwise a missing
// file would show only as a white surface or silence.
#pragma once

// Writes `PROGRAM: cannot read "FILE": WHY` on standard error, once per file name for the whole
// run: the room loads some files several times.
void ReportUnreadableAsset(const char* fileName, const char* why);
