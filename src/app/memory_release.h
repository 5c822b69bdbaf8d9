#pragma once

// A load or a save of a large schedule frees several blocks the size of the
// file. The C library keeps what it freed for the next allocation instead of
// giving it back, so the resident size would stay at the high-water mark of
// the last commands and wander with the order of their allocations. Once the
// program has been idle for a moment after the last load, the free memory is
// given back to the system; a command that follows touches fresh pages.
void releaseFreedMemoryWhenIdle();

// How long the program must have been idle (no load since) before the
// memory is given back, in milliseconds.
inline constexpr int idleBeforeMemoryRelease = 500;
