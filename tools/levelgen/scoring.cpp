/*
 * Rates how hard a change is to find from its size, its contrast with what surrounds it and how
 * much the spot draws the eye. PhotoMaps filters the picture once, in its constructor, so each
 * rectangle query afterwards costs four table reads.
 */
#include "tools/levelgen/scoring.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "tools/levelgen/regions.h"

namespace qm {

double Clutter(const cv::Mat& lab) { return 2 * cv::mean(LightnessGradient(lab))[0]; }

PhotoMaps::PhotoMaps(const cv::Mat& lab) : smoothed_(LightnessGradient(lab, 1.0)) {
    cv::integral(LightnessGradient(lab), sum_, CV_64F);
    cv::integral(lab, labSum_, CV_64F);
    cv::GaussianBlur(lab, seen_, cv::Size(0, 0), kViewBlur);
}

double PhotoMaps::Clutter(const cv::Rect& rect) const {
    // The integral has one row and column more than the picture, hence the - 1. A rectangle
    // reaching outside is averaged over its inner part; SumLab does no such clipping.
    const cv::Rect r = rect & cv::Rect(0, 0, sum_.cols - 1, sum_.rows - 1);
    if (r.empty()) return 0;
    const double total = sum_.at<double>(r.y + r.height, r.x + r.width) -
                         sum_.at<double>(r.y, r.x + r.width) -
                         sum_.at<double>(r.y + r.height, r.x) + sum_.at<double>(r.y, r.x);
    return 2 * total / r.area();
}

cv::Vec3d PhotoMaps::SumLab(const cv::Rect& r) const {
    const auto& s = labSum_;
    return s.at<cv::Vec3d>(r.y + r.height, r.x + r.width) - s.at<cv::Vec3d>(r.y, r.x + r.width) -
           s.at<cv::Vec3d>(r.y + r.height, r.x) + s.at<cv::Vec3d>(r.y, r.x);
}

double DifferenceDifficulty(const Measure& m, double clutter, double interest, cv::Size picture) {
    auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const double fraction = m.changedArea / (double(picture.width) * picture.height);
    const double size = clamp01((kMaxAreaFraction - fraction) / (kMaxAreaFraction - 0.003));
    // The change measured against what already varies there: ΔE 10 on a clear sky stands out
    // more than ΔE 20 in a tangle of branches.
    const double standsOut = m.meanDeltaE / (4 + clutter);
    // ΔE 10 at clutter 1 gives 10 / 5 = 2, so 0 (easy); ΔE 20 at clutter 20 gives 20 / 24 = 0.83,
    // so about 0.69.
    const double contrast = clamp01(1 - (standsOut - 0.3) / 1.7);
    const double hidden = clamp01(1 - interest * 1.5);
    return 0.3 * size + 0.5 * contrast + 0.2 * hidden;
}

}  // namespace qm
