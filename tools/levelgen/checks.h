#pragma once
// Measures of how a difference looks: colour distance (CIEDE2000) and structure (SSIM), and the
// verdict whether a player can see it without it shouting.
#include <array>
#include <opencv2/core.hpp>
#include <string>

namespace qm {

// sRGB 8-bit values as linear light (0..1), and linear light back to the nearest sRGB value
// (read from a 4096-step table; out-of-range light is clipped).
const std::array<float, 256>& SrgbToLinear();
uchar LinearToSrgb(float linear);

// CIE L*a*b* of a BGR 8-bit image as three float channels (L in 0..100).
cv::Mat ToLab(const cv::Mat& bgr);  // `bgr` CV_8UC3
// B in L*a*b* where B is A with some pixels changed: A's L*a*b* with only those converted
// (windows of one size; `labA` is ToLab(bgrA)).
cv::Mat ToLabOver(const cv::Mat& bgrB, const cv::Mat& bgrA, const cv::Mat& labA);
// The other way: CV_32FC3 L*a*b* to BGR 8-bit, colours outside sRGB clipped.
cv::Mat FromLab(const cv::Mat& lab);

// How steeply L* changes at each pixel (L* per pixel step, CV_32F) of an L*a*b* image, with L*
// first smoothed by a Gaussian of σ `smoothing` (none at 0) against grain.
cv::Mat LightnessGradient(const cv::Mat& lab, double smoothing = 0);

// Per-pixel CIEDE2000 between two Lab images (CV_32FC3) → CV_32F.
cv::Mat DeltaE2000(const cv::Mat& lab1, const cv::Mat& lab2);
double DeltaE2000(const cv::Vec3f& lab1, const cv::Vec3f& lab2);

// Mean structural similarity of two single-channel float images (Gaussian window 11, σ 1.5).
double Ssim(const cv::Mat& a, const cv::Mat& b);

// What the checks measured on one difference, inside its rectangle, on both pictures blurred by
// kViewBlur.
struct Measure {
    double meanDeltaE = 0;      // mean CIEDE2000 over the pixels the overlay covers (alpha ≥ ½)
    double changedArea = 0;     // pixels whose CIEDE2000 exceeds kSeenDeltaE
    double ssimLightness = 1;   // SSIM of L* over the rectangle
    double meanDeltaL = 0;      // mean |ΔL*| over the covered pixels
    double outsideChanged = 0;  // pixels outside the overlay's mask that B changes (must be 0)
};

// Thresholds, tuned on the contact sheets.
constexpr double kViewBlur = 2.0;         // pixels (Gaussian σ) before comparing
constexpr double kSeenDeltaE = 6.0;       // a pixel counts as visibly changed above this
constexpr double kMinMeanDeltaE = 8.0;    // below: too subtle to be fair
constexpr double kMaxMeanDeltaE = 45.0;   // above: glaring
constexpr double kMinChangedArea = 2500;  // pixels, about 50 x 50
constexpr double kMaxSsim = 0.92;         // a structural edit must change the structure this much
constexpr double kMinDeltaL = 5.0;        // mean |ΔL*| that a player without colour vision sees

// Compares picture A and picture B (both BGR, level size) inside `rect`; `labA` is A in L*a*b*
// and `alpha` the overlay's alpha (CV_8U, rect-sized). `seenLabA` (optional): the whole of
// `labA` blurred by kViewBlur, when the caller has it (PhotoMaps::seen).
Measure MeasureDifference(const cv::Mat& a, const cv::Mat& labA, const cv::Mat& b,
                          const cv::Rect& rect, const cv::Mat& alpha, const cv::Mat& seenLabA = {});

// Empty when the difference is fair; otherwise the rejection reason.
// `colourOnly` differences need no lightness change; all others do.
std::string Judge(const Measure& m, bool colourOnly);

}  // namespace qm
