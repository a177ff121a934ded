/*
 * Turns an aspect ratio into a sizeDelta during the layout pass. A node's size is its parent's
 * size times its anchor span, plus sizeDelta, so Layout converts between sizes and deltas using
 * the parent's rect. The two modes that follow an axis change sizeDelta on the other axis alone;
 * the two parent modes also overwrite the anchors and position.
 */
#include "platform/ui/ratio_fitter.h"

#include "platform/scene/node.h"
#include "platform/scene/registry.h"

namespace qm {

void AspectRatioFitter::Describe(ComponentType<AspectRatioFitter>& type) {
    type.Field("aspectMode", &AspectRatioFitter::aspectMode,
               {{"None", AspectMode::None},
                {"WidthControlsHeight", AspectMode::WidthControlsHeight},
                {"HeightControlsWidth", AspectMode::HeightControlsWidth},
                {"FitInParent", AspectMode::FitInParent},
                {"EnvelopeParent", AspectMode::EnvelopeParent}});
    type.Field("aspectRatio", &AspectRatioFitter::aspectRatio);
}

void AspectRatioFitter::Layout() {
    // Written as a negation so that a NaN ratio is turned away too; zero must not reach the
    // divisions below.
    if (aspectMode == AspectMode::None || !(aspectRatio > 0) || !IsActiveAndEnabled()) return;
    RectTransform& r = Rect();
    Node* parent = Owner()->Parent();
    // The parent has been laid out earlier in this pass: its rect is this frame's.
    Vec2 parentSize = parent ? parent->rect.rect.Size() : Vec2{0, 0};
    // sizeDelta that gives the node `size` on one axis with its current anchors.
    auto deltaFor = [&](float size, int axis) {
        float span = axis == 0 ? r.anchorMax.x - r.anchorMin.x : r.anchorMax.y - r.anchorMin.y;
        return size - (axis == 0 ? parentSize.x : parentSize.y) * span;
    };
    auto sizeOn = [&](int axis) {
        float span = axis == 0 ? r.anchorMax.x - r.anchorMin.x : r.anchorMax.y - r.anchorMin.y;
        return (axis == 0 ? parentSize.x : parentSize.y) * span +
               (axis == 0 ? r.sizeDelta.x : r.sizeDelta.y);
    };
    switch (aspectMode) {
        case AspectMode::WidthControlsHeight:
            // With a width of 300, a ratio of 1.5 and anchors spanning a parent 500 high, the
            // height wanted is 200, so sizeDelta.y becomes 200 - 500 = -300.
            r.sizeDelta.y = deltaFor(sizeOn(0) / aspectRatio, 1);
            break;
        case AspectMode::HeightControlsWidth:
            r.sizeDelta.x = deltaFor(sizeOn(1) * aspectRatio, 0);
            break;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent: {
            // With the anchors on the parent's corners, sizeDelta is simply the difference from
            // the parent's size.
            r.anchorMin = {0, 0};
            r.anchorMax = {1, 1};
            r.anchoredPosition = {0, 0};
            // The parent is wider than the ratio: fitting takes its height, covering its width.
            bool parentWider = parentSize.y * aspectRatio < parentSize.x;
            bool fit = aspectMode == AspectMode::FitInParent;
            // In a 200 by 100 parent with ratio 1, fitting gives {-100, 0}, a 100 by 100 box;
            // enveloping takes the other branch, {0, 100}, a 200 by 200 box.
            if (parentWider == fit)
                r.sizeDelta = {parentSize.y * aspectRatio - parentSize.x, 0};
            else
                r.sizeDelta = {0, parentSize.x / aspectRatio - parentSize.y};
            break;
        }
        case AspectMode::None: break;
    }
}

}  // namespace qm
