// SDL events become the frame's input: pointer positions from the lower left, the back key,
// Return, typing, and screen sizes.
#include "platform/sdl/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/input/input.h"
#include "platform/scene/screen.h"

namespace qm {
namespace {

// Feeds hand-built SDL events to SdlInput::HandleEvent and checks what Input then reports: pointer
// events, held state, key presses and text edits. The events go straight to the handler and not
// through SDL's queue, so the order of the calls is the whole scenario. Input is static state
// shared by the tests, so the fixture resets it before and after each one, and it sets the screen
// to 800 by 600, from which the expected positions are worked out. Pointer events stay until
// TakePointerEvents empties the list, while key presses and text edits last until Input::EndFrame.
class SdlInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Input::Reset();
        Screen::SetSize(800, 600);
    }
    void TearDown() override { Input::Reset(); }

    // x and y are window pixels counted from the top left, as SDL reports them. SDL_Event is a
    // union, so the type decides whether the motion or the button member is filled. Button events
    // carry the left button unless the caller overwrites it.
    static SDL_Event Mouse(uint32_t type, int x, int y, uint32_t which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x, e.motion.y = y, e.motion.which = which;
        } else {
            e.button.x = x, e.button.y = y, e.button.which = which;
            e.button.button = SDL_BUTTON_LEFT;
        }
        return e;
    }
    // fx and fy are fractions of the window, not pixels: 0.5 across a width of 800 is column 400.
    static SDL_Event Finger(uint32_t type, float fx, float fy, SDL_FingerID id = 1) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.x = fx, e.tfinger.y = fy, e.tfinger.fingerId = id;
        return e;
    }
    static SDL_Event KeyEvent(SDL_Keycode sym, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat;
        return e;
    }
};

// Keeps the order, so comparing the result checks both the sequence and the number of events.
std::vector<PointerPhase> Phases(const std::vector<PointerInput>& in) {
    std::vector<PointerPhase> out;
    for (auto& p : in)
        out.push_back(p.phase);
    return out;
}

TEST_F(SdlInputTest, MouseAndTouchPositionsCountFromTheLowerLeft) {
    // Row y becomes 599 - y on a 600-row screen, so row 0 gives 599 and row 599 gives 0.
    SdlInput::HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 0));
    SdlInput::HandleEvent(Mouse(SDL_MOUSEMOTION, 30, 599));
    SdlInput::HandleEvent(Mouse(SDL_MOUSEBUTTONUP, 30, 599));
    auto events = Input::TakePointerEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(Phases(events),
              (std::vector{PointerPhase::Press, PointerPhase::Move, PointerPhase::Release}));
    EXPECT_EQ(events[0].position, (Vec2{10, 599}));   // the top row
    EXPECT_EQ(events[2].position, (Vec2{30, 0}));     // the bottom row
    EXPECT_TRUE(Input::TakePointerEvents().empty());  // taken once

    // 0.5 * 800 is 400; 0.25 * 600 is row 150 from the top, which is 599 - 150 = 449 from the
    // bottom. The release at 0.5 is row 300, hence 299.
    SdlInput::HandleEvent(Finger(SDL_FINGERDOWN, 0.5f, 0.25f));
    // A second finger is a pointer of its own and leaves the first one's events alone.
    SdlInput::HandleEvent(Finger(SDL_FINGERDOWN, 0.1f, 0.1f, 2));
    SdlInput::HandleEvent(Finger(SDL_FINGERUP, 0.1f, 0.1f, 2));
    SdlInput::HandleEvent(Finger(SDL_FINGERUP, 0.5f, 0.5f));
    events = Input::TakePointerEvents();
    ASSERT_FALSE(events.empty());
    std::vector<PointerInput> first, second;
    // Splits by the id of the first event, which is the first finger's press, so the test depends
    // on no particular pointer ids.
    for (const PointerInput& e : events)
        (e.pointer == events[0].pointer ? first : second).push_back(e);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].position, (Vec2{400, 449}));
    EXPECT_EQ(first[1].position, (Vec2{400, 299}));
    ASSERT_EQ(Phases(second), (std::vector{PointerPhase::Press, PointerPhase::Release}));
    EXPECT_NE(second[0].pointer, first[0].pointer);
}

