#pragma once
// A made-up photograph for the generator's tests: a textured background with scattered
// textured objects, the same on every run.
#include <opencv2/core.hpp>

namespace qm {

cv::Mat SyntheticPhoto(uint64_t seed);  // BGR, level size

}  // namespace qm
