#pragma once
// How hard a difference is to find, from 0 (jumps out) to 1 (needs a careful look).
#include <opencv2/core.hpp>

#include "tools/levelgen/checks.h"

namespace qm {

// How busy a part of picture A is (its L*a*b*, CV_32FC3): the mean change of L* from one pixel
// to the next, doubled — a clear sky about 1, a petal with one sharp edge 5, foliage or a
// lattice 20 and more. One strong outline counts little; many small ones count.
double Clutter(const cv::Mat& lab);

// Small changes that stand out little from a busy neighbourhood, in places that do not draw
// the eye, are the hard ones. `clutter` as Clutter gives it over the rectangle; `interest` the
// mean of the interest map (0..1) there.
double DifferenceDifficulty(const Measure& m, double clutter, double interest, cv::Size picture);

}  // namespace qm
