// Buttons' tints, the slider's value, the text field's typing.
#include <nlohmann/json.hpp>

#include "platform/scene/registry.h"
#include "platform/ui/input_field.h"
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "ui_fixture.h"

namespace qm {
namespace {

// No two states share a colour, so a wrong state cannot pass for the right one. Disabled is also
// half transparent, which lets the tests follow alpha through the arithmetic.
constexpr Color kNormal{1, 0, 0, 1}, kHighlighted{0, 1, 0, 1}, kPressed{0, 0, 1, 1},
    kSelected{1, 1, 0, 1}, kDisabled{0.5f, 0.5f, 0.5f, 0.5f};

// A button over an image, with a second image to its right so that pointers have somewhere else to
// go.
class TintTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        image = ImageBox(canvas, "Play", {0, 0, 100, 100});
        image->color = Color{1, 1, 1, 0.8f};
        button = image->Owner()->Add<Button>();
        // The last two values are the multiplier 1 and the fade time 0: a tint is then the state's
        // plain colour and is reached within one step.
        button->colors = {kNormal, kHighlighted, kPressed, kSelected, kDisabled, 1, 0};
        ImageBox(canvas, "Elsewhere", {200, 0, 100, 100});
        Step();
    }
    Image* image = nullptr;
    Button* button = nullptr;
};

TEST_F(TintTest, EachStateTintsTheTargetGraphic) {
    EXPECT_EQ(image->tintColor, kNormal);
    Input::Hover(50, 49);  // the mouse over the button, no button held
    Step();
    EXPECT_EQ(image->tintColor, kHighlighted);
    Input::Press(50, 50);
    Step();
    EXPECT_EQ(image->tintColor, kPressed);
    // The pointer that pressed the button still belongs to it, so the button shows Selected rather
    // than Normal, and Pressed again once the pointer returns.
    Input::Move(250, 50);  // slid off while held
    Step();
    EXPECT_EQ(image->tintColor, kSelected);
    Input::Move(50, 50);
    Step();
    EXPECT_EQ(image->tintColor, kPressed);
    Input::Release(50, 50);
    Step();
    EXPECT_EQ(image->tintColor, kSelected);  // the button just used stays selected
    Input::Tap(250, 50);                     // until a tap lands elsewhere
    Step();
    EXPECT_EQ(image->tintColor, kNormal);
    button->interactable = false;
    Step();
    EXPECT_EQ(image->tintColor, kDisabled);
    // The scene's own colour is untouched: the tint multiplies it when drawn.
    EXPECT_EQ(image->color, (Color{1, 1, 1, 0.8f}));
    // Component by component: 1 x 0.5 = 0.5 for the colours and 0.8 x 0.5 = 0.4 for alpha.
    EXPECT_EQ(image->DrawColor(1), (Color{0.5f, 0.5f, 0.5f, 0.4f}));
}

TEST_F(TintTest, MultiplierScalesAndFadesTakeTheirTime) {
    button->colors.colorMultiplier = 0.5f;  // all four components, alpha too
    button->colors.fadeDuration = 0.1f;
    // A step of 0.2 s outlasts the 0.1 s fade, so the tint has arrived: normal red times 0.5.
    Step(1, 0.2f);
    EXPECT_EQ(image->tintColor, (Color{0.5f, 0, 0, 0.5f}));
    button->interactable = false;
    // The fade runs between the multiplied colours, from (0.5, 0, 0, 0.5) to 0.25 in all four.
    // Half way, red and alpha are (0.5 + 0.25) / 2 = 0.375 and green is 0.125.
    Step(1, 0.05f);  // half way from normal to disabled
    Color half = image->tintColor;
    EXPECT_NEAR(half.r, 0.375f, 1e-4);
    EXPECT_NEAR(half.g, 0.125f, 1e-4);
    EXPECT_NEAR(half.a, 0.375f, 1e-4);
    // 0.05 + 0.06 s is past the end of the fade; the tint stops at its target and does not
    // overshoot.
    Step(1, 0.06f);
    EXPECT_EQ(image->tintColor, (Color{0.25f, 0.25f, 0.25f, 0.25f}));
}

TEST_F(TintTest, CanvasGroupDisablesTheButtons) {
    // The button's own `interactable` stays true: a group higher up is enough to disable it.
    canvas->Add<CanvasGroup>()->interactable = false;
    Step();
    EXPECT_EQ(image->tintColor, kDisabled);
    EXPECT_EQ(button->CurrentState(), Selectable::State::Disabled);
}

class SliderTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Node* bar = Box(canvas, "Bar", {0, 0, 200, 20});
        slider = bar->Add<Slider>();
        Node* area = Box(bar, "Fill Area", {0, 0, 200, 20});
        fill = Node::Create("Fill", area);
        // No size of its own, so the width measured in the tests is purely the share of the
        // 200-wide area that the slider gives it.
        fill->rect.sizeDelta = {0, 0};
        fill->Add<Image>();
        slider->fillRect = fill;
        Step();
    }
    Slider* slider = nullptr;
    Node* fill = nullptr;
};

TEST_F(SliderTest, ValueIsClampedAndTheFillFollows) {
    struct Case {
        float set, value;
    };
    // The range is 0 to 1 here. NaN follows a case that leaves 1, so the 0 expected shows that it
    // is turned into the minimum and not merely ignored.
    for (Case c : {Case{0.25f, 0.25f}, {1.5f, 1}, {-3, 0}, {1, 1}, {NAN, 0}, {0.9f, 0.9f}}) {
        slider->SetValue(c.set);
        EXPECT_FLOAT_EQ(slider->Value(), c.value) << c.set;
        Step();
        EXPECT_FLOAT_EQ(fill->WorldRect().width, 200 * c.value) << c.set;
    }
    // With whole numbers 6.4 rounds to 6, and the normalized value is (6 - 2) / (10 - 2) = 0.5.
    slider->minValue = 2;
    slider->maxValue = 10;
    slider->wholeNumbers = true;
    slider->SetValue(6.4f);
    EXPECT_FLOAT_EQ(slider->Value(), 6);
    EXPECT_FLOAT_EQ(slider->NormalizedValue(), 0.5f);
    slider->SetValue(11);
    EXPECT_FLOAT_EQ(slider->Value(), 10);
}

TEST_F(SliderTest, PlayerSetsTheValueAlongTheBarUnlessNotInteractable) {
    // The bar's node has no image of its own; this one gives the taps something to hit along the
    // whole length.
    ImageBox(slider->Owner(), "Background", {0, 0, 200, 20});
    Step();
    // 50 of 200 units along the bar is 0.25. The later tap at 150 would give 0.75 if the slider
    // still listened.
    Input::Tap(50, 10);
    Step();
    EXPECT_FLOAT_EQ(slider->Value(), 0.25f);
    slider->interactable = false;
    Input::Tap(150, 10);
    Step();
    EXPECT_FLOAT_EQ(slider->Value(), 0.25f);
}

// Echoes the field's text when Return submits it, as the debug console does.
class Echo final : public Component {
public:
    // The text must be copied before the field is emptied. Activating the field again lets the
    // player type the next line without another tap.
    void Submitted() {
        ++submits;
        lines.push_back(field->Text());
        field->SetText("");
        field->ActivateInputField();
    }
    // Registers the method under the name by which the fixture's binding finds it.
    static void Describe(ComponentType<Echo>& type) {
        type.Operation("Submitted", &Echo::Submitted);
    }
    WeakRef<InputField> field;
    std::vector<std::string> lines;
    int submits = 0;
};

// An input field with separate nodes for its text and its placeholder, and an Echo bound to its
// submit event.
class InputFieldTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Image* box = ImageBox(canvas, "CommandLine", {0, 0, 300, 40});
        field = box->Owner()->Add<InputField>();
        Node* label = Box(box->Owner(), "Text", {0, 0, 300, 40});
        text = label->Add<Text>();
        Node* hint = Box(box->Owner(), "Placeholder", {0, 0, 300, 40});
        placeholder = hint->Add<Text>();
        placeholder->text = "Type here";
        field->textComponent = text;
        field->placeholder = hint;
        echo = Box(canvas, "Console", {0, 100, 10, 10})->Add<Echo>();
        echo->field = field;
        // A binding names its target in three parts: the node, the component type on it and the
        // operation registered by Describe.
        Binding b;
        b.target = echo->Owner();
        b.type = &TypeOf<Echo>();
        b.operation = "Submitted";
        field->onSubmit = {b};
        Step();
    }
    InputField* field = nullptr;
    Text* text = nullptr;
    Text* placeholder = nullptr;
    Echo* echo = nullptr;
};

