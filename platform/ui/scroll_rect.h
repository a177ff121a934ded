#pragma once
// A scroll view: the player drags its content inside its viewport, horizontally and/or
// vertically. The content is clipped to the viewport, kept inside it (Clamped: the content
// never leaves a gap at an edge; no elastic overshoot) and glides on after a release with
// inertia. Positions set by code are kept inside the same bounds on the next frame. The mouse
// wheel over it moves the content by `scrollSensitivity` per notch: turned away from the player
// it shows what lies above (or, scrolling sideways only, to the left), as in any list.
#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/weak_ref.h"

namespace qm {

class Node;

class ScrollRect final : public Component {
public:
    enum class MovementType { Unrestricted, Clamped };
    static void Describe(ComponentType<ScrollRect>& type);
    void Awake() override;
    void Update() override;

    // Takes the drags of presses on its content (one pointer at a time; a second finger's
    // drag goes on to what is above); a press stops the glide. Takes the wheel over it too.
    void OnPointer(PointerEvent& event) override;

    // 0 at the left / bottom end of the content, 1 at the right / top end.
    Vec2 NormalizedPosition();
    void SetNormalizedPosition(Vec2 position);
    Vec2 Velocity() const { return velocity_; }
    void StopMovement() { velocity_ = {0, 0}; }
    bool Dragging() const { return dragging_; }

    WeakRef<Node> content;
    WeakRef<Node> viewport;  // this node when the scene names none
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Clamped;
    bool inertia = true;
    float decelerationRate = 0.135f;  // the share of the speed kept after one second
    // How far one wheel notch moves the content, in the units of the content's parent (canvas
    // units on a scaled canvas, so a notch covers the same share of any screen).
    float scrollSensitivity = 120;

private:
    Node* Viewport() const;
    // How far the content must move (screen pixels) to be back inside the viewport.
    Vec2 OutOfBounds(Vec2 extraPixels);
    void Drag(Vec2 pointer);
    void Wheel(Vec2 notches);
    // Moves the content by screen pixels along the axes that scroll.
    void MoveContent(Vec2 pixels);

    bool dragging_ = false;
    int dragPointer_ = 0;
    Vec2 lastPointer_;
    Vec2 velocity_;        // screen pixels per second
    Vec2 movedThisFrame_;  // pixels dragged since the last Update
};

}  // namespace qm