TEST_F(SdlInputTest, TouchesCopiedAsMouseEventsAreNotCountedTwice) {
    SdlInput::HandleEvent(Finger(SDL_FINGERDOWN, 0.5f, 0.5f));
    // SDL marks the mouse events it makes from touches with SDL_TOUCH_MOUSEID. The copied motion
    // has no finger motion beside it, so a Move among the phases would show that a copy got
    // through.
    SdlInput::HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 400, 300, SDL_TOUCH_MOUSEID));
    SdlInput::HandleEvent(Mouse(SDL_MOUSEMOTION, 410, 300, SDL_TOUCH_MOUSEID));
    SdlInput::HandleEvent(Mouse(SDL_MOUSEBUTTONUP, 410, 300, SDL_TOUCH_MOUSEID));
    SdlInput::HandleEvent(Finger(SDL_FINGERUP, 0.5f, 0.5f));
    EXPECT_EQ(Phases(Input::TakePointerEvents()),
              (std::vector{PointerPhase::Press, PointerPhase::Release}));
}

TEST_F(SdlInputTest, TheWheelTurnsInNotchesWhereTheMouseIs) {
    // The whole-number fields drop the fraction, -1.5 becoming -1, while the precise fields keep
    // it.
    auto wheel = [](float x, float y, int mouseX, int mouseY, uint32_t direction,
                    uint32_t which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.which = which;
        e.wheel.direction = direction;
        e.wheel.x = int(x), e.wheel.y = int(y);
        e.wheel.preciseX = x, e.wheel.preciseY = y;
        e.wheel.mouseX = mouseX, e.wheel.mouseY = mouseY;
        return e;
    };
    SdlInput::HandleEvent(wheel(0, 1, 10, 0, SDL_MOUSEWHEEL_NORMAL));
    // "Natural scrolling" reports the turn the other way round: away is still up.
    SdlInput::HandleEvent(wheel(0, -1.5f, 30, 599, SDL_MOUSEWHEEL_FLIPPED));
    SdlInput::HandleEvent(wheel(-2, 0, 30, 599, SDL_MOUSEWHEEL_NORMAL));
    SdlInput::HandleEvent(wheel(0, 1, 30, 599, SDL_MOUSEWHEEL_NORMAL, SDL_TOUCH_MOUSEID));
    auto events = Input::TakePointerEvents();
    ASSERT_EQ(events.size(), 3u);  // a touch's copy is no wheel
    EXPECT_EQ(Phases(events), (std::vector(3, PointerPhase::Wheel)));
    EXPECT_EQ(events[0].position, (Vec2{10, 599}));
    EXPECT_EQ(events[0].wheel, (Vec2{0, 1}));
    EXPECT_EQ(events[1].position, (Vec2{30, 0}));
    // The flipped direction negates -1.5 to 1.5. Reading the whole-number field would have given
    // 1.
    EXPECT_EQ(events[1].wheel, (Vec2{0, 1.5f}));
    EXPECT_EQ(events[2].wheel, (Vec2{-2, 0}));
}

TEST_F(SdlInputTest, TheMiddleButtonIsNoPressOnlyAMiddleClickWhereItWentDown) {
    SDL_Event down = Mouse(SDL_MOUSEBUTTONDOWN, 10, 0);
    down.button.button = SDL_BUTTON_MIDDLE;
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    SDL_Event right = down;
    right.button.button = SDL_BUTTON_RIGHT;
    SDL_Event touch = down;
    touch.button.which = SDL_TOUCH_MOUSEID;
    // Only the first of the four yields an event: the middle button's release, the right button
    // and the touch's copy add nothing.
    for (const SDL_Event& e : {down, up, right, touch})
        SdlInput::HandleEvent(e);
    auto events = Input::TakePointerEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, PointerPhase::Middle);
    EXPECT_EQ(events[0].position, (Vec2{10, 599}));
    EXPECT_FALSE(Input::PointerHeld(0));
}

TEST_F(SdlInputTest, LosingTheFocusEndsAHeldGesture) {
    // The window losing the focus ends a held gesture without a release.
    SdlInput::HandleEvent(Finger(SDL_FINGERDOWN, 0.5f, 0.5f));
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SdlInput::HandleEvent(lost);
    SdlInput::HandleEvent(Finger(SDL_FINGERUP, 0.5f, 0.5f));  // too late: ignored
    // Cancel stands where the release would be, and the finger lifted afterwards adds no third
    // event.
    EXPECT_EQ(Phases(Input::TakePointerEvents()),
              (std::vector{PointerPhase::Press, PointerPhase::Cancel}));
    EXPECT_FALSE(Input::PointerHeld());
}

