// Pointer routing: which graphic a tap hits, and which handler its click reaches.
#include "platform/scene/registry.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/selectable.h"
#include "ui_fixture.h"

namespace qm {
namespace {

// Takes the presses that reach it and records their clicks.
class ClickRecorder final : public Component {
public:
    void OnPointer(PointerEvent& e) override {
        if (e.phase == PointerEvent::Phase::Down) e.Accept();
        if (e.phase != PointerEvent::Phase::Click) return;
        e.Accept();
        clicks.push_back(e);
    }
    static void Describe(ComponentType<ClickRecorder>& type) {
        type.Operation("Hit", &ClickRecorder::Hit);
    }
    void Hit() { ++hits; }
    std::vector<PointerEvent> clicks;
    int hits = 0;
};

class PointerTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = canvas->Add<ClickRecorder>();
        background = ImageBox(canvas, "Background", {0, 0, 400, 300});
    }
    Button* MakeButton(Node* parent, const char* name, qm::Rect r) {
        Image* img = ImageBox(parent, name, r);
        Button* b = img->Owner()->Add<Button>();
        b->onClickListeners.push_back([this, name] { pressed.push_back(name); });
        return b;
    }
    ClickRecorder* root = nullptr;
    Image* background = nullptr;
    std::vector<std::string> pressed;
};

TEST_F(PointerTest, TopmostGraphicIsTheLastDrawn) {
    ImageBox(canvas, "A", {0, 0, 100, 100});
    Image* b = ImageBox(canvas, "B", {50, 50, 100, 100});
    Node* under = Box(b->Owner(), "Child", {10, 10, 10, 10});
    Image* child = under->Add<Image>();
    Step();
    EXPECT_EQ(EventSystem::Raycast({75, 75}), b);
    EXPECT_EQ(EventSystem::Raycast({25, 25})->Owner()->Name(), "A");
    EXPECT_EQ(EventSystem::Raycast({65, 65}), child);  // a child draws over its parent
    EXPECT_EQ(EventSystem::Raycast({399, 299}), background);
    EXPECT_EQ(EventSystem::Raycast({400, 299}), nullptr);  // the right edge is outside

    // Graphics that take no taps are passed over: inactive, disabled, not a raycast target.
    b->raycastTarget = false;
    child->SetEnabled(false);
    EXPECT_EQ(EventSystem::Raycast({65, 65})->Owner()->Name(), "A");
    Node::Find("A")->SetActive(false);
    EXPECT_EQ(EventSystem::Raycast({65, 65}), background);
    // A switched-off canvas neither draws nor takes taps.
    canvas->Get<Canvas>()->SetEnabled(false);
    EXPECT_EQ(EventSystem::Raycast({65, 65}), nullptr);
    DrawList list;
    Ui::BuildDrawList(list);
    EXPECT_EQ(list.Size(), 0u);
}

TEST_F(PointerTest, ClickBubblesToTheNearestHandlerWithBothPositions) {
    Node* panel = Box(canvas, "Panel", {100, 100, 200, 100});
    ClickRecorder* panelHandler = panel->Add<ClickRecorder>();
    ImageBox(panel, "Picture", {0, 0, 200, 100});
    MakeButton(panel, "Close", {180, 80, 20, 20});
    Step();

    Input::Press(150, 150);
    Input::Release(160, 140);
    Step();
    ASSERT_EQ(panelHandler->clicks.size(), 1u);
    EXPECT_EQ(panelHandler->clicks[0].pressPosition, (Vec2{150, 150}));
    EXPECT_EQ(panelHandler->clicks[0].position, (Vec2{160, 140}));
    EXPECT_TRUE(root->clicks.empty());  // taken below the canvas

    // The button under the panel takes its own taps.
    Input::Tap(290, 190);
    Step();
    EXPECT_EQ(pressed, std::vector<std::string>{"Close"});
    EXPECT_EQ(panelHandler->clicks.size(), 1u);

    // Outside the panel the canvas's handler gets it.
    Input::Tap(10, 10);
    Step();
    EXPECT_EQ(root->clicks.size(), 1u);
}

TEST_F(PointerTest, PressAndReleaseOnDifferentHandlersIsNoClick) {
    MakeButton(canvas, "Left", {0, 0, 100, 100});
    MakeButton(canvas, "Right", {200, 0, 100, 100});
    Step();
    Input::Press(50, 50);
    Input::Move(250, 50);
    Input::Release(250, 50);
    Step();
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(root->clicks.empty());
    // Off the button and back onto it before the release is still a click.
    Input::Press(50, 50);
    Input::Move(250, 50);
    Input::Move(60, 50);
    Input::Release(60, 50);
    Step();
    EXPECT_EQ(pressed, std::vector<std::string>{"Left"});
}

TEST_F(PointerTest, CancelledGestureIsNoClick) {
    Button* b = MakeButton(canvas, "Play", {0, 0, 100, 100});
    Step();
    Input::Press(50, 50);
    Step();
    EXPECT_EQ(b->CurrentState(), Selectable::State::Pressed);
    Input::Cancel();
    Step();
    EXPECT_TRUE(pressed.empty());
    EXPECT_NE(b->CurrentState(), Selectable::State::Pressed);
    Input::Tap(50, 50);  // and the next tap works as ever
    Step();
    EXPECT_EQ(pressed, std::vector<std::string>{"Play"});
}

