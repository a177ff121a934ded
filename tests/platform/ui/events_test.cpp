// Input as events: several pointers at once and a pinch, consumption, the back key going to
// the topmost open panel, the keyboard focus, and taps turned into a node's or a picture's own
// units.
#include "platform/scene/local_space.h"
#include "platform/scene/registry.h"
#include "platform/ui/input_field.h"
#include "platform/ui/panel.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "ui_fixture.h"

namespace qm {
namespace {

using Phase = PointerEvent::Phase;

// A picture the player may pinch: holds every press on it and records what it is sent.
class Pinchable final : public Component {
public:
    void OnPointer(PointerEvent& e) override {
        if (e.phase == Phase::Down) e.Accept();
        if (e.phase == Phase::Pinch) pinches.push_back(e);
        if (e.phase == Phase::Click) clicks.push_back(e.pointer);
    }
    std::vector<PointerEvent> pinches;
    std::vector<int> clicks;
};

// Takes nothing: what reaches it goes on to its parents.
class Passer final : public Component {
public:
    void OnPointer(PointerEvent& e) override { seen.push_back(e.phase); }
    std::vector<Phase> seen;
};

// Counts the back keys that reach it (a scene controller below every panel).
class BackCounter final : public Component {
public:
    void OnKey(KeyEvent& e) override {
        if (e.kind != KeyEvent::Kind::Key || e.key != KeyCode::Back) return;
        e.Accept();
        ++backs;
    }
    int backs = 0;
};

// What the pause panel's back key runs.
class PauseMenu final : public Component {
public:
    static void Describe(ComponentType<PauseMenu>& type) {
        type.Operation("Resume", &PauseMenu::Resume);
    }
    void Resume() { ++resumes; }
    int resumes = 0;
};

TEST(PointerTypes, TakingPointerEventsIsAFlagOfTheType) {
    EXPECT_TRUE(TypeOf<Button>().takesPointer);
    EXPECT_TRUE(TypeOf<Pinchable>().takesPointer);
    EXPECT_FALSE(TypeOf<Image>().takesPointer);
    EXPECT_FALSE(TypeOf<BackCounter>().takesPointer);  // keys only
}

TEST_F(UiTest, TwoPointersPinchAPictureWithDistanceAndCentre) {
    Image* picture = ImageBox(canvas, "Picture", {0, 0, 400, 300});
    Pinchable* pinchable = picture->Owner()->Add<Pinchable>();
    Step();

    Input::Press(1, 100, 100);
    Input::Move(1, 110, 100);  // one finger alone is no pinch
    Input::Press(2, 200, 100);
    Step();
    EXPECT_TRUE(pinchable->pinches.empty());

    Input::Move(2, 300, 100);
    Input::Move(1, 100, 200);
    Step();
    ASSERT_EQ(pinchable->pinches.size(), 2u);
    const PointerEvent& first = pinchable->pinches[0];
    EXPECT_EQ(first.pointer, 2);
    EXPECT_FLOAT_EQ(first.pinchDistance, 190);  // from (110, 100) to (300, 100)
    EXPECT_EQ(first.pinchCentre, (Vec2{205, 100}));
    EXPECT_FLOAT_EQ(first.pinchScale, 190.0f / 90.0f);
    const PointerEvent& second = pinchable->pinches[1];
    EXPECT_EQ(second.pointer, 1);
    EXPECT_FLOAT_EQ(second.pinchDistance, std::hypot(200.0f, 100.0f));
    EXPECT_EQ(second.pinchCentre, (Vec2{200, 150}));

    // One finger lifts: the pinch is over, and the other finger's moves are plain moves.
    Input::Release(2, 300, 100);
    Input::Move(1, 120, 200);
    Step();
    EXPECT_EQ(pinchable->pinches.size(), 2u);
    Input::Release(1, 120, 200);
    Step();

    // A new pair of fingers pinches from its own start.
    Input::Press(3, 0, 0);
    Input::Press(4, 10, 0);
    Input::Move(4, 30, 0);
    Step();
    ASSERT_EQ(pinchable->pinches.size(), 3u);
    EXPECT_FLOAT_EQ(pinchable->pinches[2].pinchScale, 3);
}

TEST_F(UiTest, EachPointerIsRoutedOnItsOwnAndAcceptStopsAnEvent) {
    std::vector<std::string> pressed;
    for (auto [label, x] : {std::pair{"Left", 0.0f}, std::pair{"Right", 200.0f}}) {
        const char* name = label;  // a lambda cannot capture a structured binding everywhere
        Image* img = ImageBox(canvas, name, {x, 0, 100, 100});
        Button* b = img->Owner()->Add<Button>();
        b->onClickListeners.push_back([&pressed, name] { pressed.push_back(name); });
    }
    Step();
    // Two fingers on two buttons: both press, each release clicks its own button.
    Input::Press(1, 50, 50);
    Input::Press(2, 250, 50);
    Step();
    EXPECT_EQ(Node::Find("Left")->Get<Button>()->CurrentState(), Selectable::State::Pressed);
    EXPECT_EQ(Node::Find("Right")->Get<Button>()->CurrentState(), Selectable::State::Pressed);
    Input::Release(2, 250, 50);
    Input::Release(1, 50, 50);
    Step();
    EXPECT_EQ(pressed, (std::vector<std::string>{"Right", "Left"}));

    // A component that does not accept an event passes it on to the nearest one that does.
    Node* frame = Box(canvas, "Frame", {0, 200, 100, 100});
    Pinchable* holder = frame->Add<Pinchable>();
    Image* inner = ImageBox(frame, "Inner", {0, 0, 100, 100});
    Passer* passer = inner->Owner()->Add<Passer>();
    Step();
    Input::Tap(50, 250);
    Step();
    EXPECT_EQ(holder->clicks, std::vector<int>{0});
    // The passer saw the press offered, then nothing more: the holder had it.
    EXPECT_EQ(passer->seen, (std::vector{Phase::Enter, Phase::Down, Phase::PotentialDrag}));
}

class PanelTest : public UiTest {
protected:
    // A panel with a full-screen image, drawn over what came before it under `parent`.
    Panel* MakePanel(Node* parent, const char* name) {
        Image* img = ImageBox(parent, name, {0, 0, 400, 300});
        return img->Owner()->Add<Panel>();
    }
};

TEST_F(PanelTest, BackKeyClosesTheTopmostOpenPanelFirst) {
    BackCounter* scene = Box(canvas, "Controller", {0, 0, 1, 1})->Add<BackCounter>();
    Panel* pause = MakePanel(canvas, "Pause");
    Panel* settings = MakePanel(canvas, "Settings");           // opened over the pause panel
    Panel* confirm = MakePanel(settings->Owner(), "Confirm");  // a dialog inside it
    confirm->Owner()->SetActive(false);
    Step();

    Input::Key(KeyCode::Back);
    Step();
    EXPECT_FALSE(settings->Owner()->ActiveInHierarchy());
    EXPECT_TRUE(pause->Owner()->ActiveInHierarchy());
    EXPECT_EQ(scene->backs, 0);

    // The panel over another may be its child; one that must stay still keeps the key.
    settings->Owner()->SetActive(true);
    confirm->Owner()->SetActive(true);
    confirm->closeOnBack = false;
    Input::Key(KeyCode::Back);
    Step();
    EXPECT_TRUE(confirm->Owner()->ActiveInHierarchy());
    EXPECT_TRUE(settings->Owner()->ActiveInHierarchy());
    confirm->Owner()->SetActive(false);
    Input::Key(KeyCode::Back);
    Step();
    EXPECT_FALSE(settings->Owner()->ActiveInHierarchy());

    // With onBack bindings the panel runs them instead of switching itself off.
    PauseMenu* menu = pause->Owner()->Add<PauseMenu>();
    Binding resume;
    resume.target = pause->Owner();
    resume.type = &TypeOf<PauseMenu>();
    resume.operation = "Resume";
    pause->onBack = {resume};
    Input::Key(KeyCode::Back);
    Step();
    EXPECT_EQ(menu->resumes, 1);
    EXPECT_TRUE(pause->Owner()->ActiveInHierarchy());
    EXPECT_EQ(scene->backs, 0);
    pause->Owner()->SetActive(false);

    // No panel open: the scene below gets it, and nothing is left for a poll.
    Input::Key(KeyCode::Back);
    Step();
    EXPECT_EQ(scene->backs, 1);
}

TEST_F(PanelTest, ABackKeyNobodyTakesStaysReadableAndATakenOneDoesNot) {
    Panel* pause = MakePanel(canvas, "Pause");
    canvas->Get<Canvas>()->SetEnabled(false);  // a hidden canvas hides its panels
    Step();
    Input::Key(KeyCode::Back);
    Ui::DispatchInput();
    EXPECT_TRUE(Input::BackPressed());
    EXPECT_TRUE(pause->Owner()->ActiveInHierarchy());
    Input::EndFrame();

    canvas->Get<Canvas>()->SetEnabled(true);
    auto* fade = pause->Owner()->Add<CanvasGroup>();  // faded out to nothing: not open either
    fade->alpha = 0;
    Input::Key(KeyCode::Back);
    Ui::DispatchInput();
    EXPECT_TRUE(Input::BackPressed());
    Input::EndFrame();

    fade->alpha = 1;
    Input::Key(KeyCode::Back);
    Ui::DispatchInput();
    EXPECT_FALSE(Input::BackPressed());
    EXPECT_FALSE(pause->Owner()->ActiveInHierarchy());
    Input::EndFrame();
}

TEST_F(PanelTest, TypingGoesToTheFocusAndTheBackKeyPastItToThePanel) {
    Panel* dialog = MakePanel(canvas, "Dialog");
    Image* box = ImageBox(dialog->Owner(), "Name", {0, 0, 300, 40});
    InputField* field = box->Owner()->Add<InputField>();
    field->textComponent = Box(box->Owner(), "Text", {0, 0, 300, 40})->Add<Text>();
    Step();
    Input::Tap(100, 20);
    Step();
    EXPECT_EQ(EventSystem::Focus(), field);
    Input::Type("Ann");
    Input::Key(KeyCode::Back);  // not the field's: the panel's
    Step();
    EXPECT_EQ(field->Text(), "Ann");
    EXPECT_FALSE(dialog->Owner()->ActiveInHierarchy());
    EXPECT_NE(EventSystem::Focus(), field);  // a switched-off field lets the focus go
}

TEST_F(UiTest, ScreenRectanglesMapToANodesUnitsAndToPicturePixels) {
    // A 200 x 100 box at (100, 50), drawn at half size around its lower-left pivot.
    Node* node = Box(canvas, "Photo", {100, 50, 200, 100});
    node->rect.localScale = {0.5f, 0.5f, 1};
    Step();
    EXPECT_EQ(ScreenToLocal(*node, Vec2{150, 75}), (Vec2{100, 50}));
    EXPECT_EQ(LocalToScreen(*node, Vec2{100, 50}), (Vec2{150, 75}));
    auto local = ScreenToLocal(*node, qm::Rect{110, 60, 10, 5});
    ASSERT_TRUE(local);
    EXPECT_EQ(*local, (qm::Rect{20, 20, 20, 10}));
    node->rect.localScale = {0, 1, 1};
    EXPECT_FALSE(ScreenToLocal(*node, Vec2{150, 75}));  // squashed to nothing

    // A 40 x 20 picture kept to its shape in a 400 x 300 box: drawn 400 x 200 from the box's
    // lower left, where its pivot is.
    Image* image = ImageBox(canvas, "Picture", {0, 0, 400, 300});
    std::vector<uint8_t> pixels(40 * 20 * 4, 255);
    image->sprite =
        Sprite::Create(Texture::FromRgba(40, 20, pixels, "p"), {0, 0, 40, 20}, {0.5f, 0.5f});
    image->preserveAspect = true;
    Step();
    auto tap = image->ScreenToPicture({200, 150, 20, 20});  // a tap's square at the centre
    ASSERT_TRUE(tap);
    EXPECT_EQ(*tap, (qm::Rect{20, 15, 2, 2}));
    EXPECT_EQ(*image->ScreenToPicture({0, 0, 10, 10}), (qm::Rect{0, 0, 1, 1}));
    EXPECT_GT(image->ScreenToPicture({0, 250, 10, 10})->y, 20);  // above the picture
    image->sprite = nullptr;
    EXPECT_FALSE(image->ScreenToPicture({0, 0, 1, 1}));
}

}  // namespace
}  // namespace qm
