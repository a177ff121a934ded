#pragma once
// Whether a difference reads as a changed photograph rather than as damage to it: no seam
// where the change meets the photograph, fills with the texture around them, pasted objects
// on ground like their own, changes a colour-blind player sees too, changes that do not drown
// in a busy place, and people's faces left alone.
//
// Each measure works on a window of the photograph around the change: `labA` and `labB` are
// pictures A and B there in L*a*b* (ToLab), `alpha` the overlay's alpha placed in the window.
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tools/levelgen/edits.h"
#include "tools/levelgen/scoring.h"

namespace qm {

// Mean gradient of L* (smoothed a little, against JPEG grain) over `where`. `gradient`
// (optional): that gradient of `lab` already made (a window of PhotoMaps::smoothed).
double MeanGradient(const cv::Mat& lab, const cv::Mat& where, const cv::Mat& gradient = {});

// The band where the overlay blends into the photograph: a few pixels either side of its
// outline.
cv::Mat EdgeBand(const cv::Mat& alpha);

// B's gradient along the overlay's outline over A's at the same place: 1 where nothing shows,
// high where the change has an edge the photograph had not (a blob on sky, a dark rim).
// `gradientA` (optional): A's gradient as MeanGradient takes it.
double SeamRatio(const cv::Mat& labA, const cv::Mat& labB, const cv::Mat& alpha,
                 const cv::Mat& gradientA = {});
constexpr double kMaxSeamRatio = 2.0;

// How a painted-out area's texture compares with the photograph around it: fine grain
// (what is left after a blur) and structure (the gradient), each as inside over around, so
// 1 is alike, well below 1 a smear, well above 1 new fragments.
struct FillTexture {
    double grain = 1;
    double structure = 1;
};
// `filled` is the painted-out area; pixels in `exclude` (optional) are not counted as around.
FillTexture MeasureFill(const cv::Mat& labB, const cv::Mat& filled, const cv::Mat& exclude = {});
constexpr double kMinFillRatio = 0.5;
constexpr double kMaxFillRatio = 2.0;

// What an object stands on: the ring around its mask, and the band just below it.
struct Ground {
    cv::Vec3f colour;    // mean L*a*b* of the ring
    cv::Vec3f below;     // mean L*a*b* of the band under the object
    double clutter = 0;  // Clutter of the ring
};
Ground GroundOf(const cv::Mat& lab, const cv::Mat& mask);
// The same in two steps, for one object's mask tried in many places of like windows.
struct GroundRings {
    cv::Mat ring, below;  // CV_8U, the mask's size
    bool hasBelow = false;
};
GroundRings RingsAround(const cv::Mat& mask);
// `gradient` (optional): the window of PhotoMaps::smoothed() that `lab` is, when `lab` is a
// window of picture A.
Ground GroundOf(const cv::Mat& lab, const GroundRings& rings, const cv::Mat& gradient = {});
// A pasted object floats when its new ground is unlike its old one: another colour, or empty
// where it stood among things (or the other way round).
bool Floats(const Ground& from, const Ground& to);
constexpr double kMaxGroundDeltaE = 14;
constexpr double kMaxSupportDeltaE = 18;
constexpr double kMaxGroundClutterRatio = 2.2;

// The picture as a player with protanopia or deuteranopia sees it (Machado, Oliveira and
// Fernandes 2009, full severity, applied to linear RGB). BGR 8-bit in and out.
enum class ColourVision { Protanopia, Deuteranopia };
cv::Mat SimulateColourVision(const cv::Mat& bgr, ColourVision vision);

// Mean CIEDE2000 over the covered pixels (alpha ≥ ½) between A and B as that player sees them,
// both blurred as MeasureDifference does. BGR windows.
double SimulatedDeltaE(const cv::Mat& bgrA, const cv::Mat& bgrB, const cv::Mat& alpha,
                       ColourVision vision);
constexpr double kMinSimulatedDeltaE = 8.0;  // the same bar as for full colour vision

// How far a change stands out from the place it is in: its mean CIEDE2000 against the
// place's own variation (Clutter of A around it). A change on a clear sky stands out at ΔE 8;
// in moss, grass or foam it needs far more.
double StandsOut(double meanDeltaE, double clutter);
constexpr double kMinStandsOut = 1.2;
// The Clutter of the place a change at `rect` is seen in: the rectangle grown by half its
// longer side (within the picture).
double PlaceClutter(const cv::Mat& labA, const cv::Rect& rect);
cv::Rect PlaceOf(const cv::Rect& rect, cv::Size picture);  // the place PlaceClutter measures
double PlaceClutter(const PhotoMaps& maps, const cv::Rect& rect, cv::Size picture);

// Whether an edit of `kind` on `segment` in a place of `clutter` would drown, judged before it
// is made: a removal, move or resize shows about the object's contrast with its ground, a
// lightening about its step. Only what falls well short (below kLikelyDrowns of the bar) is
// turned down this way; the rest is measured once made.
bool LikelyDrowns(EditKind kind, const Segment& segment, double clutter);
constexpr double kLikelyDrowns = 0.7;

// The visibly changed area (pixels over kSeenDeltaE) a change needs to be found in a place of
// this Clutter: about 50 × 50 pixels on a clear sky, twice that on a side in foliage, where the
// eye has many like shapes to search.
double MinFindableArea(double clutter);

// How much a region differs from its own mirror image: mean CIEDE2000 between the masked
// pixels and their horizontal mirror. Mirroring a symmetric region changes nothing.
double MirrorAsymmetry(const cv::Mat& lab, const cv::Mat& mask);
constexpr double kMinMirrorAsymmetry = 10.0;

// Faces found in a photograph from 16 pixels up (the LBP frontal face cascade of opencv-data),
// each grown by a margin: a change on or next to a face reads as a disfigured person. Throws
// when the cascades are not installed.
std::vector<cv::Rect> FindFaces(const cv::Mat& bgr);
bool OverFace(const cv::Rect& rect, const std::vector<cv::Rect>& faces);

// What the checks measured on one candidate.
struct Naturalness {
    double seam = 1;
    bool hasFill = false;
    FillTexture fill;
    bool pasted = false;
    bool floats = false;
    double protanDeltaE = 100;
    double deutanDeltaE = 100;
    double standsOut = 10;
    double changedArea = 1e9;  // pixels (Measure::changedArea)
    double findableArea = 0;   // MinFindableArea of the place
    double asymmetry = 100;    // mirrors only
    bool overFace = false;
};

// Measures a candidate: `a` and `b` are the whole pictures (BGR), `labA` A in L*a*b*, `rect`
// and `alpha` the overlay, `meanDeltaE` and `changedArea` what MeasureDifference found, `faces`
// FindFaces(a), `maps` (optional) A's PhotoMaps.
Naturalness MeasureNaturalness(const cv::Mat& a, const cv::Mat& labA, const cv::Mat& b,
                               const cv::Rect& rect, const cv::Mat& alpha, const Edit& edit,
                               const Segment& segment, EditKind kind, double meanDeltaE,
                               double changedArea, const std::vector<cv::Rect>& faces,
                               const PhotoMaps* maps = nullptr);

// Empty when the candidate looks natural; otherwise the rejection reason.
std::string JudgeNaturalness(const Naturalness& n);

// Whether a level that cannot do otherwise may keep a difference turned down for `reason`:
// every reason but those that make a difference unfair (over a face, invisible to a
// colour-blind player).
bool Waivable(const std::string& reason);

// Whether a level that cannot do otherwise may keep a difference of `kind` turned down for
// `reason`: Waivable, and never a change of lightness with a seam (a blob on a sky, a wall,
// water or bokeh).
bool Waivable(EditKind kind, const std::string& reason);

// How unnatural a candidate turned down for the waivable `reason` looks, for choosing the
// least unnatural when a level must keep some: lowest for an object edit that only hides too
// well in a busy place, more for a smeared fill, a pasted piece or a seam, and the further past
// the check's bar the more; more again for a change of lightness (which off an object reads as
// a blob), a mirror and an edit of a piece of background rather than an object.
double Unnaturalness(const Naturalness& n, const std::string& reason, EditKind kind,
                     const Segment& segment);

// Every reason JudgeNaturalness gives, in the order it checks them (for the summary).
const std::vector<std::string>& NaturalnessReasons();

}  // namespace qm