TEST_F(PointerTest, NonInteractableButtonTakesTheTapAndDoesNothing) {
    Button* b = MakeButton(canvas, "Play", {0, 0, 100, 100});
    b->interactable = false;
    Step();
    Input::Tap(50, 50);
    Step();
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(root->clicks.empty());

    // A switched-off button component is no handler: the tap goes on up.
    b->interactable = true;
    b->SetEnabled(false);
    Input::Tap(50, 50);
    Step();
    EXPECT_TRUE(pressed.empty());
    EXPECT_EQ(root->clicks.size(), 1u);
}

TEST_F(PointerTest, CanvasGroupsBlockOrPassTaps) {
    Node* panel = Box(canvas, "Panel", {0, 0, 200, 200});
    CanvasGroup* group = panel->Add<CanvasGroup>();
    Button* b = MakeButton(panel, "Button", {0, 0, 100, 100});
    Node* inner = Box(panel, "Inner", {100, 0, 100, 100});
    inner->Add<Image>();
    Step();

    group->interactable = false;  // still hit, but the button ignores the player
    Input::Tap(50, 50);
    Step();
    EXPECT_TRUE(pressed.empty());
    EXPECT_FALSE(b->IsInteractable());

    group->interactable = true;
    group->blocksRaycasts = false;  // taps fall through to the background
    EXPECT_EQ(EventSystem::Raycast({50, 50}), background);
    EXPECT_EQ(EventSystem::Raycast({150, 50}), background);
    Input::Tap(50, 50);
    Step();
    EXPECT_TRUE(pressed.empty());
    EXPECT_EQ(root->clicks.size(), 1u);

    // A group lower down cannot undo one above it.
    inner->Add<CanvasGroup>()->blocksRaycasts = true;
    EXPECT_EQ(EventSystem::Raycast({150, 50}), background);
    // Unless it ignores its parents.
    inner->Get<CanvasGroup>()->ignoreParentGroups = true;
    EXPECT_EQ(EventSystem::Raycast({150, 50})->Owner(), inner);
}

class ScrollTest : public PointerTest {
protected:
    void SetUp() override {
        PointerTest::SetUp();
        // A vertical scroll view of 100 × 100 at (100, 100) with content 100 × 300 that starts
        // with its top at the viewport's top.
        Image* view = ImageBox(canvas, "Scroll", {100, 100, 100, 100});
        scroll = view->Owner()->Add<ScrollRect>();
        Node* content = Node::Create("Content", view->Owner());
        content->rect.anchorMin = {0, 1};
        content->rect.anchorMax = {1, 1};
        content->rect.pivot = {0, 1};
        content->rect.sizeDelta = {0, 300};
        scroll->content = content;
        scroll->horizontal = false;
        tile = MakeButton(content, "Tile", {0, 200, 100, 100});  // top third of the content
        MakeButton(content, "Low", {0, 0, 100, 100});            // bottom third, hidden below
        Step();
    }
    Node* Content() { return scroll->content.Get(); }
    ScrollRect* scroll = nullptr;
    Button* tile = nullptr;
};

TEST_F(ScrollTest, ContentOutsideTheViewportTakesNoTaps) {
    // (150, 50) is on "Low"'s rectangle but below the viewport: the background gets it.
    EXPECT_EQ(Node::Find("Low")->WorldRect(), (qm::Rect{100, -100, 100, 100}));
    EXPECT_EQ(EventSystem::Raycast({150, 50}), background);
    Input::Tap(150, 50);
    Step();
    EXPECT_TRUE(pressed.empty());
    EXPECT_EQ(root->clicks.size(), 1u);
    Input::Tap(150, 150);
    Step();
    EXPECT_EQ(pressed, std::vector<std::string>{"Tile"});
}

TEST_F(ScrollTest, ADragScrollsAndIsNoTap) {
    Input::Press(150, 150);
    Input::Move(150, 155);  // within the threshold: still a tap
    Input::Move(150, 190);
    Input::Release(150, 190);
    Step();
    EXPECT_TRUE(pressed.empty());
    EXPECT_FLOAT_EQ(Content()->WorldRect().YMax(), 240);  // dragged up by 40 pixels

    // Clamped at the ends: the content's bottom cannot rise above the viewport's bottom.
    Input::Press(150, 110);
    for (int y = 120; y <= 400; y += 20)
        Input::Move(150, float(y));
    Input::Release(150, 400);
    Step(30);
    EXPECT_FLOAT_EQ(Content()->WorldRect().y, 100);
    EXPECT_FLOAT_EQ(scroll->NormalizedPosition().y, 0);

    // A small wobble on a tile is a tap.
    Step(120);
    Input::Press(150, 150);
    Input::Move(153, 146);
    Input::Release(153, 146);
    Step();
    EXPECT_EQ(pressed, std::vector<std::string>{"Low"});
}

