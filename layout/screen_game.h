#pragma once
// Lays the game screen out for the orientation: the two picture halves side by side in
// landscape (A left, B right) or one above the other in portrait (A up, B down), the divider
// between them, the canvas's reference resolution, and how the pictures fit their halves:
// covering them on an elongated screen (long ÷ short side strictly between 1.7 and 2.23),
// fitting inside them otherwise. It runs before the other controllers of the frame, on the
// first frame and whenever the screen size changes at all.
//
// Covering never hides more than kMaxCoverCrop of a picture: where it would (a photograph far
// wider than its half), that half's picture fits instead, so every difference stays on screen.
#include "platform/scene/canvas.h"
#include "platform/scene/registry.h"
#include "platform/scene/singleton.h"
#include "platform/ui/ratio_fitter.h"

namespace qm {

class ScreenGame final : public Component {
public:
    static inline Singleton<ScreenGame> Instance;
    static void Describe(ComponentType<ScreenGame>& type);

    void Awake() override;
    void Update() override;

    // An elongated screen: 1.7 < long side ÷ short side < 2.23.
    static bool AspectRatio(int width, int height);
    bool AspectRatio() const;
    void CheckAspectRatio();
    void RebuldCanvases();
    // Whether covering `half` keeps all but kMaxCoverCrop of its picture.
    static bool CoversWhole(Node* half, const AspectRatioFitter& fitter);
    static constexpr float kMaxCoverCrop = 0.1f;

    WeakRef<Node> canvasMain;
    WeakRef<Node> canvasA;
    WeakRef<Node> canvasB;
    WeakRef<Node> imageSplit;
    Vec2 resolution;
    bool first_reload = false;
};

}  // namespace qm
