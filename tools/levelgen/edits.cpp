#include "tools/levelgen/edits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <vector>

#include "tools/levelgen/checks.h"
#include "tools/levelgen/naturalness.h"

namespace qm {

const char* KindName(EditKind kind) {
    switch (kind) {
        case EditKind::Remove: return "remove";
        case EditKind::Recolour: return "recolour";
        case EditKind::Brightness: return "brightness";
        case EditKind::Mirror: return "mirror";
        case EditKind::Resize: return "resize";
        case EditKind::Move: return "move";
        case EditKind::Duplicate: return "duplicate";
    }
    return "?";
}

bool MirrorCovers(const cv::Mat& mask) {
    cv::Mat flipped;
    cv::flip(mask, flipped, 1);
    return cv::countNonZero(mask & ~flipped) <= kMaxMirrorUncovered * cv::countNonZero(mask);
}

bool Suits(EditKind kind, const Segment& s, bool objectsOnly, bool strict) {
    if (IsBlownOut(s) || (objectsOnly && !IsObject(s))) return false;
    // Only a photograph that gives ten differences no other way has a hole made among things.
    const bool onEvenGround = !strict || s.groundSpread <= kMaxRemovalGroundSpread;
    switch (kind) {
        case EditKind::Recolour:  // whole objects only: a recoloured oval looks painted on
            return !s.piece && s.saturation >= (objectsOnly ? 40 : 60) && s.texture >= 3 &&
                   s.area >= 0.45 * s.box.area();
        case EditKind::Remove:  // else it leaves what was there, or a hole among other things
            return s.contrast >= 5 && onEvenGround;
        case EditKind::Brightness:  // off an object (sky, wall, bokeh) it paints a blob
            return !strict || (IsObject(s) && !s.piece && s.texture >= 3);
        case EditKind::Mirror:  // a piece mirrored shows its cut edge turned the wrong way
            return !s.piece && s.texture >= 4 && MirrorCovers(s.mask);
        case EditKind::Resize:  // grown or shrunk, a plain thing still shows by its outline
            return (!s.piece || s.cutShare < 0.3) && s.texture >= 2;
        default:
            // Moving a flat patch looks pasted on; a piece can move when its outline is mostly
            // its own edge. The place a moved thing leaves is a hole like a removal's.
            return (!s.piece || s.cutShare < 0.3) && s.texture >= 4 &&
                   (kind != EditKind::Move || onEvenGround);
    }
}

namespace {

cv::Rect Grow(const cv::Rect& r, int pad) {
    return cv::Rect(r.x - pad, r.y - pad, r.width + 2 * pad, r.height + 2 * pad);
}

cv::Mat Disc(int diameter) {
    return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(diameter, diameter));
}

// The segment's mask placed in a window that contains its box.
cv::Mat MaskIn(const Segment& s, const cv::Rect& window) {
    cv::Mat m = cv::Mat::zeros(window.size(), CV_8U);
    s.mask.copyTo(m(s.box - window.tl()));
    cv::morphologyEx(m, m, cv::MORPH_CLOSE, Disc(5));
    return m;
}

bool Fits(const cv::Rect& window, const cv::Mat& photo) {
    return InsideMargin(window, photo.size());
}

// Lays `content` (window-sized BGR) over `base` where `mask` is set, with a soft edge one or two
// pixels wide so the pasted object does not show a cut line against its new background.
void Paste(cv::Mat& base, const cv::Mat& content, const cv::Mat& mask) {
    cv::Mat soft;
    mask.convertTo(soft, CV_32F, 1.0 / 255);
    cv::GaussianBlur(soft, soft, cv::Size(0, 0), 1.0);
    for (int y = 0; y < base.rows; ++y) {
        auto* b = base.ptr<cv::Vec3b>(y);
        const auto* c = content.ptr<cv::Vec3b>(y);
        const float* a = soft.ptr<float>(y);
        for (int x = 0; x < base.cols; ++x) {
            if (a[x] <= 0.f) continue;
            for (int k = 0; k < 3; ++k) {
                b[x][k] = cv::saturate_cast<uchar>(a[x] * c[x][k] + (1 - a[x]) * b[x][k]);
            }
        }
    }
}

// A smooth fill of `hole` from the values around it (pull-push: averaged down a pyramid, then
// spread back up into the gaps), for a colour mismatch to spread over a hole, or a hole's
// colours when no neighbour can lend it texture. `values` CV_32FC3; only pixels within a few
// pixels of the hole count.
cv::Mat Membrane(const cv::Mat& values, const cv::Mat& hole) {
    cv::Mat ring;
    cv::dilate(hole, ring, Disc(7));
    ring &= ~hole;
    cv::Mat weight;
    ring.convertTo(weight, CV_32F, 1.0 / 255);
    cv::Mat weight3;
    cv::merge(std::vector<cv::Mat>{weight, weight, weight}, weight3);
    std::vector<cv::Mat> sums{values.mul(weight3)}, weights{weight};
    while (std::min(sums.back().cols, sums.back().rows) > 2) {
        const cv::Size half((sums.back().cols + 1) / 2, (sums.back().rows + 1) / 2);
        cv::Mat s, w;
        cv::resize(sums.back(), s, half, 0, 0, cv::INTER_AREA);
        cv::resize(weights.back(), w, half, 0, 0, cv::INTER_AREA);
        sums.push_back(s);
        weights.push_back(w);
    }
    cv::Mat estimate;
    {
        cv::Mat w = cv::max(weights.back(), 1e-6f), w3;
        cv::merge(std::vector<cv::Mat>{w, w, w}, w3);
        cv::divide(sums.back(), w3, estimate);
    }
    for (size_t l = sums.size() - 1; l-- > 0;) {
        cv::Mat up;
        cv::resize(estimate, up, sums[l].size(), 0, 0, cv::INTER_LINEAR);
        // Where the level has full weight its own average stands; where none, the coarser one.
        cv::Mat w = cv::min(weights[l] * 2, 1.f), w3;
        cv::merge(std::vector<cv::Mat>{w, w, w}, w3);
        cv::Mat own, pw = cv::max(weights[l], 1e-6f), pw3;
        cv::merge(std::vector<cv::Mat>{pw, pw, pw}, pw3);
        cv::divide(sums[l], pw3, own);
        estimate = own.mul(w3) + up.mul(cv::Scalar::all(1) - w3);
    }
    cv::Mat smooth;
    cv::GaussianBlur(estimate, smooth, cv::Size(0, 0), 2.0);
    return smooth;
}

// Lays `content` over `base` (same size) where `mask` is set by Poisson cloning, so the seam
// takes the colours of what lies around it: the content keeps its own maps and is shifted
// by a smooth membrane that meets the mismatch along the mask's edge (the solution of the
// Poisson equation is the content plus a harmonic fill of that mismatch; the pull-push membrane
// stands in for the harmonic fill at a small part of seamlessClone's cost).
void CloneInto(cv::Mat& base, const cv::Mat& content, const cv::Mat& mask) {
    if (cv::countNonZero(mask) == 0) return;
    cv::Mat b, c;
    base.convertTo(b, CV_32FC3);
    content.convertTo(c, CV_32FC3);
    cv::Mat cloned = c + Membrane(b - c, mask), cloned8;
    cloned.convertTo(cloned8, CV_8UC3);
    cloned8.copyTo(base, mask);
}

// The photograph's window with the object (mask, grown) painted out.
// Fills the mask with the texture of a nearby stretch of the photograph whose surroundings
// match the hole's, blended in so its edge disappears. When no neighbour fits, an empty Mat,
// or with `smoothFallback` a smooth fill with the fine grain of the nearest-matching neighbour
// (a smear where the photograph has texture: only for the small gaps a mirror leaves).
constexpr double kMaxRingMismatch = 3 * 40 * 40;  // squared BGR distance: textures unlike

cv::Mat PaintOut(const cv::Mat& photo, const cv::Rect& window, const cv::Mat& grownMask,
                 bool smoothFallback = false) {
    const cv::Rect hole = cv::boundingRect(grownMask);
    cv::Mat ring;
    cv::dilate(grownMask, ring, Disc(13));
    ring &= ~grownMask;
    cv::Mat here;
    photo(window).convertTo(here, CV_32FC3);
    const cv::Rect picture(0, 0, photo.cols, photo.rows);
    // The ring's pixels, compared with each candidate stretch at the same offsets.
    std::vector<cv::Point> ringPoints;
    cv::findNonZero(ring, ringPoints);
    double best = 1e30;
    cv::Point bestShift;
    for (double reach : {1.15, 1.6, 2.2}) {
        const int dx = static_cast<int>(hole.width * reach) + 4;
        const int dy = static_cast<int>(hole.height * reach) + 4;
        for (const cv::Point d :
             {cv::Point(dx, 0), cv::Point(-dx, 0), cv::Point(0, dy), cv::Point(0, -dy),
              cv::Point(dx, dy), cv::Point(-dx, dy), cv::Point(dx, -dy), cv::Point(-dx, -dy)}) {
            const cv::Rect source = window + d;
            if ((source & picture) != source || ringPoints.empty()) continue;
            const cv::Mat mine = photo(window), there = photo(source);
            int64_t sum = 0;
            for (const cv::Point& p : ringPoints) {
                const cv::Vec3b& u = mine.at<cv::Vec3b>(p);
                const cv::Vec3b& v = there.at<cv::Vec3b>(p);
                for (int k = 0; k < 3; ++k) {
                    const int e = int(u[k]) - int(v[k]);
                    sum += e * e;
                }
            }
            const double total = double(sum) / double(ringPoints.size());
            if (total < best) best = total, bestShift = d;
        }
    }
    cv::Mat filled;  // CV_32FC3
    if (best >= kMaxRingMismatch && !smoothFallback) return {};
    if (best < kMaxRingMismatch) {
        // The borrowed texture, shifted in colour by the mismatch along the hole's edge spread
        // smoothly over the hole (a membrane: cheaper than a full Poisson solve, as seamless).
        cv::Mat source;
        photo(window + bestShift).convertTo(source, CV_32FC3);
        filled = source + Membrane(here - source, grownMask);
    } else {
        // Diffused from the edge, which alone looks smeared: give it the fine grain of the
        // nearest-matching neighbour so it has the texture of a photograph.
        filled = Membrane(here, grownMask);
        if (best < 1e30) {
            cv::Mat source, smooth;
            photo(window + bestShift).convertTo(source, CV_32FC3);
            cv::GaussianBlur(source, smooth, cv::Size(0, 0), 2.5);
            filled += source - smooth;
        }
    }
    cv::Mat out = photo(window).clone(), filled8;
    filled.convertTo(filled8, CV_8UC3);
    filled8.copyTo(out, grownMask);
    return out;
}

// For a piece, whose outline is partly an oval cut through the photograph: fade the edit out
// towards that outline over some pixels, so it reads as light falling differently rather than
// as a pasted shape.
void Soften(const cv::Mat& photo, Edit& e) {
    cv::Mat weight;
    e.mask.convertTo(weight, CV_32F, 1.0 / 255);
    cv::erode(weight, weight, Disc(9));
    cv::GaussianBlur(weight, weight, cv::Size(0, 0), 7);
    const cv::Mat original = photo(e.window);
    for (int y = 0; y < weight.rows; ++y) {
        const float* w = weight.ptr<float>(y);
        const auto* o = original.ptr<cv::Vec3b>(y);
        auto* d = e.edited.ptr<cv::Vec3b>(y);
        for (int x = 0; x < weight.cols; ++x) {
            for (int k = 0; k < 3; ++k) {
                d[x][k] = cv::saturate_cast<uchar>(o[x][k] + w[x] * (d[x][k] - o[x][k]));
            }
        }
    }
}

// An edit that changes the segment where it stands: a window a little larger than the
// segment, its mask the segment's own; nullopt when the window leaves the photograph.
std::optional<Edit> InPlace(const cv::Mat& photo, const Segment& s) {
    Edit e;
    e.window = Grow(s.box, 4);
    if (!Fits(e.window, photo)) return std::nullopt;
    e.mask = MaskIn(s, e.window);
    return e;
}

// The hues of the photograph's things: of its coloured pixels (chroma 15 and more, at 1/8
// size) that are not in a smooth expanse (a sky, a wall: they lend no plausible colour to an
// object), the mean a*, b* of each 30° hue sector holding at least 3 % of them.
std::vector<cv::Vec2f> Palette(const cv::Mat& lab) {
    cv::Mat tiny, light, mean, meanSq;
    cv::resize(lab, tiny, cv::Size(lab.cols / 8, lab.rows / 8), 0, 0, cv::INTER_AREA);
    cv::extractChannel(tiny, light, 0);
    cv::blur(light, mean, cv::Size(3, 3));
    cv::blur(light.mul(light), meanSq, cv::Size(3, 3));
    const cv::Mat variance = meanSq - mean.mul(mean);
    constexpr int kSectors = 12;
    std::vector<cv::Vec2d> sum(kSectors, cv::Vec2d(0, 0));
    std::vector<int> count(kSectors, 0);
    int coloured = 0;
    for (int y = 0; y < tiny.rows; ++y) {
        for (int x = 0; x < tiny.cols; ++x) {
            const float a = tiny.at<cv::Vec3f>(y, x)[1], b = tiny.at<cv::Vec3f>(y, x)[2];
            if (std::hypot(a, b) < 15 || variance.at<float>(y, x) < 4) continue;  // σ of L* < 2
            double h = std::atan2(b, a) * 180 / CV_PI;
            if (h < 0) h += 360;
            const int k = std::min(kSectors - 1, static_cast<int>(h / (360.0 / kSectors)));
            sum[k] += cv::Vec2d(a, b);
            ++count[k];
            ++coloured;
        }
    }
    std::vector<cv::Vec2f> palette;
    for (int k = 0; k < kSectors; ++k) {
        if (count[k] >= std::max(1.0, 0.03 * coloured)) {
            palette.push_back(cv::Vec2f(float(sum[k][0] / count[k]), float(sum[k][1] / count[k])));
        }
    }
    return palette;
}

double HueDistance(double h1, double h2) {
    const double d = std::fmod(std::abs(h1 - h2), 360.0);
    return std::min(d, 360 - d);
}

// A whole object turned to another hue of the photograph's palette (its shading kept: every
// pixel's hue turned by the same angle, chroma scaled towards the palette colour's), and
// lighter or darker by about 10 L*, so a player who cannot tell the two hues apart still sees
// the change. Nothing when the palette holds no hue far enough from the object's.
std::optional<Edit> Recolour(const cv::Mat& photo, const cv::Mat& lab, const Segment& s, Rng& rng,
                             const std::vector<cv::Vec2f>& palette) {
    std::optional<Edit> placed = InPlace(photo, s);
    if (!placed) return std::nullopt;
    Edit& e = *placed;
    const cv::Mat here = lab(e.window);
    const cv::Scalar own = cv::mean(here, e.mask);
    const double ownHue = std::atan2(own[2], own[1]) * 180 / CV_PI;
    const double ownChroma = std::hypot(own[1], own[2]);
    std::vector<cv::Vec2f> far;
    for (const cv::Vec2f& p : palette.empty() ? Palette(lab) : palette) {
        if (HueDistance(std::atan2(p[1], p[0]) * 180 / CV_PI, ownHue) >= 50) far.push_back(p);
    }
    if (far.empty() || ownChroma < 8) return std::nullopt;
    const cv::Vec2f target = far[static_cast<size_t>(rng.Int(0, int(far.size()) - 1))];
    const double turn = (std::atan2(target[1], target[0]) * 180 / CV_PI - ownHue) * CV_PI / 180;
    const double chroma = std::clamp(std::hypot(target[0], target[1]) / ownChroma, 0.7, 1.4);
    const float lighter = static_cast<float>((own[0] < 55 ? 1 : -1) * rng.Range(9, 13));
    const float c = static_cast<float>(std::cos(turn) * chroma);
    const float sn = static_cast<float>(std::sin(turn) * chroma);
    cv::Mat turned(here.size(), CV_32FC3);
    for (int y = 0; y < here.rows; ++y) {
        const auto* p = here.ptr<cv::Vec3f>(y);
        auto* o = turned.ptr<cv::Vec3f>(y);
        for (int x = 0; x < here.cols; ++x) {
            o[x] = cv::Vec3f(std::clamp(p[x][0] + lighter, 0.f, 100.f), c * p[x][1] - sn * p[x][2],
                             sn * p[x][1] + c * p[x][2]);
        }
    }
    e.edited = FromLab(turned);
    return placed;
}

// The object as if lit more or less: every pixel's light (linear RGB) scaled by one factor,
// so its hue, saturation and shading stay (an offset of L* instead washes a dark object out to
// grey and flattens a light one). The factor takes the object's mean L* about 16..22 away,
// darker when it is light, lighter when it is dark.
std::optional<Edit> Brightness(const cv::Mat& photo, const cv::Mat& lab, const Segment& s,
                               Rng& rng) {
    std::optional<Edit> placed = InPlace(photo, s);
    if (!placed) return std::nullopt;
    Edit& e = *placed;
    const double meanL = cv::mean(lab(e.window), e.mask)[0];
    // A softened piece needs less to be seen.
    const double step = s.piece ? rng.Range(14, 18) : rng.Range(16, 22);
    const double targetL = std::clamp(meanL > 55 ? meanL - step : meanL + step, 5.0, 95.0);
    auto luminance = [](double l) { return std::pow((l + 16) / 116, 3); };  // L* → Y
    const float factor = static_cast<float>(luminance(targetL) / luminance(meanL));
    const std::array<float, 256>& kLinear = SrgbToLinear();
    std::array<uchar, 256> table{};  // sRGB in → sRGB out for this factor
    for (size_t i = 0; i < table.size(); ++i) {
        const double v = std::min(1.0, double(kLinear[i]) * factor);
        const double out = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        table[i] = cv::saturate_cast<uchar>(out * 255);
    }
    cv::LUT(photo(e.window), cv::Mat(1, 256, CV_8U, table.data()), e.edited);
    // A piece, or a segment whose outline is no real edge (a patch of texture), would show as
    // a cut-out shape.
    if (s.piece || s.contrast < 8) Soften(photo, e);
    return placed;
}

std::optional<Edit> Remove(const cv::Mat& photo, const Segment& s, bool smoothFill) {
    Edit e;
    e.window = Grow(s.box, 16);
    if (!Fits(e.window, photo)) return std::nullopt;
    cv::dilate(MaskIn(s, e.window), e.mask, Disc(9));
    e.edited = PaintOut(photo, e.window, e.mask, smoothFill);
    if (e.edited.empty()) return std::nullopt;
    e.filled = e.mask;
    return e;
}

constexpr double kMaxSlivers = 0.05;  // of where a grown thing stood, what it may leave bare

// Paints the object out and lays it back transformed by `t` (window coordinates). A moved
// object is blended into its new place with Poisson cloning (CloneInto): its own maps, the
// colours of the ground around it. Nothing when the old place shows and no stretch of the
// photograph can fill it.
std::optional<Edit> Transformed(const cv::Mat& photo, const Segment& s, const cv::Rect& window,
                                const cv::Matx23d& t, bool clone, bool smoothFill) {
    Edit e;
    e.window = window;
    cv::Mat object = MaskIn(s, window);
    cv::Mat grown;
    cv::dilate(object, grown, Disc(9));
    cv::Mat moved, movedMask;
    cv::warpAffine(photo(window), moved, t, window.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    cv::Mat wider;
    cv::dilate(object, wider, Disc(5));
    cv::warpAffine(wider, movedMask, t, window.size(), cv::INTER_NEAREST);
    // A thing grown where it stands covers all it stood on: nothing to paint out, and no fill
    // that no one would see may turn the edit down. Where it leaves slivers (in a notch of its
    // outline), any fill will do for them, smooth if need be: they are a few pixels wide.
    const double uncovered = cv::countNonZero(grown & ~movedMask);
    const bool covered = uncovered == 0;
    const bool slivers = uncovered <= kMaxSlivers * cv::countNonZero(grown);
    e.edited =
        covered ? photo(window).clone() : PaintOut(photo, window, grown, smoothFill || slivers);
    if (e.edited.empty()) return std::nullopt;
    if (clone) {
        CloneInto(e.edited, moved, movedMask);
    } else {
        Paste(e.edited, moved, movedMask);
    }
    cv::Mat pasted;
    cv::dilate(movedMask, pasted, Disc(5));
    e.mask = covered ? pasted : grown | pasted;
    if (!covered) e.filled = grown;
    e.placed = movedMask;
    e.source = s.box;
    return e;
}

std::optional<Edit> Mirror(const cv::Mat& photo, const Segment& s) {
    // The mirrored object covers nearly all of its old place (MirrorCovers): the little that is
    // left may be filled smooth.
    if (!MirrorCovers(s.mask)) return std::nullopt;
    cv::Rect window = Grow(s.box, 16);
    if (!Fits(window, photo)) return std::nullopt;
    const double cx = (s.box.x - window.x) + (s.box.width - 1) / 2.0;
    return Transformed(photo, s, window, cv::Matx23d(-1, 0, 2 * cx, 0, 1, 0), false, true);
}

std::optional<Edit> Resize(const cv::Mat& photo, const Segment& s, Rng& rng, bool smoothFill) {
    const bool grow = rng.Chance(0.75);  // a thing shrunk leaves a ring of fill around it
    const double f = grow ? rng.Range(1.3, 1.45) : rng.Range(0.6, 0.7);
    const int pad =
        16 + (grow ? static_cast<int>((f - 1) / 2 * std::max(s.box.width, s.box.height)) : 0);
    cv::Rect window = Grow(s.box, pad);
    if (!Fits(window, photo)) return std::nullopt;
    const double cx = (s.box.x - window.x) + s.box.width / 2.0;
    const double cy = (s.box.y - window.y) + s.box.height / 2.0;
    return Transformed(photo, s, window, cv::Matx23d(f, 0, cx * (1 - f), 0, f, cy * (1 - f)), false,
                       smoothFill);
}

std::optional<Edit> Move(const cv::Mat& photo, const Segment& s, Rng& rng, bool smoothFill) {
    const bool horizontal = rng.Chance(0.6);
    const double share = rng.Range(0.45, 0.7);
    int dx = horizontal ? static_cast<int>(share * s.box.width) : 0;
    int dy = horizontal ? 0 : static_cast<int>(share * s.box.height);
    if (rng.Chance(0.5)) dx = -dx, dy = -dy;
    cv::Rect window = Grow(s.box | (s.box + cv::Point(dx, dy)), 16);
    if (!Fits(window, photo)) {
        dx = -dx, dy = -dy;  // the other way may fit
        window = Grow(s.box | (s.box + cv::Point(dx, dy)), 16);
        if (!Fits(window, photo)) return std::nullopt;
    }
    return Transformed(photo, s, window, cv::Matx23d(1, 0, dx, 0, 1, dy), true, smoothFill);
}

// Mean colour of a ring around a box: what an object placed there sits on.
cv::Vec3f Surroundings(const cv::Mat& lab, const cv::Rect& box, const PhotoMaps* maps) {
    cv::Rect outer = Grow(box, 10) & cv::Rect(0, 0, lab.cols, lab.rows);
    if (maps) {
        const cv::Rect inner = box & outer;
        const double n = double(outer.area()) - inner.area();
        if (n > 0) {
            const cv::Vec3d m = (maps->SumLab(outer) - maps->SumLab(inner)) / n;
            return cv::Vec3f(float(m[0]), float(m[1]), float(m[2]));
        }
    }
    cv::Mat ring = cv::Mat::ones(outer.size(), CV_8U);
    ring((box & outer) - outer.tl()).setTo(0);
    cv::Scalar m = cv::mean(lab(outer), ring);
    return cv::Vec3f(m[0], m[1], m[2]);
}

constexpr size_t kDuplicatePlaces = 8;

std::optional<Edit> Duplicate(const cv::Mat& photo, const cv::Mat& lab, const Segment& s,
                              const std::vector<cv::Rect>& taken, Rng& rng, const PhotoMaps* maps) {
    // Look for a free place whose surroundings match the object's own, so the copy sits there
    // as if it belonged.
    const cv::Vec3f home = Surroundings(lab, s.box, maps);
    const cv::Rect picture(0, 0, photo.cols, photo.rows);
    // A window the picture's edge does not cut has the same rings around the mask wherever it
    // is: they are made once.
    GroundRings rings;
    auto groundAt = [&](const cv::Rect& box) {
        const cv::Rect w = Grow(box, 16) & picture;
        const bool whole = w.size() == Grow(box, 16).size();
        const cv::Mat gradient = maps ? maps->smoothed()(w) : cv::Mat();
        if (whole && !rings.ring.empty()) return GroundOf(lab(w), rings, gradient);
        cv::Mat m = cv::Mat::zeros(w.size(), CV_8U);
        s.mask.copyTo(m(box - w.tl()));
        if (!whole) return GroundOf(lab(w), RingsAround(m), gradient);
        rings = RingsAround(m);
        return GroundOf(lab(w), rings, gradient);
    };
    std::vector<cv::Rect> avoid = taken;
    avoid.push_back(s.box);
    // Free places whose surroundings are like the object's, the closest match first.
    std::vector<std::pair<double, cv::Rect>> places;
    for (int i = 0; i < 40; ++i) {
        cv::Rect t(rng.Int(0, photo.cols - s.box.width), rng.Int(0, photo.rows - s.box.height),
                   s.box.width, s.box.height);
        if (!Fits(Grow(t, 16), photo) || !KeepsApart(Grow(t, 8), avoid)) continue;
        const double d = DeltaE2000(home, Surroundings(lab, t, maps));
        if (d < 25) places.push_back({d, t});  // CIEDE2000: a worse match would look pasted on
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const auto& p, const auto& q) { return p.first < q.first; });
    // The copy stands on ground like the original's (same colour around, same below, as busy),
    // and not where it would drown among other things.
    cv::Rect target;
    if (!places.empty()) {
        const Ground own = groundAt(s.box);
        // The closest few: where they all fail, the farther matches would look pasted on.
        if (places.size() > kDuplicatePlaces) places.resize(kDuplicatePlaces);
        for (const auto& [d, t] : places) {
            const double clutter = maps ? PlaceClutter(*maps, t, lab.size()) : PlaceClutter(lab, t);
            if (!LikelyDrowns(EditKind::Remove, s, clutter) && !Floats(own, groundAt(t))) {
                target = t;
                break;
            }
        }
    }
    if (target.empty()) return std::nullopt;
    Edit e;
    e.window = Grow(target, 8);
    cv::Mat object = cv::Mat::zeros(e.window.size(), CV_8U);
    s.mask.copyTo(object(target - e.window.tl()));
    cv::morphologyEx(object, object, cv::MORPH_CLOSE, Disc(5));
    cv::dilate(object, object, Disc(5));
    cv::Mat content = photo(e.window).clone();
    photo(s.box).copyTo(content(target - e.window.tl()));
    e.edited = photo(e.window).clone();
    CloneInto(e.edited, content, object);
    cv::dilate(object, e.mask, Disc(5));
    e.placed = object;
    e.source = s.box;
    return e;
}

}  // namespace