TEST_F(ScrollTest, ReleaseGlidesOnAndStops) {
    Input::Press(150, 110);
    Step();
    for (int i = 1; i <= 5; ++i) {
        Input::Move(150, 110 + 8.0f * i);
        Step();
    }
    Input::Release(150, 150);
    Step();
    float atRelease = Content()->WorldRect().y;
    EXPECT_GT(scroll->Velocity().y, 0);
    Step(20);
    float later = Content()->WorldRect().y;
    EXPECT_GT(later, atRelease);  // it kept moving
    Step(600);
    EXPECT_EQ(scroll->Velocity().y, 0);
    EXPECT_LE(Content()->WorldRect().y, 100);  // and never past the end
}

TEST_F(ScrollTest, NormalizedPositionAndClampingOfCodeMoves) {
    EXPECT_FLOAT_EQ(scroll->NormalizedPosition().y, 1);  // at the top
    scroll->SetNormalizedPosition({0, 0.5f});
    EXPECT_FLOAT_EQ(Content()->WorldRect().y, 0);
    EXPECT_FLOAT_EQ(scroll->NormalizedPosition().y, 0.5f);
    // Moved by code beyond the end: back inside on the next frame.
    Content()->rect.anchoredPosition = {0, 5000};
    Step();
    EXPECT_FLOAT_EQ(Content()->WorldRect().y, 100);
    Content()->rect.anchoredPosition = {0, -5000};
    Step();
    EXPECT_FLOAT_EQ(Content()->WorldRect().YMax(), 200);
}

TEST_F(ScrollTest, TheWheelScrollsByNotchesAndStopsAtBothEnds) {
    scroll->scrollSensitivity = 30;
    // Towards the player: the content rises, showing what lies below.
    Input::Wheel(150, 150, 0, -1);
    Step();
    EXPECT_FLOAT_EQ(Content()->WorldRect().YMax(), 230);
    Input::Wheel(150, 150, 0, -2.5f);  // a smooth wheel's fraction
    Step();
    EXPECT_FLOAT_EQ(Content()->WorldRect().YMax(), 305);
    Input::Wheel(150, 150, 0, -50);  // far past the end: the bottom stops at the view's
    Step();
    EXPECT_FLOAT_EQ(Content()->WorldRect().y, 100);
    // A sideways wheel scrolls a view that only scrolls up and down; right is onwards.
    Input::Wheel(150, 150, 2, 0);
    Step();
    EXPECT_FLOAT_EQ(Content()->WorldRect().y, 100);
    Input::Wheel(150, 150, -2, 0);
    Step();
    EXPECT_FLOAT_EQ(Content()->WorldRect().y, 40);
    Input::Wheel(150, 150, 0, 50);  // away, past the top
    Step();
    EXPECT_FLOAT_EQ(Content()->WorldRect().YMax(), 200);
    EXPECT_FLOAT_EQ(scroll->NormalizedPosition().y, 1);

    // Over what does not scroll (the background, beside the view) the wheel does nothing.
    Input::Wheel(50, 150, 0, -3);
    Step();
    EXPECT_FLOAT_EQ(Content()->WorldRect().YMax(), 200);
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(root->clicks.empty());
}

TEST_F(ScrollTest, TheWheelStopsAGlideAndLeavesADragAlone) {
    scroll->scrollSensitivity = 30;
    Input::Press(150, 110);
    Step();
    for (int i = 1; i <= 5; ++i) {
        Input::Move(150, 110 + 8.0f * i);
        Step();
    }
    // While the finger drags, the wheel does not pull the content from under it.
    float dragged = Content()->WorldRect().y;
    Input::Wheel(150, 150, 0, 1);
    Step();
    EXPECT_FLOAT_EQ(Content()->WorldRect().y, dragged);
    Input::Release(150, 150);
    Step();
    ASSERT_GT(scroll->Velocity().y, 0);
    float gliding = Content()->WorldRect().y;
    Input::Wheel(150, 150, 0, 1);  // away: back up by one notch, and the glide is over
    Step();
    EXPECT_EQ(scroll->Velocity().y, 0);
    EXPECT_FLOAT_EQ(Content()->WorldRect().y, gliding - 30);
    Step(30);
    EXPECT_FLOAT_EQ(Content()->WorldRect().y, gliding - 30);
}

TEST_F(PointerTest, ButtonBindingsCallOperationsByName) {
    Node* target = Box(canvas, "Target", {0, 0, 1, 1});
    ClickRecorder* rec = target->Add<ClickRecorder>();
    Button* b = MakeButton(canvas, "Play", {0, 0, 100, 100});
    Binding bind;
    bind.target = target;
    bind.type = &TypeOf<ClickRecorder>();
    bind.operation = "Hit";
    b->onClick = {bind, bind};
    Step();
    Input::Tap(50, 50);
    Step();
    EXPECT_EQ(rec->hits, 2);
    EXPECT_EQ(pressed, std::vector<std::string>{"Play"});
}

}  // namespace
}  // namespace qm
