#pragma once
// A one-line text field. A tap gives it the keyboard focus; while focused, typed text is added
// at the end, Backspace removes the last character, and Return (or the keypad's Enter)
// submits: the onSubmit and onEndEdit bindings run and the focus goes. A tap elsewhere also
// ends the editing (onEndEdit only). Each change by typing runs onValueChanged. The text
// shows in textComponent with a blinking caret; the placeholder shows while the text is empty.
// A Password field shows one '*' for each character instead, and so does the scene dump; its
// text lives only in memory.
#include <string>
#include <vector>

#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace qm {

class InputField final : public Selectable {
public:
    enum class ContentType { Standard, Password };

    static void Describe(ComponentType<InputField>& type);
    void Awake() override;
    void Update() override;
    void OnDisable() override;

    void OnPointer(PointerEvent& event) override;
    void OnKey(KeyEvent& event) override;
    void OnSelect() override;
    void OnDeselect() override;

    const std::string& Text() const { return text_; }
    void SetText(std::string text);  // cut to characterLimit; not a submit
    // What the field shows: the text, or its mask for a Password field.
    std::string ShownText() const;
    bool IsFocused() const { return focused_; }
    // Gives the field the focus (and the selection) so that typing goes into it.
    void ActivateInputField();
    void DeactivateInputField();

    WeakRef<qm::Text> textComponent;
    WeakRef<Node> placeholder;
    int characterLimit = 0;  // code points; 0: no limit
    ContentType contentType = ContentType::Standard;
    float caretBlinkRate = 0.85f;  // blinks per second
    std::vector<Binding> onSubmit;
    std::vector<Binding> onEndEdit;
    std::vector<Binding> onValueChanged;

    std::string text_;  // the scene's "text"

private:
    void Refresh();
    void EndEdit(bool submitted);
    bool focused_ = false;
    double focusTime_ = 0;
};

}  // namespace qm
