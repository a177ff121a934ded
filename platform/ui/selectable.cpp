/*
 * Keeps a control's tint in step with its state and turns clicks into calls. Pointer events only
 * change two counters; the state is worked out afresh from them, the selection and the
 * interactable flags whenever it is asked for. Update passes that state to ApplyState each frame,
 * which starts or advances a fade on the target graphic, so a change from any source shows without
 * a notification. Button adds the click on top of the same pointer handling. The colour block's
 * JSON reading and writing are here too.
 */
#include "platform/ui/selectable.h"

#include <nlohmann/json.hpp>

#include "platform/scene/node.h"
#include "platform/scene/time.h"
#include "platform/ui/event_system.h"

namespace qm {

std::string FieldKind<ColorBlock>::Parse(const nlohmann::json& j, ColorBlock& out,
                                         const FieldContext& ctx) {
    if (!j.is_object()) return "expected an object of colour tints";
    // Parsed into a copy, so an error in a later key leaves `out` untouched, and keys left out
    // keep the values `out` came with.
    ColorBlock block = out;
    const std::pair<const char*, Color*> colours[] = {
        {"normalColor", &block.normalColor},     {"highlightedColor", &block.highlightedColor},
        {"pressedColor", &block.pressedColor},   {"selectedColor", &block.selectedColor},
        {"disabledColor", &block.disabledColor},
    };
    for (auto [name, colour] : colours) {
        if (!j.contains(name)) continue;
        std::string error = FieldKind<Color>::Parse(j[name], *colour, ctx);
        if (!error.empty()) return std::string(name) + ": " + error;
    }
    for (auto [name, value] : {std::pair{"colorMultiplier", &block.colorMultiplier},
                               std::pair{"fadeDuration", &block.fadeDuration}}) {
        if (!j.contains(name)) continue;
        std::string error = FieldKind<float>::Parse(j[name], *value, ctx);
        if (!error.empty()) return std::string(name) + ": " + error;
    }
    out = block;
    return "";
}

// Writes every key that Parse reads, defaults included.
void FieldKind<ColorBlock>::Write(const ColorBlock& block, nlohmann::json& out) {
    out = nlohmann::json::object();
    for (auto [name, colour] : {std::pair{"normalColor", &block.normalColor},
                                std::pair{"highlightedColor", &block.highlightedColor},
                                std::pair{"pressedColor", &block.pressedColor},
                                std::pair{"selectedColor", &block.selectedColor},
                                std::pair{"disabledColor", &block.disabledColor}})
        FieldKind<Color>::Write(*colour, out[name]);
    FieldKind<float>::Write(block.colorMultiplier, out["colorMultiplier"]);
    FieldKind<float>::Write(block.fadeDuration, out["fadeDuration"]);
}

void Selectable::Describe(ComponentType<Selectable>& type) {
    type.Field("interactable", &Selectable::interactable);
    type.Field("transition", &Selectable::transition,
               {{"None", Transition::None}, {"ColorTint", Transition::ColorTint}});
    type.Field("targetGraphic", &Selectable::targetGraphic);
    type.Field("colors", &Selectable::colors);
    type.Reading("isInteractable", &Selectable::IsInteractable);  // groups above included
}

void Selectable::Awake() {
    // Only fills a gap: a graphic named by the scene stays the target.
    if (!targetGraphic) targetGraphic = Get<Graphic>();
}

// Instant, so a control that comes back shows its state at once and does not fade from the white
// that OnDisable left.
void Selectable::OnEnable() { ApplyState(true); }

void Selectable::OnDisable() {
    // A press or hover under way is forgotten here; otherwise the control could come back looking
    // pressed with no finger on it.
    pointersDown_ = pointersInside_ = 0;
    if (auto* g = targetGraphic.Get(); g && transition == Transition::ColorTint)
        g->tintColor = Color::White();
    // Makes the next ApplyState set its tint outright, as nothing remains to fade from.
    hasTint_ = false;
}

bool Selectable::IsInteractable() const {
    return interactable && GroupStateOf(Owner()).interactable;
}

bool Selectable::IsSelected() const { return EventSystem::Selected() == Owner(); }

// The order of the tests is the priority: disabled hides everything, and a selected control under
// the pointer shows Selected, not Highlighted. Pressed needs a pointer inside as well, so sliding
// off a held control drops the pressed look and sliding back restores it.
Selectable::State Selectable::CurrentState() const {
    if (!IsInteractable()) return State::Disabled;
    if (pointersDown_ > 0 && pointersInside_ > 0) return State::Pressed;
    if (IsSelected()) return State::Selected;
    if (pointersInside_ > 0) return State::Highlighted;
    return State::Normal;
}

void Selectable::Select() { EventSystem::SetSelected(Owner()); }

void Selectable::OnPointer(PointerEvent& e) {
    using P = PointerEvent::Phase;
    // Stops at zero because a release may have no counted press, as when the press came while the
    // control was not interactable or OnDisable cleared the counters.
    auto less = [](int& n) { n = n > 0 ? n - 1 : 0; };
    switch (e.phase) {
        case P::Down:
            e.Accept();
            if (IsInteractable()) ++pointersDown_;
            break;
        case P::Up:
        case P::Cancel:
        case P::EndDrag: less(pointersDown_); break;
        case P::Enter:
            e.Accept();
            // Counted even when not interactable, so a control enabled under a resting pointer
            // highlights straight away.
            ++pointersInside_;
            break;
        case P::Exit: less(pointersInside_); break;
        default: break;
    }
}

// Called every frame with the same target while the state holds; fadeTo_ is what tells a new
// target from a fade already running.
void Selectable::ApplyState(bool instant) {
    Graphic* g = targetGraphic.Get();
    if (!g || transition != Transition::ColorTint) return;
    Color target;
    switch (CurrentState()) {
        case State::Normal: target = colors.normalColor; break;
        case State::Highlighted: target = colors.highlightedColor; break;
        case State::Pressed: target = colors.pressedColor; break;
        case State::Selected: target = colors.selectedColor; break;
        case State::Disabled: target = colors.disabledColor; break;
    }
    float m = colors.colorMultiplier;
    // The multiplier scales alpha as well as the colour channels.
    target = {target.r * m, target.g * m, target.b * m, target.a * m};
    if (instant || !hasTint_ || colors.fadeDuration <= 0) {
        fadeFrom_ = fadeTo_ = target;
        fadeTime_ = fadeLength_ = 0;
        g->tintColor = target;
        hasTint_ = true;
        return;
    }
    // A new target starts from the tint on screen, so a state change halfway through a fade turns
    // smoothly instead of jumping.
    if (!(target == fadeTo_)) {
        fadeFrom_ = g->tintColor;
        fadeTo_ = target;
        fadeTime_ = 0;
        fadeLength_ = colors.fadeDuration;
    }
    // Fades run on real time, so a paused game still shows its buttons respond.
    if (fadeTime_ < fadeLength_) {
        // With a fade of 0.1 s and frames of 0.02 s, the first step lands at 0.2 of the way. The
        // last step may overshoot the length; the next frame then writes fadeTo_ exactly.
        fadeTime_ += Time::UnscaledDelta();
        g->tintColor = LerpColor(fadeFrom_, fadeTo_, fadeTime_ / fadeLength_);
    } else {
        g->tintColor = fadeTo_;
    }
}

void Selectable::Update() { ApplyState(false); }

void Button::Describe(ComponentType<Button>& type) {
    type.Inherit<Selectable>();
    type.Field("onClick", &Button::onClick);
    type.Operation("Press", &Button::Press);
}

void Button::OnPointer(PointerEvent& e) {
    // The base goes first: it takes the press and keeps the counters behind the pressed look.
    Selectable::OnPointer(e);
    if (e.phase != PointerEvent::Phase::Click) return;
    e.Accept();  // taken, even when the button ignores the player
    if (IsActiveAndEnabled() && IsInteractable()) Press();
}

// Does not check IsInteractable; that test belongs to the click path, so code or a scene operation
// can press a disabled button.
void Button::Press() {
    // Copies: a handler may change the button (or destroy its node, which is deferred).
    std::vector<Binding> bindings = onClick;
    for (const Binding& b : bindings)
        b.Invoke();
    // Copied only after the bindings have run, so a listener that a binding adds is called in this
    // same press.
    auto listeners = onClickListeners;
    for (auto& f : listeners)
        f();
}

}  // namespace qm
