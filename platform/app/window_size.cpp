/*
 * Fits the phone shape into a desktop, by height first and by width where that would be too wide.
 */
#include "platform/app/window_size.h"

#include <algorithm>
#include <cmath>

namespace qm {

std::pair<int, int> DefaultWindowSize(int usableWidth, int usableHeight) {
    if (usableWidth <= 0 || usableHeight <= 0) return kPhoneWindow;
    // Leave room for the window's frame and title bar.
    constexpr double kMargin = 0.9;
    const double aspect = static_cast<double>(kPhoneWindow.first) / kPhoneWindow.second;
    double height = usableHeight * kMargin;
    double width = height * aspect;
    // A 400 × 1000 area gives 900 high and about 415 wide, over the 360 allowed, so the result
    // becomes 360 × 780.
    if (width > usableWidth * kMargin) {
        width = usableWidth * kMargin;
        height = width / aspect;
    }
    return {std::max(1, static_cast<int>(std::lround(width))),
            std::max(1, static_cast<int>(std::lround(height)))};
}

}  // namespace qm