TEST_F(SdlInputTest, AMouseHoversUntilPressedAndAFingerKeepsThePointerItClaimed) {
    // Motion with no button held is reported as Hover and already moves PointerPosition.
    SdlInput::HandleEvent(Mouse(SDL_MOUSEMOTION, 10, 0));
    EXPECT_EQ(Input::PointerPosition(), (Vec2{10, 599}));
    SdlInput::HandleEvent(Finger(SDL_FINGERDOWN, 0.5f, 0.5f));
    SdlInput::HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10));  // a finger has the pointer
    SdlInput::HandleEvent(Finger(SDL_FINGERMOTION, 0.25f, 0.5f));
    SdlInput::HandleEvent(Finger(SDL_FINGERUP, 0.25f, 0.5f));
    SdlInput::HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10));  // now the mouse may press
    auto events = Input::TakePointerEvents();
    // Six SDL events give five phases, because the mouse press made while the finger was down is
    // dropped.
    EXPECT_EQ(Phases(events),
              (std::vector{PointerPhase::Hover, PointerPhase::Press, PointerPhase::Move,
                           PointerPhase::Release, PointerPhase::Press}));
    // 0.25 * 800 is 200, and row 300 from the top is 299 from the bottom.
    EXPECT_EQ(events[2].position, (Vec2{200, 299}));

    // A gesture the input system ended itself frees the finger's claim: its late release is
    // not taken for the mouse's.
    Input::Reset();
    SdlInput::HandleEvent(Finger(SDL_FINGERDOWN, 0.5f, 0.5f));
    Input::Cancel();
    // The cancelled finger is still down, yet the mouse can press. The finger's release that
    // follows must not end this new press, so the pointer is still held at the end.
    SdlInput::HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10));
    SdlInput::HandleEvent(Finger(SDL_FINGERUP, 0.5f, 0.5f));
    EXPECT_TRUE(Input::PointerHeld());
    EXPECT_EQ(Phases(Input::TakePointerEvents()),
              (std::vector{PointerPhase::Press, PointerPhase::Cancel, PointerPhase::Press}));
}

TEST_F(SdlInputTest, WindowRowsCountFromTheBottomRow) {
    // The height is passed in, and a row becomes height - 1 - y: 600 - 1 - 0 = 599. A fractional x
    // is kept as it is.
    EXPECT_EQ(SdlInput::ScreenPoint(0, 0, 600), (Vec2{0, 599}));
    EXPECT_EQ(SdlInput::ScreenPoint(7.5f, 599, 600), (Vec2{7.5f, 0}));
}

TEST_F(SdlInputTest, KeysAreDownForOneFrame) {
    struct Case {
        SDL_Keycode sym;
        KeyCode key;
    };
    // Two SDL keys share each KeyCode, so the EndFrame in the loop also keeps one case's press
    // from satisfying the next.
    for (Case c : {Case{SDLK_ESCAPE, KeyCode::Back},
                   {SDLK_AC_BACK, KeyCode::Back},
                   {SDLK_RETURN, KeyCode::Return},
                   {SDLK_KP_ENTER, KeyCode::Return}}) {
        SdlInput::HandleEvent(KeyEvent(c.sym));
        EXPECT_TRUE(Input::KeyDown(c.key)) << c.sym;
        Input::EndFrame();
        EXPECT_FALSE(Input::KeyDown(c.key)) << c.sym;
        // A key held down repeats, but the back key and Return count once.
        SdlInput::HandleEvent(KeyEvent(c.sym, true));
        EXPECT_FALSE(Input::KeyDown(c.key)) << c.sym;
    }
    SdlInput::HandleEvent(KeyEvent(SDLK_a));
    EXPECT_FALSE(Input::BackPressed());
    // Sets the key directly, with no SDL event, and BackPressed sees it just the same.
    Input::Key(KeyCode::Back);
    EXPECT_TRUE(Input::BackPressed());
}

TEST_F(SdlInputTest, TypingAndEditingKeysKeepTheirOrder) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "ab");
    SdlInput::HandleEvent(text);
    SdlInput::HandleEvent(KeyEvent(SDLK_BACKSPACE));
    // Unlike the back key and Return, a repeated backspace counts as another edit.
    SdlInput::HandleEvent(KeyEvent(SDLK_BACKSPACE, true));  // held: repeats
    Input::Type("c");
    SdlInput::HandleEvent(KeyEvent(SDLK_RETURN));
    using K = TextEdit::Kind;
    std::vector<K> kinds;
    for (auto& e : Input::TextEdits())
        kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector{K::Insert, K::Backspace, K::Backspace, K::Insert, K::Return}));
    // Joins only the inserted text, "ab" and "c". Backspaces are not applied here; applying both
    // would leave just "c".
    EXPECT_EQ(Input::TypedText(), "abc");
    Input::EndFrame();
    EXPECT_TRUE(Input::TextEdits().empty());
    EXPECT_EQ(Input::TypedText(), "");
}

}  // namespace
}  // namespace qm
