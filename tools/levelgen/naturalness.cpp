/*
 * Measures one candidate difference and turns it down for the first check it fails.
 * MeasureNaturalness fills a Naturalness step by step, cheap measures before costly ones, and asks
 * JudgeNaturalness between steps whether to go on. This works because a field not yet measured
 * keeps a default that passes its check. The reason is a string from NaturalnessReasons, which
 * Waivable and Unnaturalness later look up by position, so the order of that list binds them all.
 * The smaller functions supply the measures, working on windows cut from the two pictures.
 */
#include "tools/levelgen/naturalness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <stdexcept>

#include "tools/levelgen/checks.h"
#include "tools/levelgen/scoring.h"

namespace qm {

namespace {

cv::Mat Disc(int diameter) {
    return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(diameter, diameter));
}

// The result may reach past the picture, even to negative coordinates, so a caller that crops with
// it must intersect it with the picture first.
cv::Rect Grow(const cv::Rect& r, int pad) {
    return cv::Rect(r.x - pad, r.y - pad, r.width + 2 * pad, r.height + 2 * pad);
}

cv::Mat Lightness(const cv::Mat& lab) {
    cv::Mat l;
    cv::extractChannel(lab, l, 0);
    return l;
}

// `mask` (sized as `from`) placed in a window `to`, zero elsewhere.
cv::Mat PlaceIn(const cv::Mat& mask, const cv::Rect& from, const cv::Rect& to) {
    cv::Mat out = cv::Mat::zeros(to.size(), CV_8U);
    // `common` is in picture coordinates; subtracting a window's corner gives that window's own.
    // With `from` at (10, 10) and `to` at (4, 6), mask pixel (0, 0) lands at (6, 4).
    const cv::Rect common = from & to;
    if (!common.empty()) mask(common - from.tl()).copyTo(out(common - to.tl()));
    return out;
}

// Adding `floor` to both sides damps ratios of tiny values and avoids a division by zero: 0.4 over
// 0.1 with a floor of 0.5 gives 0.9 / 0.6 = 1.5 instead of 4.
double Ratio(double inside, double around, double floor) {
    return (inside + floor) / (around + floor);
}

}  // namespace

double MeanGradient(const cv::Mat& lab, const cv::Mat& where, const cv::Mat& gradient) {
    if (cv::countNonZero(where) == 0) return 0;
    // A supplied gradient must cover the same window as `where`; `lab` is then not read.
    return cv::mean(gradient.empty() ? LightnessGradient(lab, 1.0) : gradient, where)[0];
}

// A disc of 9 reaches 4 pixels, so the band runs from 4 pixels outside the covered area to 4
// pixels inside the nearly opaque core (alpha 250 and up), with the soft ramp between them.
cv::Mat EdgeBand(const cv::Mat& alpha) {
    cv::Mat outer, inner;
    cv::dilate(alpha > 0, outer, Disc(9));
    cv::erode(alpha >= 250, inner, Disc(9));
    return outer & ~inner;
}

double SeamRatio(const cv::Mat& labA, const cv::Mat& labB, const cv::Mat& alpha,
                 const cv::Mat& gradientA) {
    const cv::Mat band = EdgeBand(alpha);
    // The floor keeps a faint seam on a flat sky from counting as infinitely worse.
    return Ratio(MeanGradient(labB, band), MeanGradient(labA, band, gradientA), 0.5);
}

FillTexture MeasureFill(const cv::Mat& labB, const cv::Mat& filled, const cv::Mat& exclude) {
    cv::Mat inside, near, far;
    // The fill is shrunk by 2 pixels and its surroundings start 3 pixels out, so the blended
    // border counts on neither side. The surroundings end 15 pixels out.
    cv::erode(filled, inside, Disc(5));
    cv::dilate(filled, near, Disc(5));
    cv::dilate(filled, far, Disc(31));
    cv::Mat around = far & ~near;
    if (!exclude.empty()) around &= ~exclude;
    FillTexture t;
    // With nothing to compare, both ratios stay at 1, which passes the check.
    if (cv::countNonZero(inside) == 0 || cv::countNonZero(around) == 0) return t;
    // Grain is how far each pixel's lightness lies from its blurred neighbourhood, so slow shading
    // hardly counts.
    cv::Mat l = Lightness(labB), smooth, grain;
    cv::GaussianBlur(l, smooth, cv::Size(0, 0), 2.0);
    cv::absdiff(l, smooth, grain);
    t.grain = Ratio(cv::mean(grain, inside)[0], cv::mean(grain, around)[0], 0.3);
    t.structure = Ratio(MeanGradient(labB, inside), MeanGradient(labB, around), 0.3);
    return t;
}

