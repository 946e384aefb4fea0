#include "ui/controls/ProgressBlocks.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressBlocks, CountsWholeBlocksBetweenTheMargins) {
    struct Case {
        const char* name;
        int clientWidth, blockWidth, spacing, margin, percent;
        int want;
    };
    // The main window's bar: margin 5, spacing 2; blocks of 8 in 200 pixels fit
    // (2 + 200 - 10) / 10 = 19 times: the last ends at 5 + 19 * 8 + 18 * 2 = 193 <= 195.
    const Case kCases[] = {
        {"0% draws no block", 200, 8, 2, 5, 0, 0},
        {"100% draws every block that fits", 200, 8, 2, 5, 100, 19},
        {"one more pixel of block no longer fits 19", 200, 9, 2, 5, 100, 17},
        {"50% truncates", 200, 8, 2, 5, 50, 9},
        {"1% of 19 blocks is none", 200, 8, 2, 5, 1, 0},
        {"exact fit without spare pixel", 193 + 5, 8, 2, 5, 100, 19},
        {"a pixel short drops the last block", 193 + 4, 8, 2, 5, 100, 18},
        {"above 100 is clamped", 200, 8, 2, 5, 250, 19},
        {"below 0 is clamped", 200, 8, 2, 5, -3, 0},
        {"narrower than the margins", 6, 8, 2, 5, 100, 0},
        {"no block bitmap and no spacing", 200, 0, 0, 5, 100, 0},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(CountProgressBlocks(c.clientWidth, c.blockWidth, c.spacing, c.margin, c.percent),
                  c.want)
            << c.name;
    }
}

}  // namespace
