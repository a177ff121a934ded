#pragma once
// Where a difference may go: a map of what draws the eye, the photograph cut into segments, and
// the rules a difference's rectangle must keep (size, margin, distance to the others).
#include <cmath>
#include <functional>
#include <opencv2/core.hpp>
#include <vector>

namespace qm {

constexpr int kEdgeMargin = 20;  // photograph pixels between a rectangle and the picture's edge
constexpr int kMinGap = 16;      // photograph pixels between two rectangles
constexpr double kMinAreaFraction = 0.01;  // of the picture, per rectangle
constexpr double kMaxAreaFraction = 0.05;

// Saliency (spectral residual) mixed with edge density, CV_32F in 0..1, level size.
cv::Mat InterestMap(const cv::Mat& bgr);

// One segment of the photograph: a patch of similar colour that may be an object.
struct Segment {
    cv::Rect box;           // photograph pixels, top-left origin
    cv::Mat mask;           // CV_8U, box-sized, 255 inside the segment
    double area = 0;        // pixels
    double contrast = 0;    // CIEDE2000 between the segment's mean colour and its surroundings'
    double interest = 0;    // mean of the interest map inside the segment
    double saturation = 0;  // mean HSV saturation, 0..255
    double texture = 0;     // standard deviation of L* inside: flat background is near 0
    cv::Vec3f colour;       // mean L*a*b* inside
    double commonness = 0;  // share of the picture within ΔE 10 of `colour` (0..1)
    bool piece = false;     // an oval cut from a larger segment rather than a whole one
    double cutShare = 0;    // of a piece's outline, the part the oval cut (0..1)
    double edgeShare = 0;   // of the outline, the part along an edge of the photograph (0..1)
    // The standard deviation of L* just around it: low where it lies on one even ground (a
    // fish on water, an icon on a table), high where it is wedged among other things.
    double groundSpread = 0;
};

// An object is closed, bounded by edges and unlike its surroundings; its outline runs along
// steps of L* of at least kEdgeStep per pixel for at least kMinEdgeShare of its length.
constexpr double kEdgeStep = 2.5;
constexpr double kMinEdgeShare = 0.4;
// Blown-out white (a backlit gap, a white backdrop, an overexposed sky) is no object either,
// however well it is outlined: it has no shading of its own, and any change to it shows as a
// hole or a grey patch.
inline bool IsBlownOut(const Segment& s) {
    return s.colour[0] > 88 && std::hypot(s.colour[1], s.colour[2]) < 10;
}
inline bool IsObject(const Segment& s) {
    return (!s.piece || s.cutShare < 0.3) && s.edgeShare >= kMinEdgeShare && s.contrast >= 8 &&
           s.commonness < 0.35 && !IsBlownOut(s);
}

// Segments that could be objects: compact, away from the edges, of a size a difference can use.
// `step`, when given, is told the share of the work done after each of its steps (it may throw
// to stop the work there). `gradient` (optional): the gradient of L* smoothed by σ 1
// (PhotoMaps::smoothed), when the caller has it already.
std::vector<Segment> FindSegments(const cv::Mat& bgr, const cv::Mat& lab, const cv::Mat& interest,
                                  const std::function<void(double done)>& step = {},
                                  const cv::Mat& gradient = {});

// Rectangle rules: within the margin, size between the fractions, apart from every other.
bool InsideMargin(const cv::Rect& r, cv::Size picture);
bool SizeFits(const cv::Rect& r, cv::Size picture);
bool KeepsApart(const cv::Rect& r, const std::vector<cv::Rect>& others, int gap = kMinGap);

}  // namespace qm
