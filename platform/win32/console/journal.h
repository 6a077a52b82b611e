// Whether a descriptor is the systemd journal's stream, which stamps each line itself.
#pragma once

namespace win32::console {

// True when JOURNAL_STREAM ("device:inode") names the file `fd` is open on.
bool IsJournalStream(int fd);

}  // namespace win32::console