std::vector<cv::Vec2f> ObjectPalette(const std::vector<Segment>& segments) {
    constexpr int kSectors = 12;
    std::vector<cv::Vec2d> sum(kSectors, cv::Vec2d(0, 0));
    std::vector<int> count(kSectors, 0);
    for (const Segment& s : segments) {
        const float a = s.colour[1], b = s.colour[2];
        if (!IsObject(s) || s.piece || std::hypot(a, b) < 15) continue;
        double h = std::atan2(b, a) * 180 / CV_PI;
        if (h < 0) h += 360;
        const int k = std::min(kSectors - 1, static_cast<int>(h / (360.0 / kSectors)));
        sum[k] += cv::Vec2d(a, b);
        ++count[k];
    }
    std::vector<cv::Vec2f> palette;
    for (int k = 0; k < kSectors; ++k) {
        if (count[k] >= 2) {
            palette.push_back(cv::Vec2f(float(sum[k][0] / count[k]), float(sum[k][1] / count[k])));
        }
    }
    return palette;
}

std::optional<Edit> ApplyEdit(EditKind kind, const cv::Mat& photo, const cv::Mat& lab,
                              const Segment& segment, const std::vector<cv::Rect>& taken, Rng& rng,
                              const std::vector<cv::Vec2f>& palette, bool smoothFill,
                              const PhotoMaps* maps) {
    switch (kind) {
        case EditKind::Remove: return Remove(photo, segment, smoothFill);
        case EditKind::Recolour: return Recolour(photo, lab, segment, rng, palette);
        case EditKind::Brightness: return Brightness(photo, lab, segment, rng);
        case EditKind::Mirror:
            // Mirroring a region that looks the same either way round changes nothing.
            if (MirrorAsymmetry(lab(segment.box), segment.mask) < kMinMirrorAsymmetry) {
                return std::nullopt;
            }
            return Mirror(photo, segment);
        case EditKind::Resize: return Resize(photo, segment, rng, smoothFill);
        case EditKind::Move: return Move(photo, segment, rng, smoothFill);
        case EditKind::Duplicate: return Duplicate(photo, lab, segment, taken, rng, maps);
    }
    return std::nullopt;
}

}  // namespace qm
