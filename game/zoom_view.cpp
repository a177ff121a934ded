/*
 * Does the arithmetic of the shared zoom in fractions, without touching the scene. Changes of
 * scale go through Place and drags through Pan; both end in Clamp, which brings scale and offset
 * back into range. The free functions add the step between screen pixels and frame fractions.
 */
#include "game/zoom_view.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

float Between(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

Vec2 Divided(Vec2 a, Vec2 b) { return {b.x != 0 ? a.x / b.x : 0, b.y != 0 ? a.y / b.y : 0}; }

}  // namespace

Vec2 ZoomView::ToPhoto(Vec2 framePoint) const { return offset + framePoint * (1 / scale); }

Vec2 ZoomView::ToFrame(Vec2 photoPoint) const { return (photoPoint - offset) * scale; }

void ZoomView::ZoomTo(float newScale, Vec2 framePoint) {
    // ToPhoto must run under the old scale. From 1x to 2x about (0.5, 0.5), the offset becomes 0.5
    // - 0.5 / 2 = 0.25.
    Place(newScale, ToPhoto(framePoint), framePoint);
}

void ZoomView::Place(float newScale, Vec2 photoPoint, Vec2 framePoint) {
    if (!std::isfinite(newScale)) return;
    scale = Between(newScale, kMinScale, kMaxScale);
    offset = photoPoint - framePoint * (1 / scale);
    Clamp();
}

void ZoomView::Pan(Vec2 frameDelta) {
    // At 2x a drag of 0.2 of the frame shifts the offset by 0.1, which keeps the photograph under
    // the finger.
    offset = offset - frameDelta * (1 / scale);
    Clamp();
}

void ZoomView::Reset() { *this = ZoomView{}; }

void ZoomView::Clamp() {
    if (!(scale >= kMinScale)) scale = kMinScale;  // also a NaN
    if (scale > kMaxScale) scale = kMaxScale;
    // At 4x a quarter of each axis shows, so the offset may reach 0.75.
    float room = 1 - 1 / scale;  // 0 at 1x: nothing to move
    if (scale == kMinScale) room = 0;
    offset = {std::isfinite(offset.x) ? Between(offset.x, 0, room) : 0,
              std::isfinite(offset.y) ? Between(offset.y, 0, room) : 0};
}

Vec2 ScreenToPhoto(const ZoomView& view, const Rect& frame, Vec2 screen) {
    return view.ToPhoto(Divided(screen - frame.Min(), frame.Size()));
}

Vec2 PhotoToScreen(const ZoomView& view, const Rect& frame, Vec2 photo) {
    return frame.Min() + view.ToFrame(photo) * frame.Size();
}

Vec2 ScreenAtOneX(const ZoomView& view, const Rect& frame, Vec2 screen) {
    if (view.Identity()) return screen;
    return frame.Min() + ScreenToPhoto(view, frame, screen) * frame.Size();
}

}  // namespace qm
