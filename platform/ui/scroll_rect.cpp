#include "platform/ui/scroll_rect.h"

#include <cmath>

#include "platform/input/pointer.h"
#include "platform/scene/node.h"
#include "platform/scene/registry.h"
#include "platform/scene/time.h"
#include "platform/ui/graphic.h"

namespace qm {

void ScrollRect::Describe(ComponentType<ScrollRect>& type) {
    type.Field("content", &ScrollRect::content);
    type.Field("viewport", &ScrollRect::viewport);
    type.Field("horizontal", &ScrollRect::horizontal);
    type.Field("vertical", &ScrollRect::vertical);
    // Elastic scenes get the clamped movement: the content stops at its edges.
    type.Field("movementType", &ScrollRect::movementType,
               {{"Unrestricted", MovementType::Unrestricted},
                {"Clamped", MovementType::Clamped},
                {"Elastic", MovementType::Clamped}});
    type.Field("inertia", &ScrollRect::inertia);
    type.Field("decelerationRate", &ScrollRect::decelerationRate);
    type.Field("scrollSensitivity", &ScrollRect::scrollSensitivity);
    type.Reading("normalizedPosition", &ScrollRect::NormalizedPosition);
}

Node* ScrollRect::Viewport() const {
    Node* v = viewport.Get();
    return v ? v : Owner();
}

void ScrollRect::Awake() {
    // The viewport clips the content.
    Node* v = Viewport();
    if (!v->Get<RectMask2D>()) v->Add<RectMask2D>();
}

void ScrollRect::MoveContent(Vec2 pixels) {
    Node* c = content.Get();
    if (!c) return;
    if (!horizontal) pixels.x = 0;
    if (!vertical) pixels.y = 0;
    if (pixels.x == 0 && pixels.y == 0) return;
    // Anchored positions are in the parent's units.
    Node* parent = c->Parent();
    if (parent) parent->WorldRect();  // makes worldScale current
    Vec2 scale = parent ? parent->rect.worldScale : Vec2{1, 1};
    if (scale.x == 0 || scale.y == 0) return;
    c->rect.anchoredPosition =
        c->rect.anchoredPosition + Vec2{pixels.x / scale.x, pixels.y / scale.y};
}

Vec2 ScrollRect::OutOfBounds(Vec2 extra) {
    Node* c = content.Get();
    if (!c || movementType == MovementType::Unrestricted) return {0, 0};
    qm::Rect view = Viewport()->WorldRect();
    qm::Rect box = c->WorldRect();
    box.x += extra.x;
    box.y += extra.y;
    auto axis = [](float viewMin, float viewSize, float boxMin, float boxSize, float pivot) {
        // Content smaller than the viewport counts as the viewport's size, grown around its
        // pivot, so it rests at the edge its pivot names.
        if (boxSize < viewSize) {
            boxMin -= (viewSize - boxSize) * pivot;
            boxSize = viewSize;
        }
        if (boxMin > viewMin) return viewMin - boxMin;
        if (boxMin + boxSize < viewMin + viewSize) return viewMin + viewSize - (boxMin + boxSize);
        return 0.0f;
    };
    Vec2 pivot = c->rect.pivot;
    return {horizontal ? axis(view.x, view.width, box.x, box.width, pivot.x) : 0.0f,
            vertical ? axis(view.y, view.height, box.y, box.height, pivot.y) : 0.0f};
}

void ScrollRect::OnPointer(PointerEvent& e) {
    using P = PointerEvent::Phase;
    switch (e.phase) {
        case P::PotentialDrag:
            if (dragging_) return;  // another finger drags it already
            e.Accept();
            velocity_ = {0, 0};
            return;
        case P::BeginDrag:
            if (dragging_) return;
            dragging_ = true;
            dragPointer_ = e.pointer;
            // From the press, not from where the drag was recognised: the content stays under
            // the finger.
            lastPointer_ = e.pressPosition;
            velocity_ = {0, 0};
            movedThisFrame_ = {0, 0};
            return;
        case P::Drag:
            if (dragging_ && e.pointer == dragPointer_) Drag(e.position);
            return;
        case P::EndDrag:
            if (e.pointer == dragPointer_) dragging_ = false;
            return;
        case P::Scroll:
            e.Accept();  // an end reached stops the wheel here too: nothing behind it moves
            Wheel(e.scrollDelta);
            return;
        default: return;
    }
}

void ScrollRect::Drag(Vec2 position) {
    Vec2 delta = position - lastPointer_;
    lastPointer_ = position;
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    // Clamped: never past an edge while the finger pulls.
    Vec2 back = OutOfBounds(delta);
    delta = delta + back;
    MoveContent(delta);
    movedThisFrame_ = movedThisFrame_ + delta;
}

void ScrollRect::Wheel(Vec2 notches) {
    Node* c = content.Get();
    if (!c || dragging_) return;  // the finger that drags has the content
    // A wheel of one axis scrolls a view of the other: the larger turn counts.
    if (vertical && !horizontal && std::abs(notches.x) > std::abs(notches.y))
        notches.y = -notches.x;
    if (horizontal && !vertical && std::abs(notches.y) > std::abs(notches.x))
        notches.x = -notches.y;
    // Turned up (away) the view goes up: the content moves down. Turned right the view goes
    // right: the content moves left.
    Node* parent = c->Parent();
    if (parent) parent->WorldRect();  // makes worldScale current
    Vec2 scale = parent ? parent->rect.worldScale : Vec2{1, 1};
    Vec2 pixels{-notches.x * scrollSensitivity * scale.x, -notches.y * scrollSensitivity * scale.y};
    if (!horizontal) pixels.x = 0;
    if (!vertical) pixels.y = 0;
    velocity_ = {0, 0};  // the wheel stops a glide and takes over
    MoveContent(pixels + OutOfBounds(pixels));
}

void ScrollRect::Update() {
    float dt = Time::UnscaledDelta();
    if (dragging_) {
        // The release speed: the drag of recent frames, smoothed.
        if (dt > 0) {
            Vec2 now = movedThisFrame_ * (1 / dt);
            float k = std::min(1.0f, dt * 10);
            velocity_ = velocity_ + (now - velocity_) * k;
        }
        movedThisFrame_ = {0, 0};
    } else if (inertia && (velocity_.x != 0 || velocity_.y != 0) && dt > 0) {
        Vec2 step = velocity_ * dt;
        Vec2 back = OutOfBounds(step);
        if (back.x != 0) velocity_.x = 0;  // an edge stops the glide on that axis
        if (back.y != 0) velocity_.y = 0;
        MoveContent(step + back);
        float keep = std::pow(decelerationRate, dt);
        velocity_ = velocity_ * keep;
        if (std::abs(velocity_.x) < 1) velocity_.x = 0;
        if (std::abs(velocity_.y) < 1) velocity_.y = 0;
    } else {
        velocity_ = {0, 0};
    }
    if (!dragging_) MoveContent(OutOfBounds({0, 0}));
}

Vec2 ScrollRect::NormalizedPosition() {
    Node* c = content.Get();
    if (!c) return {0, 0};
    qm::Rect view = Viewport()->WorldRect(), box = c->WorldRect();
    auto axis = [](float viewMin, float viewSize, float boxMin, float boxSize) {
        if (boxSize <= viewSize) return 0.0f;
        return (viewMin - boxMin) / (boxSize - viewSize);
    };
    return {axis(view.x, view.width, box.x, box.width),
            axis(view.y, view.height, box.y, box.height)};
}

void ScrollRect::SetNormalizedPosition(Vec2 n) {
    Node* c = content.Get();
    if (!c) return;
    qm::Rect view = Viewport()->WorldRect(), box = c->WorldRect();
    auto axis = [](float viewMin, float viewSize, float boxMin, float boxSize, float t) {
        if (boxSize <= viewSize) return 0.0f;
        return (viewMin - t * (boxSize - viewSize)) - boxMin;
    };
    MoveContent({axis(view.x, view.width, box.x, box.width, n.x),
                 axis(view.y, view.height, box.y, box.height, n.y)});
    velocity_ = {0, 0};
}

}  // namespace qm