TEST_F(InputFieldTest, TypingNeedsTheFocusWhichATapGives) {
    // Typing without focus is dropped, not kept for later: after the tap below the field holds
    // "héllo" alone.
    Input::Type("lost");
    Step();
    EXPECT_EQ(field->Text(), "");
    EXPECT_TRUE(placeholder->Enabled());

    Input::Tap(100, 20);
    Step();
    EXPECT_TRUE(field->IsFocused());
    Input::Type("héllo");
    Step();
    EXPECT_EQ(text->text, "héllo");
    EXPECT_FALSE(placeholder->Enabled());
    // Keys and text of one frame apply in the order they came: "héllo" loses two characters to
    // become "hél", then gains "p!".
    Input::Key(KeyCode::Backspace);
    Input::Key(KeyCode::Backspace);
    Input::Type("p!");
    Step();
    EXPECT_EQ(field->Text(), "hélp!");
    Input::Key(KeyCode::Backspace);
    Input::Key(KeyCode::Backspace);
    Input::Key(KeyCode::Backspace);
    Step();
    EXPECT_EQ(field->Text(), "hé");  // a two-byte character goes in one step
    // Three keys for two characters: the last finds the field empty and does nothing.
    Input::Key(KeyCode::Backspace);
    Input::Key(KeyCode::Backspace);
    Input::Key(KeyCode::Backspace);
    Step();
    EXPECT_EQ(field->Text(), "");

    // A tap elsewhere ends the editing.
    Input::Tap(100, 200);
    Step();
    EXPECT_FALSE(field->IsFocused());
    Input::Type("x");
    Step();
    EXPECT_EQ(field->Text(), "");
}

TEST_F(InputFieldTest, ReturnSubmitsWithThisFramesTyping) {
    field->ActivateInputField();
    // Text and Return arrive in the same frame; the submit must see all of "abc", not the text of
    // the frame before.
    Input::Type("abc");
    Input::Key(KeyCode::Return);
    Step();
    EXPECT_EQ(echo->lines, std::vector<std::string>{"abc"});
    EXPECT_EQ(echo->submits, 1);
    // The console emptied the field and gave it the focus back.
    EXPECT_EQ(field->Text(), "");
    EXPECT_TRUE(field->IsFocused());
    Input::Key(KeyCode::Return);  // an empty line is submitted too
    Step();
    EXPECT_EQ(echo->lines, (std::vector<std::string>{"abc", ""}));
    EXPECT_EQ(echo->submits, 2);
}

TEST_F(InputFieldTest, LimitAndControlCharacters) {
    field->characterLimit = 4;
    field->ActivateInputField();
    // The control character and the tab are dropped and use up none of the limit, so four letters
    // fit and "ef" is cut off.
    Input::Type("ab\x01\tcdef");
    Step();
    EXPECT_EQ(field->Text(), "abcd");
    // Text set by code obeys the same limit as typing.
    field->SetText("wxyz-too-long");
    EXPECT_EQ(field->Text(), "wxyz");
}

TEST_F(InputFieldTest, CaretShowsWhileFocusedAndBlinks) {
    EXPECT_FALSE(text->showCaret);
    field->ActivateInputField();
    Step();
    EXPECT_TRUE(text->showCaret);
    bool sawOff = false;
    // Ends at the first frame without a caret; 60 steps bound the wait if it never blinks.
    for (int i = 0; i < 60 && !sawOff; ++i) {
        Step();
        sawOff = !text->showCaret;
    }
    EXPECT_TRUE(sawOff);
    // A field that can no longer be used gives up both the focus and the caret.
    field->interactable = false;
    Step();
    EXPECT_FALSE(field->IsFocused());
    EXPECT_FALSE(text->showCaret);
}

TEST_F(InputFieldTest, APasswordFieldShowsOnlyStars) {
    field->contentType = InputField::ContentType::Password;
    field->ActivateInputField();
    // Eight characters in nine bytes of UTF-8, so counting bytes would show one star too many.
    Input::Type("sécret 1");
    Step();
    EXPECT_EQ(field->Text(), "sécret 1");
    EXPECT_EQ(text->text, "********") << "one star a character, two-byte ones too";
    // The scene dump writes the field's readings over its fields of the same name.
    nlohmann::json dumped;
    // The dump must carry the stars as well, or it would reveal the password that the screen
    // hides.
    for (const FieldInfo& reading : field->Type().readings)
        if (reading.name == "text") reading.write(*field, dumped);
    EXPECT_EQ(dumped, "********");
    Input::Key(KeyCode::Backspace);
    Step();
    EXPECT_EQ(text->text, "*******");
    // The change of type alone redraws the kept text, without any typing. The backspace took the
    // "1", so the space before it is now last.
    field->contentType = InputField::ContentType::Standard;
    Step();
    EXPECT_EQ(text->text, "sécret ");
}

}  // namespace
}  // namespace qm
