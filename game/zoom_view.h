#pragma once
// The zoom the two pictures share: how far in (1x to 4x) and which part of the photograph
// shows. Both halves are drawn through the same ZoomView, so they always show the same part
// of the photograph at the same scale.
//
// Points are fractions: of the photograph (0..1 on each axis, origin at its lower-left
// corner) or of a picture's frame (the picture's rectangle at 1x, same origin). Frame point f
// shows photograph point offset + f / scale. The offset is kept so that the photograph always
// covers its whole frame: 0 <= offset <= 1 - 1 / scale on each axis.
#include "platform/base/geometry.h"
#include "platform/base/math.h"

namespace qm {

struct ZoomView {
    static constexpr float kMinScale = 1;
    static constexpr float kMaxScale = 4;

    float scale = kMinScale;
    Vec2 offset{0, 0};  // the photograph point at the frame's lower-left corner

    bool Zoomed() const { return scale > kMinScale; }
    // Exactly 1x, nothing moved: what is drawn is what the layout alone gives.
    bool Identity() const { return scale == kMinScale && offset == Vec2{0, 0}; }

    Vec2 ToPhoto(Vec2 framePoint) const;
    Vec2 ToFrame(Vec2 photoPoint) const;

    // Zooms to `newScale` (clamped to 1x..4x) keeping the photograph point under
    // `framePoint` where it is, as far as the frame allows.
    void ZoomTo(float newScale, Vec2 framePoint);
    void ZoomBy(float factor, Vec2 framePoint) { ZoomTo(scale * factor, framePoint); }
    // Zooms to `newScale` with photograph point `photoPoint` under `framePoint` (a pinch: the
    // point between the fingers stays under them while they move apart and along).
    void Place(float newScale, Vec2 photoPoint, Vec2 framePoint);
    // The photograph follows a finger that moved by `frameDelta` (fractions of the frame).
    void Pan(Vec2 frameDelta);
    void Reset();
    void Clamp();

    friend bool operator==(const ZoomView&, const ZoomView&) = default;
};

// The same in screen pixels, for a picture whose frame (its rectangle at 1x) is `frame`.
Vec2 ScreenToPhoto(const ZoomView& view, const Rect& frame, Vec2 screen);
Vec2 PhotoToScreen(const ZoomView& view, const Rect& frame, Vec2 photo);
// The screen point that shows, at 1x, the photograph point that `screen` shows now.
Vec2 ScreenAtOneX(const ZoomView& view, const Rect& frame, Vec2 screen);

}  // namespace qm
