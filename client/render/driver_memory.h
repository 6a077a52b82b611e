// The GL driver's working memory kept in the process from frame to frame.
#pragma once

// A software GL driver allocates and frees megabytes every frame (vertex storage per draw, the
// room's replayed images). glibc hands a freed heap top back to the kernel and maps large
// blocks afresh, and adjusts both limits by what was freed before, so each frame faulted the
// same memory in again, as many pages as the history of allocations chose: with the limits
// fixed and large, the freed memory is reused. Call once, before the first frame.
void KeepDriverMemory();
