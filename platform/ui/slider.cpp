/*
 * Maps a value in a range to the anchors of a fill and a handle, and a pointer position back to a
 * value. Every change through a method goes through SetValue, which clamps, stores and redraws;
 * only the pointer path then runs onValueChanged, so setting the value from code or a scene
 * operation is silent.
 */
#include "platform/ui/slider.h"

#include <cmath>

#include "platform/scene/node.h"

namespace qm {

void Slider::Describe(ComponentType<Slider>& type) {
    type.Inherit<Selectable>();
    type.Field("fillRect", &Slider::fillRect);
    type.Field("handleRect", &Slider::handleRect);
    type.Field("direction", &Slider::direction,
               {{"LeftToRight", Direction::LeftToRight},
                {"RightToLeft", Direction::RightToLeft},
                {"BottomToTop", Direction::BottomToTop},
                {"TopToBottom", Direction::TopToBottom}});
    type.Field("minValue", &Slider::minValue);
    type.Field("maxValue", &Slider::maxValue);
    type.Field("wholeNumbers", &Slider::wholeNumbers);
    // Stored as the scene gives it; Awake brings it into range.
    type.Field("value", &Slider::value_);
    type.Field("onValueChanged", &Slider::onValueChanged);
    type.Operation("SetValue", &Slider::SetValue);
}

// Accepts a range given backwards, since std::clamp needs its bounds in order. NaN has to be
// replaced first, because it would pass through the clamp unchanged.
float Slider::Clamp(float v) const {
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::Awake() {
    Selectable::Awake();
    value_ = Clamp(value_);
    UpdateVisuals();
}

void Slider::Update() {
    Selectable::Update();
    // Redone each frame, so public fields changed directly, such as maxValue or direction, show
    // without a SetValue.
    UpdateVisuals();
}

void Slider::SetValue(float value) {
    value_ = Clamp(value);
    UpdateVisuals();
}

float Slider::NormalizedValue() const {
    // An empty range would divide by zero. A backwards one works: from 10 to 0, the value 3 gives
    // (3 - 10) / (0 - 10) = 0.7.
    if (maxValue == minValue) return 0;
    return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * t); }

void Slider::UpdateVisuals() {
    float t = NormalizedValue();
    bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    int axis = direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1;
    auto set = [](Vec2& v, int a, float x) { (a == 0 ? v.x : v.y) = x; };
    if (Node* fill = fillRect.Get()) {
        Vec2 lo{0, 0}, hi{1, 1};
        if (reverse)
            set(lo, axis, 1 - t);
        else
            set(hi, axis, t);
        // At t = 0.25 the fill spans 0 to 0.25 of its parent along the axis, or 0.75 to 1 when
        // reversed; across the axis it spans the whole parent.
        fill->rect.SetAnchors(lo, hi);
    }
    if (Node* handle = handleRect.Get()) {
        Vec2 lo{0, 0}, hi{1, 1};
        float at = reverse ? 1 - t : t;
        set(lo, axis, at);
        set(hi, axis, at);
        // Both anchors sit at one point on the axis, so the handle keeps its own length there and
        // only moves.
        handle->rect.SetAnchors(lo, hi);
    }
}

void Slider::SetFromPointer(Vec2 point) {
    // Along the area the fill (or handle) moves in: its parent, else the slider itself.
    Node* track = fillRect ? fillRect->Parent() : handleRect ? handleRect->Parent() : Owner();
    if (!track) track = Owner();
    qm::Rect r = track->WorldRect();
    bool horizontalAxis =
        direction == Direction::LeftToRight || direction == Direction::RightToLeft;
    float length = horizontalAxis ? r.width : r.height;
    if (length <= 0) return;
    // On a track starting at x = 100 and 200 wide, a pointer at 150 gives 0.25, or 0.75 for
    // RightToLeft; in a range of 0 to 10 those are 2.5 and 7.5, and whole numbers make them 3 and
    // 8.
    float t = horizontalAxis ? (point.x - r.x) / length : (point.y - r.y) / length;
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1 - t;
    float before = value_;
    SetNormalizedValue(std::clamp(t, 0.0f, 1.0f));
    // Compared after clamping and rounding, so a drag that stays within one whole step, or pulls
    // on past an end, runs no bindings.
    if (value_ != before)
        for (const Binding& b : std::vector<Binding>(onValueChanged))
            b.Invoke();
}

void Slider::OnPointer(PointerEvent& e) {
    using P = PointerEvent::Phase;
    Selectable::OnPointer(e);
    switch (e.phase) {
        // Claims the drag before it starts, so that a scroll view around the slider does not take
        // it.
        case P::PotentialDrag: e.Accept(); break;
        case P::Down:
        case P::Drag:
            // A press alone moves the value to the pointer. The check is repeated on each drag
            // step, so a slider disabled mid-drag stops following.
            if (IsInteractable()) SetFromPointer(e.position);
            break;
        default: break;
    }
}

}  // namespace qm