GroundRings RingsAround(const cv::Mat& mask) {
    // The distance to the mask rather than a dilation by a disc 25 pixels wide, which costs
    // as much as all the rest of measuring a pasted piece.
    cv::Mat distance;
    // The transform gives each pixel outside the mask its distance to the nearest mask pixel, and
    // 0 inside. The ring is thus about 10 pixels wide and leaves out the blended edge next to the
    // object.
    cv::distanceTransform(mask == 0, distance, cv::DIST_L2, cv::DIST_MASK_5);
    GroundRings r;
    r.ring = (distance > 2.5f) & (distance <= 12.5f);
    const cv::Rect box = cv::boundingRect(mask);
    r.below = r.ring.clone();
    // Only the ring from the lowest quarter of the object downwards is kept: a box at y 20 with
    // height 40 clears rows 0 to 49. The sides of that lowest quarter therefore count as below
    // too.
    r.below.rowRange(0, std::min(r.below.rows, box.y + 3 * box.height / 4)).setTo(0);
    r.hasBelow = cv::countNonZero(r.below) > 0;
    return r;
}

Ground GroundOf(const cv::Mat& lab, const GroundRings& rings, const cv::Mat& gradient) {
    Ground g;
    const cv::Scalar c = cv::mean(lab, rings.ring);
    g.colour = cv::Vec3f(float(c[0]), float(c[1]), float(c[2]));
    // When the ring has no pixels down there, for instance because the window ends, the whole ring
    // stands in for the support.
    const cv::Scalar b = rings.hasBelow ? cv::mean(lab, rings.below) : c;
    g.below = cv::Vec3f(float(b[0]), float(b[1]), float(b[2]));
    g.clutter = MeanGradient(lab, rings.ring, gradient);
    return g;
}

Ground GroundOf(const cv::Mat& lab, const cv::Mat& mask) {
    return GroundOf(lab, RingsAround(mask));
}

// The larger clutter goes over the smaller, so moving from busy to empty counts like the reverse:
// 3 against 1 gives 3.5 / 1.5 = 2.33, over the bar of 2.2. Passing any one of the three bars is
// enough.
bool Floats(const Ground& from, const Ground& to) {
    const double busier =
        Ratio(std::max(from.clutter, to.clutter), std::min(from.clutter, to.clutter), 0.5);
    return DeltaE2000(from.colour, to.colour) > kMaxGroundDeltaE ||
           DeltaE2000(from.below, to.below) > kMaxSupportDeltaE || busier > kMaxGroundClutterRatio;
}

cv::Mat SimulateColourVision(const cv::Mat& bgr, ColourVision vision) {
    // Rows give R', G', B' from R, G, B (linear light).
    static const cv::Matx33f kProtanopia(0.152286f, 1.052583f, -0.204868f,  //
                                         0.114503f, 0.786281f, 0.099216f,   //
                                         -0.003882f, -0.048116f, 1.051998f);
    // In both matrices each row sums to about 1, so greys stay grey.
    static const cv::Matx33f kDeuteranopia(0.367322f, 0.860646f, -0.227968f,  //
                                           0.280085f, 0.672501f, 0.047413f,   //
                                           -0.011820f, 0.042940f, 0.968881f);
    const std::array<float, 256>& kLinear = SrgbToLinear();
    const cv::Matx33f& m = vision == ColourVision::Protanopia ? kProtanopia : kDeuteranopia;
    cv::Mat out(bgr.size(), CV_8UC3);
    for (int y = 0; y < bgr.rows; ++y) {
        const auto* p = bgr.ptr<cv::Vec3b>(y);
        auto* o = out.ptr<cv::Vec3b>(y);
        for (int x = 0; x < bgr.cols; ++x) {
            // OpenCV stores blue first, so the channels are reversed for the matrix here and
            // reversed back when written.
            const cv::Vec3f rgb(kLinear[p[x][2]], kLinear[p[x][1]], kLinear[p[x][0]]);
            const cv::Vec3f seen = m * rgb;
            o[x] = cv::Vec3b(LinearToSrgb(seen[2]), LinearToSrgb(seen[1]), LinearToSrgb(seen[0]));
        }
    }
    return out;
}

