#pragma once
// How hard a difference is to find, from 0 (jumps out) to 1 (needs a careful look).
#include <opencv2/core.hpp>

#include "tools/levelgen/checks.h"

namespace qm {

// How busy a part of picture A is (its L*a*b*, CV_32FC3): the mean change of L* from one pixel
// to the next, doubled — a clear sky about 1, a petal with one sharp edge 5, foliage or a
// lattice 20 and more. One strong outline counts little; many small ones count.
double Clutter(const cv::Mat& lab);

// What a photograph's candidate differences all measure, made once: the Clutter and the mean
// colour of any rectangle from sum tables, and the smoothed gradient MeanGradient measures,
// without filtering the picture again for each candidate.
class PhotoMaps {
public:
    explicit PhotoMaps(const cv::Mat& lab);     // picture A in L*a*b* (ToLab)
    double Clutter(const cv::Rect& r) const;    // about Clutter(lab(r))
    cv::Vec3d SumLab(const cv::Rect& r) const;  // of L*a*b* over r (inside the picture)
    // MeanGradient's magnitude (L* smoothed by σ 1) over the picture, CV_32F.
    const cv::Mat& smoothed() const { return smoothed_; }

private:
    cv::Mat sum_;     // integral of the unsmoothed gradient magnitude, CV_64F
    cv::Mat labSum_;  // integral of L*a*b*, CV_64FC3
    cv::Mat smoothed_;
};

// Small changes that stand out little from a busy neighbourhood, in places that do not draw
// the eye, are the hard ones. `clutter` as Clutter gives it over the rectangle; `interest` the
// mean of the interest map (0..1) there.
double DifferenceDifficulty(const Measure& m, double clutter, double interest, cv::Size picture);

}  // namespace qm
