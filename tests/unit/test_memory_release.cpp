// When the program gives freed memory back at a rest: only once the resident
// size has grown past the working size learnt at the first rest by more than
// the margin, and then it learns the working size again.
#include "app/memory_release.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::int64_t MB = 1024 * 1024;
constexpr std::int64_t margin = residentMarginAboveWorkingSize;

struct Rest {
    std::int64_t resident;
    bool givesBack;
};

struct RestsCase {
    const char *what;
    std::vector<Rest> rests;
};

const RestsCase restsCases[] = {
    {"the first rest only learns, however large", {{900 * MB, false}}},
    {"growth up to the margin is kept", {{100 * MB, false}, {100 * MB + margin, false}, {101 * MB, false}}},
    {"growth past the margin is given back, then the working size is learnt again",
     {{100 * MB, false}, {100 * MB + margin + 1, true}, {90 * MB, false}, {95 * MB, true}}},
    {"a smaller size keeps the working size learnt first",
     {{100 * MB, false}, {50 * MB, false}, {100 * MB + margin, false}, {100 * MB + margin + 1, true}}},
    {"an unreadable size neither learns nor gives back",
     {{-1, false}, {100 * MB, false}, {-1, false}, {100 * MB + margin + 1, true}}},
};

TEST(RestingMemory, GivesBackOnlyPastTheWorkingSizeAndMargin)
{
    for (const RestsCase &c : restsCases) {
        SCOPED_TRACE(c.what);
        RestingMemory memory;
        for (size_t i = 0; i < c.rests.size(); ++i)
            EXPECT_EQ(memory.giveBackAt(c.rests[i].resident), c.rests[i].givesBack) << "rest " << i + 1;
    }
}

}  // namespace