double SimulatedDeltaE(const cv::Mat& bgrA, const cv::Mat& bgrB, const cv::Mat& alpha,
                       ColourVision vision) {
    // At half size, blurred by half as much: the same view of the picture, a quarter the work.
    const cv::Size half(std::max(1, bgrA.cols / 2), std::max(1, bgrA.rows / 2));
    cv::Mat smallA, smallB, smallAlpha;
    cv::resize(bgrA, smallA, half, 0, 0, cv::INTER_AREA);
    cv::resize(bgrB, smallB, half, 0, 0, cv::INTER_AREA);
    cv::resize(alpha, smallAlpha, half, 0, 0, cv::INTER_AREA);
    const cv::Mat covered = smallAlpha >= 128;
    // Nothing covered gives 0, which is below kMinSimulatedDeltaE and so counts as faded.
    if (cv::countNonZero(covered) == 0) return 0;
    cv::Mat seenA, seenB;
    cv::GaussianBlur(ToLab(SimulateColourVision(smallA, vision)), seenA, cv::Size(0, 0),
                     kViewBlur / 2);
    cv::GaussianBlur(ToLab(SimulateColourVision(smallB, vision)), seenB, cv::Size(0, 0),
                     kViewBlur / 2);
    return cv::mean(DeltaE2000(seenA, seenB), covered)[0];
}

// The 4 keeps a place without clutter from making any change stand out. At kMinStandsOut (1.2) a
// change needs a ΔE of 4.8 at clutter 0 and 12 at clutter 6.
double StandsOut(double meanDeltaE, double clutter) { return meanDeltaE / (4 + clutter); }

// A 40 × 20 rectangle grows by 20 on each side to 80 × 60, before the picture's edges cut it.
cv::Rect PlaceOf(const cv::Rect& rect, cv::Size picture) {
    return Grow(rect, std::max(rect.width, rect.height) / 2) &
           cv::Rect(0, 0, picture.width, picture.height);
}

double PlaceClutter(const cv::Mat& labA, const cv::Rect& rect) {
    return Clutter(labA(PlaceOf(rect, labA.size())));
}

double PlaceClutter(const PhotoMaps& maps, const cv::Rect& rect, cv::Size picture) {
    return maps.Clutter(PlaceOf(rect, picture));
}

bool LikelyDrowns(EditKind kind, const Segment& segment, double clutter) {
    // A mirror shows its asymmetry, a recolour its hue turn: no estimate from the segment.
    if (kind == EditKind::Mirror || kind == EditKind::Recolour) return false;
    const double expected = kind == EditKind::Brightness ? 18 : segment.contrast;
    // The bar is 0.7 × 1.2 = 0.84. A contrast of 10 in clutter 8 gives 10 / 12 = 0.83 and is
    // turned down; at clutter 7 it gives 0.91 and is made and measured.
    return StandsOut(expected, clutter) < kLikelyDrowns * kMinStandsOut;
}

// Clutter 8 doubles the area needed; clutter 24 makes it four times as large, twice the side.
double MinFindableArea(double clutter) { return kMinChangedArea * (1 + clutter / 8); }

// The flip is about the middle of the window, so `lab` and `mask` must both be cropped to the
// region's own box. Pixels covered before or after the flip count, since an uneven outline changes
// both. An empty mask gives 0, which reads as symmetric.
double MirrorAsymmetry(const cv::Mat& lab, const cv::Mat& mask) {
    cv::Mat seen, mirrored, mirroredMask;
    cv::GaussianBlur(lab, seen, cv::Size(0, 0), kViewBlur);
    cv::flip(seen, mirrored, 1);
    cv::flip(mask, mirroredMask, 1);
    const cv::Mat either = (mask > 0) | (mirroredMask > 0);
    if (cv::countNonZero(either) == 0) return 0;
    return cv::mean(DeltaE2000(seen, mirrored), either)[0];
}

namespace {

// Each cascade is loaded on first use and kept for the life of the process; the map owns it and
// callers only borrow the reference.
cv::CascadeClassifier& Cascade(const char* file) {
    static std::map<std::string, std::unique_ptr<cv::CascadeClassifier>> loaded;
    std::unique_ptr<cv::CascadeClassifier>& c = loaded[file];
    if (!c) {
        const std::string path = std::string("/usr/share/opencv4/") + file;
        c = std::make_unique<cv::CascadeClassifier>();
        if (!std::filesystem::exists(path) || !c->load(path)) {
            // Emptying the slot makes a later call try the load again instead of returning an
            // unloaded classifier.
            c.reset();
            throw std::runtime_error("face cascade " + path +
                                     " not found: install opencv-data (deps/install)");
        }
    }
    return *c;
}

}  // namespace

