#include "tools/levelgen/scoring.h"

#include <algorithm>

#include "tools/levelgen/regions.h"

namespace qm {

double DifferenceDifficulty(const Measure& m, const cv::Rect& rect, double interest,
                            cv::Size picture) {
    auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const double fraction = m.changedArea / (double(picture.width) * picture.height);
    const double size = clamp01((kMaxAreaFraction - fraction) / (kMaxAreaFraction - 0.003));
    const double contrast = clamp01((30 - m.meanDeltaE) / (30 - kMinMeanDeltaE));
    const double hidden = clamp01(1 - interest * 1.5);
    (void)rect;
    return 0.35 * size + 0.4 * contrast + 0.25 * hidden;
}

}  // namespace qm
