#pragma once
// The contact sheet a person reviews: picture A beside picture B, B's differences framed and
// numbered with their kind.
#include <opencv2/core.hpp>

#include "tools/levelgen/level.h"

namespace qm {

cv::Mat ContactSheet(const Level& level);

}  // namespace qm
