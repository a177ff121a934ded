/*
 * Cuts an edit down to a small BGRA patch, enlarges it when it is too small to hit, and blends
 * such patches onto the photograph. An overlay's rect is in photograph coordinates and must match
 * the size of its bgra image, so GrowToArea changes both together.
 */
#include "tools/levelgen/overlay.h"

#include <opencv2/imgproc.hpp>

namespace qm {

Overlay MakeOverlay(const cv::Mat& photo, const Edit& edit) {
    const int d = 2 * kFeather + 1;
    cv::Mat reach;  // the only pixels alpha may touch
    cv::dilate(edit.mask, reach, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(d, d)));
    cv::Mat soft;
    cv::GaussianBlur(edit.mask, soft, cv::Size(0, 0), 1.0);
    cv::Mat alpha = cv::max(soft, edit.mask & reach);  // keep the mask's interior fully opaque
    // The blur has no sharp end, so this stops it kFeather pixels outside the mask.
    alpha.setTo(0, ~reach);
    // Pixels the edit left as they were need no cover.
    cv::Mat same;
    cv::Mat diff;
    cv::absdiff(edit.edited, photo(edit.window), diff);
    // Sums the three channel differences, so only a pixel equal in all of them gives 0.
    cv::transform(diff, same, cv::Matx13f(1, 1, 1));
    alpha.setTo(0, same == 0);

    cv::Rect box = cv::boundingRect(alpha > 0);
    // Leaves a transparent pixel around the patch where the window allows. If nothing changed, the
    // empty box becomes a single transparent pixel at the window's corner.
    box = cv::Rect(box.x - 1, box.y - 1, box.width + 2, box.height + 2) &
          cv::Rect(0, 0, edit.window.width, edit.window.height);
    Overlay o;
    o.rect = box + edit.window.tl();
    // Transparent pixels keep the photograph's colours, so interpolating across the edge brings in
    // no foreign colour.
    cv::Mat colour = photo(o.rect).clone();
    edit.edited(box).copyTo(colour, alpha(box) > 0);
    std::vector<cv::Mat> channels;
    cv::split(colour, channels);
    channels.push_back(alpha(box).clone());
    cv::merge(channels, o.bgra);
    return o;
}

// `bounds` must contain the overlay and lie inside the photograph. On failure the overlay is left
// untouched.
bool GrowToArea(Overlay& o, const cv::Mat& photo, double minArea, int minSide,
                const cv::Rect& bounds) {
    cv::Rect r = o.rect;
    while (r.area() < minArea || r.width < minSide || r.height < minSide) {
        // The short side first, so a thin sprite becomes a target a finger can hit.
        const bool wide = r.width < minSide || r.area() < minArea;
        const bool tall = r.height < minSide || r.area() < minArea;
        // Each round adds a pixel on both sides: 10 × 40 with a minimum side of 20 and area of 400
        // widens to 20 × 40 in five rounds.
        cv::Rect next(r.x - wide, r.y - tall, r.width + 2 * wide, r.height + 2 * tall);
        next &= bounds;
        if (next == r) return false;
        r = next;
    }
    if (r == o.rect) return true;
    cv::Mat grown;
    cv::cvtColor(photo(r), grown, cv::COLOR_BGR2BGRA);
    std::vector<cv::Mat> ch;
    cv::split(grown, ch);
    // The conversion made the border opaque; it must be invisible.
    ch[3].setTo(0);
    cv::merge(ch, grown);
    o.bgra.copyTo(grown(o.rect - r.tl()));
    o.rect = r;
    o.bgra = grown;
    return true;
}

cv::Mat Alpha(const Overlay& o) {
    cv::Mat a;
    cv::extractChannel(o.bgra, a, 3);
    return a;
}

cv::Mat Composite(const cv::Mat& photo, const std::vector<Overlay>& overlays) {
    cv::Mat out = photo.clone();
    for (const Overlay& o : overlays) {
        cv::Mat dst = out(o.rect);
        for (int y = 0; y < o.rect.height; ++y) {
            const auto* s = o.bgra.ptr<cv::Vec4b>(y);
            auto* p = dst.ptr<cv::Vec3b>(y);
            for (int x = 0; x < o.rect.width; ++x) {
                const int a = s[x][3];
                if (a == 0) continue;
                for (int k = 0; k < 3; ++k) {
                    // Adding 127 rounds to the nearest value, and alpha 255 gives the overlay's
                    // colour exactly. Where overlays overlap, the later one blends over the
                    // earlier.
                    p[x][k] = static_cast<uchar>((s[x][k] * a + p[x][k] * (255 - a) + 127) / 255);
                }
            }
        }
    }
    return out;
}

}  // namespace qm
