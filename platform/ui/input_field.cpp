/*
 * Edits one line of UTF-8 text that grows and shrinks only at its end. A Click reaches OnPointer
 * and activates the field, which takes the event system's focus so that OnKey receives the typing.
 * Refresh then copies the state to the text component and the placeholder. Editing ends on Return,
 * on losing the selection or the focus, or when the field is disabled or stops being interactable.
 * focused_ is the field's own record of editing, and Update compares it with the event system's
 * focus each time.
 */
#include "platform/ui/input_field.h"

#include <cmath>

#include "platform/input/input.h"
#include "platform/scene/frame.h"
#include "platform/scene/node.h"
#include "platform/scene/time.h"
#include "platform/ui/event_system.h"

namespace qm {
namespace {
// UTF-8 bytes of the form 10xxxxxx continue a character; every other byte is counted as the start
// of one.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

int CodePoints(std::string_view s) {
    int n = 0;
    for (unsigned char c : s)
        n += !IsContinuation(c);
    return n;
}

// Removes the trailing continuation bytes, then the byte that starts the character: "aé" is 61 C3
// A9, so A9 and C3 go and "a" stays.
void PopCodePoint(std::string& s) {
    while (!s.empty() && IsContinuation(static_cast<unsigned char>(s.back())))
        s.pop_back();
    if (!s.empty()) s.pop_back();
}

// The first `limit` code points of `s`.
std::string CutTo(std::string s, int limit) {
    if (limit <= 0) return s;
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Cuts just before the code point that would exceed the limit, so no character is split:
        // "aéb" with limit 2 is cut at byte 3, leaving "aé".
        if (!IsContinuation(static_cast<unsigned char>(s[i])) && n++ == limit) {
            s.resize(i);
            break;
        }
    }
    return s;
}

// Control characters never enter the one-line text.
std::string Printable(std::string_view typed) {
    std::string out;
    // Bytes from 0x80 up pass, which keeps multi-byte characters whole.
    for (unsigned char c : typed)
        if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
    return out;
}

void InvokeAll(const std::vector<Binding>& bindings) {
    // Iterates over a copy, because a handler may change the list it was called from.
    for (const Binding& b : std::vector<Binding>(bindings))
        b.Invoke();
}
}  // namespace

void InputField::Describe(ComponentType<InputField>& type) {
    // Typing arrives as events before any Update hook; the field still updates early, so the
    // controllers' Update hooks see its state of this frame.
    type.Order(Order::Early);
    type.Inherit<Selectable>();
    type.Field("text", &InputField::text_);
    type.Field("textComponent", &InputField::textComponent);
    type.Field("placeholder", &InputField::placeholder);
    type.Field("characterLimit", &InputField::characterLimit);
    type.Field("contentType", &InputField::contentType,
               {{"Standard", ContentType::Standard}, {"Password", ContentType::Password}});
    type.Field("caretBlinkRate", &InputField::caretBlinkRate);
    type.Field("onSubmit", &InputField::onSubmit);
    type.Field("onEndEdit", &InputField::onEndEdit);
    type.Field("onValueChanged", &InputField::onValueChanged);
    type.Reading("focused", &InputField::IsFocused);
    type.Reading("text", &InputField::ShownText);  // the dump never shows a password
    type.Operation("ActivateInputField", &InputField::ActivateInputField);
    type.Operation("DeactivateInputField", &InputField::DeactivateInputField);
}

void InputField::Awake() {
    Selectable::Awake();
    text_ = CutTo(Printable(text_), characterLimit);
    Refresh();
}

// Replaces the text without calling onValueChanged; only edits made through OnKey report a change.
void InputField::SetText(std::string text) {
    text_ = CutTo(Printable(text), characterLimit);
    Refresh();
}

std::string InputField::ShownText() const {
    if (contentType != ContentType::Password) return text_;
    // One star per code point, not per byte, so a two-byte "é" shows a single star.
    return std::string(std::size_t(CodePoints(text_)), '*');
}

