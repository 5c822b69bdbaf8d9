#pragma once

#include <cstdint>

// A load or a save of a large schedule frees several blocks the size of the
// file, and the C library keeps what it freed for the next allocation. Giving
// it all back after every command would make the next command touch fresh
// pages again, a cost every click paid after any pause. So the program keeps
// what a command needs: the resident size at the first rest after a command
// is its working size, and freed memory is given back only when the resident
// size at a rest has grown past that by more than a margin. The working size
// is learnt again at the rest after such a release, so it follows the file as
// it grows or shrinks.
void releaseFreedMemoryWhenIdle();

// How long the program must have been idle (no load since) to be at rest, in
// milliseconds.
inline constexpr int idleBeforeMemoryRelease = 500;

// How far above the working size the resident size may grow before freed
// memory is given back, in bytes.
inline constexpr std::int64_t residentMarginAboveWorkingSize = 4 * 1024 * 1024;

// What to do at each rest, from the resident size then.
class RestingMemory {
public:
    // True when freed memory should be given back now.
    bool giveBackAt(std::int64_t residentBytes);

private:
    std::int64_t working = -1;  // not yet learnt
};
