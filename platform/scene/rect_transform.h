#pragma once
// The rectangle of a node, with the usual anchored-rect rules:
//   - anchorMin / anchorMax: corners of the anchor box as fractions of the parent's rect
//     (min at the lower left, max at the upper right);
//   - pivot: a point of the node's own rect as fractions of its size;
//   - anchoredPosition: offset of the pivot from the anchor point (the anchor box
//     interpolated at the pivot), in the parent's units (canvas units);
//   - sizeDelta: the size minus the anchor box's size (the size itself when both anchors meet);
//   - offsetMin / offsetMax: lower-left and upper-right corners relative to their anchors,
//     derived from the two above and settable instead of them;
//   - localScale: scales this node and its children around the pivot.
// A root node's parent is the screen, in pixels. A root Canvas makes its node the screen in
// canvas units (canvas.h). World values are screen pixels, origin at the lower-left corner.
#include "platform/base/math.h"

namespace qm {

struct RectTransform {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    Vec3 localScale{1, 1, 1};

    Vec2 OffsetMin() const { return anchoredPosition - sizeDelta * pivot; }
    Vec2 OffsetMax() const { return anchoredPosition + sizeDelta * (Vec2{1, 1} - pivot); }
    // Move one corner, keeping the other where it is.
    void SetOffsetMin(Vec2 offset);
    void SetOffsetMax(Vec2 offset);
    void SetAnchors(Vec2 min, Vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }

    // Results of the last layout (the frame's pass, or Node::WorldRect on demand).
    // rect: own rectangle in own units with the pivot at (0, 0), e.g. x = -pivot.x * width.
    Rect rect;
    Rect worldRect;         // screen pixels, the lower-left corner first
    Vec2 worldPosition;     // the pivot, screen pixels
    Vec2 worldScale{1, 1};  // screen pixels per own unit
};

// The part of a parent a child is laid out in: its rect in own units (pivot at 0, 0), and how
// its own units map to the screen.
struct LayoutFrame {
    Rect rect;
    Vec2 worldPosition;
    Vec2 worldScale{1, 1};
};

// Lays `child` out in `parent`: fills child.rect, worldRect, worldPosition and worldScale.
void ComputeRect(RectTransform& child, const LayoutFrame& parent);
inline LayoutFrame FrameOf(const RectTransform& r) {
    return {r.rect, r.worldPosition, r.worldScale};
}

}  // namespace qm
