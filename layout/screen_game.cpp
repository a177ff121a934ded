#include "layout/screen_game.h"

#include <algorithm>

#include "platform/scene/node.h"
#include "platform/scene/screen.h"

namespace qm {

namespace {
// Canvas units of the whole screen, by orientation.
constexpr Vec2 kLandscapeReference{2960, 1440};
constexpr Vec2 kPortraitReference{1440, 2960};
constexpr float kSplitThickness = 12;  // canvas units

Vec2 ScreenSize() { return {float(Screen::Width()), float(Screen::Height())}; }

void Place(Node* node, Vec2 min, Vec2 max, Vec2 pivot) {
    if (!node) return;
    node->rect.SetAnchors(min, max);
    node->rect.pivot = pivot;
}

AspectRatioFitter* FitterIn(const WeakRef<Node>& half) {
    return half ? half->GetInChildren<AspectRatioFitter>(true) : nullptr;
}
}  // namespace

void ScreenGame::Describe(ComponentType<ScreenGame>& type) {
    type.Order(Order::Layout);  // the halves have their size before the game measures them
    type.Field("canvasMain", &ScreenGame::canvasMain);
    type.Field("canvasA", &ScreenGame::canvasA);
    type.Field("canvasB", &ScreenGame::canvasB);
    type.Field("imageSplit", &ScreenGame::imageSplit);
}

void ScreenGame::Awake() {
    if (!ClaimInstance(Instance, *this)) return;
    resolution = ScreenSize();
    CheckAspectRatio();
    first_reload = true;
}

bool ScreenGame::AspectRatio(int width, int height) {
    // The quotient in single precision, the bounds compared in double: 1700 × 1000 gives
    // 1.70000005, just above 1.7.
    float r = width > height ? float(width) / float(height) : float(height) / float(width);
    return double(r) > 1.7 && double(r) < 2.23;
}

bool ScreenGame::AspectRatio() const { return AspectRatio(Screen::Width(), Screen::Height()); }

void ScreenGame::CheckAspectRatio() {
    auto mode = AspectRatio() ? AspectRatioFitter::AspectMode::EnvelopeParent
                              : AspectRatioFitter::AspectMode::FitInParent;
    for (const WeakRef<Node>& half : {canvasA, canvasB})
        if (AspectRatioFitter* fitter = FitterIn(half))
            fitter->aspectMode = CoversWhole(half.Get(), *fitter)
                                     ? mode
                                     : AspectRatioFitter::AspectMode::FitInParent;
}

bool ScreenGame::CoversWhole(Node* half, const AspectRatioFitter& fitter) {
    // Covering the half cuts off what overflows it: with a photograph much wider than its half
    // (3:2 in the near-square half of a tall phone) that is a third of the picture and the
    // differences in it, which then cannot be found. Such a picture fits instead.
    Vec2 size = half->RectSize();
    if (size.x <= 0 || size.y <= 0 || fitter.aspectRatio <= 0) return true;
    float halfAspect = size.x / size.y;
    float kept =
        std::min(halfAspect, fitter.aspectRatio) / std::max(halfAspect, fitter.aspectRatio);
    return 1 - kept <= kMaxCoverCrop;
}

void ScreenGame::Update() {
    Vec2 now = ScreenSize();
    if (resolution == now && !first_reload) return;
    first_reload = false;
    RebuldCanvases();  // first, so the fitting mode is chosen for the halves' new shape
    CheckAspectRatio();
    resolution = now;
}

void ScreenGame::RebuldCanvases() {
    bool landscape = Screen::IsLandscape();
    if (canvasMain)
        if (auto* scaler = canvasMain->Get<CanvasScaler>())
            scaler->referenceResolution = landscape ? kLandscapeReference : kPortraitReference;
    if (landscape) {
        Place(canvasA.Get(), {0, 0}, {0.5f, 1}, {0, 0.5f});
        Place(canvasB.Get(), {0.5f, 0}, {1, 1}, {1, 0.5f});
        if (imageSplit) {
            imageSplit->rect.SetAnchors({0.5f, 0}, {0.5f, 1});
            imageSplit->rect.sizeDelta = {kSplitThickness, 0};
        }
    } else {
        Place(canvasA.Get(), {0, 0.5f}, {1, 1}, {0.5f, 1});
        Place(canvasB.Get(), {0, 0}, {1, 0.5f}, {0.5f, 0});
        if (imageSplit) {
            imageSplit->rect.SetAnchors({0, 0.5f}, {1, 0.5f});
            imageSplit->rect.sizeDelta = {0, kSplitThickness};
        }
    }
}

}  // namespace qm
