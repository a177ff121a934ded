#pragma once
// Controls the player works: a Selectable has an interactable flag and tints its target
// graphic by its state (normal, highlighted, pressed, selected, disabled), fading between
// tints. Button adds the click: its bindings (scene operations by name) and code listeners.
#include <functional>
#include <string>
#include <vector>

#include "platform/input/pointer.h"
#include "platform/scene/registry.h"
#include "platform/scene/weak_ref.h"
#include "platform/ui/graphic.h"

namespace qm {

// The tints of a selectable's states, multiplied by colorMultiplier; fadeDuration in seconds.
struct ColorBlock {
    Color normalColor = Color::White();
    Color highlightedColor = ColorFromBytes(245, 245, 245);
    Color pressedColor = ColorFromBytes(200, 200, 200);
    Color selectedColor = ColorFromBytes(245, 245, 245);
    Color disabledColor = ColorFromBytes(200, 200, 200, 128);
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;
};

// {"normalColor": [1, 1, 1, 1], "pressedColor": "#C8C8C8FF", "fadeDuration": 0.1, ...};
// keys left out keep their defaults.
template <>
struct FieldKind<ColorBlock> {
    static std::string Parse(const nlohmann::json& j, ColorBlock& out, const FieldContext& ctx);
    static void Write(const ColorBlock& block, nlohmann::json& out);
};

// A selectable takes every press, hover and (with Button) click on its graphics, whether or
// not it is interactable: a control that ignores the player still keeps taps from what is
// below it.
class Selectable : public Component {
public:
    enum class Transition { None, ColorTint };
    enum class State { Normal, Highlighted, Pressed, Selected, Disabled };
    static void Describe(ComponentType<Selectable>& type);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // Interactable itself and not inside a canvas group that forbids interaction.
    bool IsInteractable() const;
    State CurrentState() const;
    bool IsSelected() const;

    void OnPointer(PointerEvent& event) override;
    // The event system tells the control when it gains and loses the selection.
    virtual void OnSelect() {}
    virtual void OnDeselect() {}
    void Select();

    bool interactable = true;
    Transition transition = Transition::ColorTint;
    WeakRef<Graphic> targetGraphic;  // the node's own graphic when the scene names none
    ColorBlock colors;

protected:
    // Moves the target's tint toward the state's colour; `instant` skips the fade.
    void ApplyState(bool instant);
    // Pointers holding the control down / over it (two fingers may press one button).
    int pointersDown_ = 0;
    int pointersInside_ = 0;

private:
    Color fadeFrom_ = Color::White(), fadeTo_ = Color::White();
    float fadeTime_ = 0, fadeLength_ = 0;
    bool hasTint_ = false;
};

class Button final : public Selectable {
public:
    static void Describe(ComponentType<Button>& type);
    void OnPointer(PointerEvent& event) override;
    // What a click does, bindings first, then listeners; for code and tests too.
    void Press();

    std::vector<Binding> onClick;                         // scene bindings
    std::vector<std::function<void()>> onClickListeners;  // code (not copied by a clone)

    Button() = default;
    Button(const Button& other) : Selectable(other), onClick(other.onClick) {}
};

}  // namespace qm
