#pragma once
// Canvases. A Canvas on a root node makes that node the screen in canvas units: its rect
// covers the screen, its local scale is the scale factor (pixels per canvas unit), its size is
// the screen size divided by that factor. A CanvasScaler on the same node picks the factor.
#include "platform/base/math.h"
#include "platform/scene/component.h"

namespace qm {

class Canvas final : public Component {
public:
    // A switched-off canvas hides its tree from the draw pass.
    static constexpr bool kDrawState = true;
    static void Describe(ComponentType<Canvas>& type);
    void Layout() override;
    float ScaleFactor() const;  // from the CanvasScaler when there is one, else scaleFactor

    int sortingOrder = 0;   // root canvases draw by ascending order, then scene order
    float scaleFactor = 1;  // used without a CanvasScaler
};

class CanvasScaler final : public Component {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };
    static void Describe(ComponentType<CanvasScaler>& type);

    // Pixels per canvas unit on a screen of that size. Matching width or height blends
    // logarithmically: 2^lerp(log2(w / refW), log2(h / refH), matchWidthOrHeight).
    float ScaleFor(Vec2 screen) const;

    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vec2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0;  // 0 width, 1 height
    float scaleFactor = 1;         // ConstantPixelSize
};

}  // namespace qm