std::vector<cv::Rect> FindFaces(const cv::Mat& bgr) {
    cv::Mat gray;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(gray, gray);
    // Faces turned towards the camera, those a player looks at (profiles, rarer, would cost
    // as much time again to find), from 16 pixels up: the people in the back rows of a group
    // photograph are that small. The LBP cascade looks at every size in about the time the
    // Haar one takes at half the size, where it misses two faces in three of such a group.
    std::vector<cv::Rect> found, faces;
    Cascade("lbpcascades/lbpcascade_frontalface.xml")
        .detectMultiScale(gray, found, 1.2, 3, 0, cv::Size(16, 16));
    for (const cv::Rect& r : found)
        faces.push_back(Grow(r, r.width * 35 / 100));
    // Sorting makes the order depend on the rectangles alone, not on the order the detector
    // reports them in.
    std::sort(faces.begin(), faces.end(), [](const cv::Rect& p, const cv::Rect& q) {
        return std::make_tuple(p.y, p.x, p.width, p.height) <
               std::make_tuple(q.y, q.x, q.width, q.height);
    });
    return faces;
}

// Rectangles that merely touch share no area and do not count as overlapping.
bool OverFace(const cv::Rect& rect, const std::vector<cv::Rect>& faces) {
    return std::any_of(faces.begin(), faces.end(),
                       [&](const cv::Rect& f) { return (f & rect).area() > 0; });
}

Naturalness MeasureNaturalness(const cv::Mat& a, const cv::Mat& labA, const cv::Mat& b,
                               const cv::Rect& rect, const cv::Mat& alpha, const Edit& edit,
                               const Segment& segment, EditKind kind, double meanDeltaE,
                               double changedArea, const std::vector<cv::Rect>& faces,
                               const PhotoMaps* maps) {
    Naturalness n;
    n.overFace = OverFace(rect, faces);
    if (n.overFace) return n;
    const cv::Rect picture(0, 0, a.cols, a.rows);
    if (kind == EditKind::Mirror) n.asymmetry = MirrorAsymmetry(labA(segment.box), segment.mask);
    // The cheap measures first; a candidate stops being measured once one turns it down.
    auto failed = [&] { return !JudgeNaturalness(n).empty(); };
    if (failed()) return n;

    // The margin of 24 pixels leaves room for the surroundings of a change inside `rect`:
    // MeasureFill looks 15 pixels out and RingsAround 12.5.
    const cv::Rect w = Grow(rect, 24) & picture;
    const cv::Mat alphaW = PlaceIn(alpha, rect, w);
    const cv::Mat labAw = labA(w), labBw = ToLabOver(b(w), a(w), labAw);
    // A's gradient along the outline from the photograph's map, when there is one.
    n.seam = SeamRatio(labAw, labBw, alphaW, maps ? maps->smoothed()(w) : cv::Mat());
    if (failed()) return n;

    cv::Mat placed;
    if (!edit.placed.empty()) placed = PlaceIn(edit.placed, edit.window, w);
    if (!edit.filled.empty()) {
        cv::Mat filled = PlaceIn(edit.filled, edit.window, w);
        if (!placed.empty()) {
            cv::Mat keepOff;
            // The pasted object may cover part of the fill. That part, with 4 pixels around it,
            // shows the object's texture and must not be judged as fill.
            cv::dilate(placed, keepOff, Disc(9));
            filled &= ~keepOff;
        }
        // Below 400 pixels, a 20 × 20 patch, a fill is too small to judge; hasFill stays false and
        // its check is skipped.
        if (cv::countNonZero(filled) >= 400) {
            n.hasFill = true;
            // Around a moved object's old place, the object itself is no texture to match.
            cv::Mat exclude;
            if (!placed.empty()) cv::dilate(placed, exclude, Disc(9));
            n.fill = MeasureFill(labBw, filled, exclude);
            if (failed()) return n;
        }
    }
    // A mirrored piece is judged by its asymmetry instead of its ground.
    if (!placed.empty() && kind != EditKind::Mirror && cv::countNonZero(placed) > 0) {
        n.pasted = true;
        // 16 pixels hold the whole ring around the source, which ends 12.5 pixels out.
        const cv::Rect sw = Grow(edit.source, 16) & picture;
        const cv::Mat sourceMask = PlaceIn(segment.mask, segment.box, sw);
        const Ground from = maps ? GroundOf(labA(sw), RingsAround(sourceMask), maps->smoothed()(sw))
                                 : GroundOf(labA(sw), sourceMask);
        // The old ground is read from A, where the object stood, and the new one from B around the
        // pasted piece.
        n.floats = Floats(from, GroundOf(labBw, placed));
        if (failed()) return n;
    }
    // Clutter is taken from A, so the change itself does not add to the busyness it is held
    // against.
    const double clutter = maps ? PlaceClutter(*maps, rect, a.size()) : PlaceClutter(labA, rect);
    n.standsOut = StandsOut(meanDeltaE, clutter);
    n.changedArea = changedArea;
    n.findableArea = MinFindableArea(clutter);
    if (failed()) return n;
    // The simulations come last: each converts, blurs and compares both windows, so a candidate
    // that fails for a protanope is spared the second.
    n.protanDeltaE = SimulatedDeltaE(a(w), b(w), alphaW, ColourVision::Protanopia);
    if (failed()) return n;
    n.deutanDeltaE = SimulatedDeltaE(a(w), b(w), alphaW, ColourVision::Deuteranopia);
    return n;
}