void InputField::ActivateInputField() {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    focused_ = true;
    focusTime_ = Time::UnscaledNow();
    // Selecting this field deselects the old one. If that was a field being edited, its OnDeselect
    // clears the focus and turns text input off, so both must be set after this step.
    if (EventSystem::Selected() != Owner()) EventSystem::SetSelected(Owner());
    EventSystem::SetFocus(this);
    Input::SetTextInputActive(true);
    Refresh();
}

void InputField::DeactivateInputField() {
    // OnDisable calls this for any field; without the early return, disabling an idle field would
    // turn off text input that another field is using.
    if (!focused_) return;
    focused_ = false;
    if (EventSystem::Focus() == this) EventSystem::SetFocus(nullptr);
    Input::SetTextInputActive(false);
    Refresh();
}

void InputField::EndEdit(bool submitted) {
    // Clears focused_ before the selection goes, so that OnDeselect finds nothing to end and
    // onEndEdit is called once, not twice.
    DeactivateInputField();
    if (EventSystem::Selected() == Owner()) EventSystem::SetSelected(nullptr);
    if (submitted) InvokeAll(onSubmit);
    InvokeAll(onEndEdit);
}

void InputField::OnPointer(PointerEvent& e) {
    Selectable::OnPointer(e);
    if (e.phase != PointerEvent::Phase::Click) return;
    e.Accept();
    ActivateInputField();
}

void InputField::OnKey(KeyEvent& e) {
    if (!focused_ || !IsInteractable()) return;
    std::string before = text_;
    if (e.kind == KeyEvent::Kind::Text) {
        std::string add = Printable(e.text);
        if (characterLimit > 0) add = CutTo(add, std::max(0, characterLimit - CodePoints(text_)));
        text_ += add;
        e.Accept();
    } else {
        switch (e.key) {
            case KeyCode::Backspace: PopCodePoint(text_); break;
            case KeyCode::Delete: break;  // the caret is always at the end
            case KeyCode::Return:
                e.Accept();
                EndEdit(true);
                return;
            // Left unaccepted, so DispatchKey can offer the back key to other components.
            default: return;  // the back key and Tab are not the field's
        }
        e.Accept();
    }
    // Backspace on an empty text, or typing that held only control characters, changes nothing and
    // reports nothing.
    if (text_ != before) {
        Refresh();
        InvokeAll(onValueChanged);
    }
}
// A press selects the field at once, but editing waits for the Click, so selection alone starts
// nothing.
void InputField::OnSelect() {}
void InputField::OnDeselect() {
    if (focused_) {
        DeactivateInputField();
        InvokeAll(onEndEdit);
    }
}

void InputField::OnDisable() {
    DeactivateInputField();
    Selectable::OnDisable();
}

void InputField::Update() {
    Selectable::Update();
    if (focused_ && !IsInteractable()) DeactivateInputField();
    // The focus went to another component: the editing ends.
    if (focused_ && EventSystem::Focus() != this) {
        // Cleared directly, because DeactivateInputField would turn text input off even when the
        // next field needs it.
        focused_ = false;
        // Another field keeps the on-screen keyboard up; anything else lets it go.
        Component* next = EventSystem::Focus();
        if (!next || !ComponentAs<InputField>(next)) Input::SetTextInputActive(false);
        InvokeAll(onEndEdit);
    }
    Refresh();
}

void InputField::Refresh() {
    if (auto* t = textComponent.Get()) {
        t->text = ShownText();
        // The caret shows for the first half of each blink.
        bool on = focused_;
        if (on && caretBlinkRate > 0) {
            // The phase counts blinks since activation, so the caret starts visible. At a rate of
            // 2, 0.6 s gives 1.2 and shows it, while 0.8 s gives 1.6 and hides it. A rate of zero
            // or below keeps it steady.
            double phase = (Time::UnscaledNow() - focusTime_) * caretBlinkRate;
            on = phase - std::floor(phase) < 0.5;
        }
        t->showCaret = on;
    }
    // The caret blinks with nothing else moving: keep frames coming while focused.
    if (focused_) Frame::RequestRedraw();
    // The placeholder depends on the text, not on the focus: it stays visible in an empty field
    // while it is being edited.
    if (Node* p = placeholder.Get())
        if (auto* g = p->Get<Graphic>()) g->SetEnabled(text_.empty());
}

}  // namespace qm
