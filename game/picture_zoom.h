#pragma once
// Zoom and pan on the game scene's two pictures, always the same on both.
//
// PictureZoom, on "CanvasMain" before the game controller, takes the gestures on the pictures:
// two fingers pinch (zooming about the point between them, which stays under them as they
// move), the mouse wheel zooms about the pointer, one finger or the mouse drags the picture
// while it is zoomed, and a double tap or the middle button returns to 1x. It holds the one
// ZoomView both halves are drawn through.
//
// Taps stay the game's: at 1x every tap goes on to Game exactly as before. While zoomed, a
// press that moves more than EventSystem::kDragThreshold pixels pans and is never a tap, and
// a tap is held for kDoubleTapSeconds: a second tap near it within that time returns to 1x and
// neither is judged; otherwise it goes on to Game, judged at the point of the photograph under
// the finger (the differences' rectangles are zoomed with the picture, strict borders and
// all). A pinch that moved the fingers is never a tap either.
//
// ZoomFollow carries a node of a half with the zoom during the layout: the pictures "A" and
// "B" (after their aspect-ratio fitters, whose rectangle is the picture's frame at 1x) with
// everything below them (the difference overlays, their found-frames and hint markers), and
// the wrong marks the game places in the halves at their 1x place. While zoomed each half
// clips what it draws to its own rectangle and the divider is drawn over the pictures; at 1x
// nothing is changed.
#include <cmath>
#include <optional>

#include "game/game.h"
#include "game/zoom_view.h"
#include "platform/input/input.h"
#include "platform/input/pointer.h"
#include "platform/scene/registry.h"
#include "platform/scene/singleton.h"

namespace qm {

class ZoomFollow final : public Component {
public:
    static void Describe(ComponentType<ZoomFollow>& type);
    void Layout() override;

    // A mark's picture, whose frame it moves in; empty on a picture itself.
    WeakRef<ZoomFollow> picture;

    // The picture's rectangle at 1x, in its half's own units and on screen, as of the last
    // layout (a picture's only).
    const qm::Rect& FrameLocal() const { return frameLocal_; }
    const qm::Rect& FrameScreen() const { return frameScreen_; }

private:
    Vec2 base_, applied_;                        // anchored position at 1x; as last set here
    Vec2 baseScale_{1, 1}, appliedScale_{1, 1};  // local scale likewise
    bool known_ = false;
    qm::Rect frameLocal_, frameScreen_;
};

class PictureZoom final : public Component {
public:
    static inline Singleton<PictureZoom> Instance;
    static void Describe(ComponentType<PictureZoom>& type);

    static constexpr float kDoubleTapSeconds = 0.3f;
    static constexpr float kDoubleTapPixels = 60;  // between the two presses
    static constexpr float kWheelStep = 1.25f;     // zoom factor of one wheel step

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnPointer(PointerEvent& event) override;

    const ZoomView& View() const { return _view; }
    float Scale() const { return _view.scale; }

    // The gestures' effects (the pointer events call these; so may tests).
    void ZoomAt(Vec2 screen, float factor);  // the photograph point at `screen` stays there
    void WheelAt(Vec2 screen, float steps) { ZoomAt(screen, std::pow(kWheelStep, steps)); }
    void ResetZoom();

    // The half that a screen point belongs to, by the same line that splits wrong taps.
    Node* HalfAt(Vec2 screen) const;
    Node* Picture(Node* half) const;  // "A" or "B" of a half
    // A half's frame: its picture's screen rectangle at 1x.
    qm::Rect Frame(Node* half) const;
    // Screen point <-> photograph point (fractions of the photograph) in a half.
    Vec2 ScreenToPhoto(Node* half, Vec2 screen) const;
    Vec2 PhotoToScreen(Node* half, Vec2 photo) const;
    // The screen point that shows at 1x what `screen` shows now (where a mark made now goes
    // before the zoom carries it).
    Vec2 AtOneX(Node* half, Vec2 screen) const;
    // How much the zoom enlarges `node`: the view's scale below a picture, else 1.
    float ScaleOf(const Node* node) const;
    // A tap is waiting to learn whether it is the first of a double tap.
    bool TapHeld() const { return _heldTap.has_value(); }
    // Judges the waiting tap now (the game is about to stop taking taps).
    void JudgeHeldTap();

private:
    struct Finger {
        bool down = false;
        bool gesture = false;  // panned or pinched: its release is no tap
        bool secondTap = false;
        Vec2 press, position, anchor;  // anchor: where the pan last left the picture
    };
    void Pan(Vec2 screenDelta);
    void AdoptMarks();
    void UpdateClips();
    Finger* FingerOf(int pointer);

    ZoomView _view;
    WeakRef<Node> _halves[2];
    WeakRef<Node> _divider;  // "ImageSplit", between the halves
    int _dividerIndex = 0;   // its place among its siblings in the scene
    Finger _fingers[kMaxPointers];
    int _down = 0;
    // A pinch: the scale and the photograph point between the fingers when it started.
    bool _pinching = false, _pinchMoved = false;
    float _pinchScale = 1, _pinchDistance = 0;
    Vec2 _pinchCentre, _pinchPhoto;
    WeakRef<Node> _pinchHalf;
    std::optional<Tap> _heldTap;
    double _heldAt = 0;
};

}  // namespace qm
