#pragma once
// A slider: a value from minValue to maxValue (0 to 1 by default), always clamped, shown by a
// fill rectangle that grows from one end (its anchors follow the value) and an optional
// handle. The player may press or drag along it when it is interactable.
#include <vector>

#include "platform/ui/selectable.h"

namespace qm {

class Slider final : public Selectable {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
    static void Describe(ComponentType<Slider>& type);
    void Awake() override;
    void Update() override;

    float Value() const { return value_; }
    void SetValue(float value);  // clamped (and rounded with wholeNumbers)
    float NormalizedValue() const;
    void SetNormalizedValue(float t);

    // A press sets the value where it lands; the slider takes the drag that follows.
    void OnPointer(PointerEvent& event) override;

    WeakRef<Node> fillRect;
    WeakRef<Node> handleRect;
    Direction direction = Direction::LeftToRight;
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    std::vector<Binding> onValueChanged;  // called after a change by the player

    // Scenes set the start value with "value"; it is clamped when the slider wakes.
    float value_ = 0;

private:
    float Clamp(float v) const;
    void UpdateVisuals();
    void SetFromPointer(Vec2 point);
};

}  // namespace qm
