#include "ui/controls/ProgressBlocks.h"

#include <algorithm>

int CountProgressBlocks(int clientWidth, int blockWidth, int spacing, int margin, int percent) {
    if (blockWidth <= 0 || spacing < 0) {
        return 0;  // a missing block bitmap must not turn into a division by zero
    }
    percent = std::clamp(percent, 0, 100);
    // Blocks at m, m + (w + s), ...: n blocks need n * w + (n - 1) * s <= W - 2m, that
    // is n <= (s + W - 2m) / (s + w). Scaling after the division keeps 100% at exactly
    // the blocks that fit.
    const int fit = (spacing + clientWidth - 2 * margin) / (spacing + blockWidth);
    return std::max(0, fit) * percent / 100;
}