// Other functions here use these by index, so a reason inserted or moved means updating every
// r[...] in this file.
const std::vector<std::string>& NaturalnessReasons() {
    static const std::vector<std::string> reasons = {
        "over a face",
        "mirror of a symmetric region",
        "seam around the change",
        "fill unlike the texture around it",
        "pasted piece floating on unlike ground",
        "drowned in a busy place",
        "too small for how busy its place is",
        "fades for a protanope",
        "fades for a deuteranope",
    };
    return reasons;
}

// Text that is not in the list, even an empty string, comes out as waivable, so pass only a reason
// JudgeNaturalness gave.
bool Waivable(const std::string& reason) {
    const std::vector<std::string>& r = NaturalnessReasons();
    return reason != r[0] && reason != r[7] && reason != r[8];
}

bool Waivable(EditKind kind, const std::string& reason) {
    return Waivable(reason) && !(kind == EditKind::Brightness && reason == NaturalnessReasons()[2]);
}

// The reason sets a base, and the distance past its bar adds up to 1: hiding or smallness 1 to 2,
// a fill 2 to 3, a pasted piece 2.5, a mirror 2.5 to 3.5, a seam 3 to 4. The kind and segment then
// add their own amounts.
double Unnaturalness(const Naturalness& n, const std::string& reason, EditKind kind,
                     const Segment& segment) {
    const std::vector<std::string>& r = NaturalnessReasons();
    // Gives 0 at the bar and 1 at twice the bar or beyond. Where low values are the bad ones,
    // callers swap the arguments: standsOut 0.8 gives 1.2 / 0.8 - 1 = 0.5.
    auto past = [](double value, double bar) { return std::clamp(value / bar - 1, 0.0, 1.0); };
    auto outside = [&](double ratio) {
        return ratio < kMinFillRatio ? past(kMinFillRatio, ratio) : past(ratio, kMaxFillRatio);
    };
    double u = 0;
    if (reason == r[5]) {
        u = 1 + past(kMinStandsOut, std::max(n.standsOut, 0.05));
    } else if (reason == r[6]) {
        u = 1 + past(n.findableArea, std::max(n.changedArea, 1.0));
    } else if (reason == r[3]) {
        u = 2 + std::max(outside(n.fill.grain), outside(n.fill.structure));
    } else if (reason == r[4]) {
        u = 2.5;
    } else if (reason == r[1]) {
        u = 2.5 + past(kMinMirrorAsymmetry, std::max(n.asymmetry, 0.5));
    } else if (reason == r[2]) {
        u = 3 + past(n.seam, kMaxSeamRatio);
    } else {
        // The reasons that may not be waived rank above every base before the additions.
        u = 5;
    }
    // Even a well hidden change of lightness reaches 4, the most a seam on a plain object edit can
    // get.
    if (kind == EditKind::Brightness) u += 3;
    if (kind == EditKind::Mirror) u += 0.5;
    if (!IsObject(segment)) u += 1;
    if (segment.piece) u += 0.5;
    return u;
}

// The first failure wins, in the order MeasureNaturalness measures. A value exactly on its bar
// passes.
std::string JudgeNaturalness(const Naturalness& n) {
    const std::vector<std::string>& r = NaturalnessReasons();
    if (n.overFace) return r[0];
    if (n.asymmetry < kMinMirrorAsymmetry) return r[1];
    if (n.seam > kMaxSeamRatio) return r[2];
    if (n.hasFill && (n.fill.grain < kMinFillRatio || n.fill.grain > kMaxFillRatio ||
                      n.fill.structure < kMinFillRatio || n.fill.structure > kMaxFillRatio)) {
        return r[3];
    }
    if (n.pasted && n.floats) return r[4];
    if (n.standsOut < kMinStandsOut) return r[5];
    if (n.changedArea < n.findableArea) return r[6];
    if (n.protanDeltaE < kMinSimulatedDeltaE) return r[7];
    if (n.deutanDeltaE < kMinSimulatedDeltaE) return r[8];
    return {};
}

}  // namespace qm
