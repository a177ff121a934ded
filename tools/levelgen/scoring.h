#pragma once
// How hard a difference is to find, from 0 (jumps out) to 1 (needs a careful look).
#include <opencv2/core.hpp>

#include "tools/levelgen/checks.h"

namespace qm {

// Small, low-contrast differences in places that do not draw the eye are the hard ones.
// `interest` is the mean of the interest map (0..1) over the rectangle.
double DifferenceDifficulty(const Measure& m, const cv::Rect& rect, double interest,
                            cv::Size picture);

}  // namespace qm
