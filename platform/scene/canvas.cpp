/*
 * Works out how many pixels one canvas unit covers and fits a root canvas's rect to the screen.
 * Layout asks ScaleFactor, which uses an enabled CanvasScaler on the same node or else the
 * canvas's own field. Layout rewrites the root's anchors, pivot, position, size and scale on each
 * run, so values set there by other code do not last.
 */
#include "platform/scene/canvas.h"

#include <cmath>

#include "platform/scene/node.h"
#include "platform/scene/registry.h"
#include "platform/scene/screen.h"

namespace qm {

void Canvas::Describe(ComponentType<Canvas>& type) {
    type.Field("sortingOrder", &Canvas::sortingOrder);
    type.Field("scaleFactor", &Canvas::scaleFactor);
    type.Reading("scaleFactor", &Canvas::ScaleFactor);  // the one applied
}

float Canvas::ScaleFactor() const {
    float s = scaleFactor;
    if (auto* scaler = Get<CanvasScaler>(); scaler && scaler->Enabled())
        s = scaler->ScaleFor(
            {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())});
    // A minimised window (0 × 0) must not divide by zero.
    return std::isfinite(s) && s > 0 ? s : 1.0f;
}

void Canvas::Layout() {
    if (Owner()->Parent()) return;  // a nested canvas is an ordinary rect
    float s = ScaleFactor();
    float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
    RectTransform& r = Rect();
    // The rect is placed by its centre, measured from the parent's lower-left corner. On a 1600 ×
    // 900 screen at factor 2 it is 800 × 450 units, centred at (800, 450), and the scale stretches
    // it over the whole screen.
    r.anchorMin = r.anchorMax = {0, 0};
    r.pivot = {0.5f, 0.5f};
    r.anchoredPosition = {w / 2, h / 2};
    r.sizeDelta = {w / s, h / s};
    r.localScale = {s, s, 1};
}

void CanvasScaler::Describe(ComponentType<CanvasScaler>& type) {
    type.Field("uiScaleMode", &CanvasScaler::uiScaleMode,
               {{"ConstantPixelSize", ScaleMode::ConstantPixelSize},
                {"ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize}});
    type.Field("referenceResolution", &CanvasScaler::referenceResolution);
    type.Field("screenMatchMode", &CanvasScaler::screenMatchMode,
               {{"MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight},
                {"Expand", ScreenMatchMode::Expand},
                {"Shrink", ScreenMatchMode::Shrink}});
    type.Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
    type.Field("scaleFactor", &CanvasScaler::scaleFactor);
}

float CanvasScaler::ScaleFor(Vec2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    float sx = screen.x / referenceResolution.x, sy = screen.y / referenceResolution.y;
    switch (screenMatchMode) {
        // For 1600 × 600 against 800 × 600 the ratios are 2 and 1. Expand takes 1, so the canvas
        // is never smaller than the reference; Shrink takes 2, so it is never larger.
        case ScreenMatchMode::Expand: return std::min(sx, sy);
        case ScreenMatchMode::Shrink: return std::max(sx, sy);
        case ScreenMatchMode::MatchWidthOrHeight: break;
    }
    // Blending logarithms treats doubling and halving evenly: ratios 2 and 0.5 at match 0.5 give
    // 1, where a plain average gives 1.25.
    float logWidth = std::log2(sx), logHeight = std::log2(sy);
    return std::exp2(Lerp(logWidth, logHeight, matchWidthOrHeight));
}

}  // namespace qm
