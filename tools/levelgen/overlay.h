#pragma once
// A difference's sprite: the altered pixels with an alpha mask, cropped tight, and the
// compositing that turns picture A into picture B.
#include <opencv2/core.hpp>
#include <vector>

#include "tools/levelgen/edits.h"

namespace qm {

struct Overlay {
    cv::Rect rect;  // photograph pixels, top-left origin (level.json flips it to lower-left)
    cv::Mat bgra;   // CV_8UC4, rect-sized
};

// Builds the sprite of an edit. Alpha is the edit's mask with an edge feathered over about two
// pixels, and exactly 0 beyond the mask grown by kFeather pixels. Where alpha is 0 the colour
// channels hold the photograph's own pixels, so a renderer that filters the sprite (straight or
// premultiplied alpha) blends only towards what lies beneath it: no dark fringe, no seam.
// The rectangle is the bounding box of alpha > 0 plus one clear pixel on each side.
Overlay MakeOverlay(const cv::Mat& photo, const Edit& edit);
constexpr int kFeather = 2;

// Grows the rectangle of a small or thin overlay evenly (alpha 0, the photograph's colours)
// until it covers `minArea` pixels and each side is at least `minSide`, so a small alteration
// still gives a target a finger can hit; the rectangle stays within `bounds`. False when it
// cannot grow enough.
bool GrowToArea(Overlay& o, const cv::Mat& photo, double minArea, int minSide,
                const cv::Rect& bounds);
constexpr int kMinSide = 64;  // photograph pixels: about 32 screen pixels on a small phone

// Draws overlays over a copy of `photo` with straight alpha ("source over").
cv::Mat Composite(const cv::Mat& photo, const std::vector<Overlay>& overlays);

// The overlay's alpha channel.
cv::Mat Alpha(const Overlay& o);

}  // namespace qm
