// The frame's input fed directly: presses, moves and releases in order, a lost release never
// leaves the pointer stuck, hovering, and the text-input hook. SDL's events becoming these
// calls: tests/platform/sdl/sdl_input_test.cpp.
#include "platform/input/input.h"

#include <gtest/gtest.h>

#include "platform/base/engine.h"
#include "platform/scene/screen.h"

namespace qm {
namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Input::Reset();
        Screen::SetSize(800, 600);
    }
    void TearDown() override { Input::Reset(); }
};

std::vector<PointerPhase> Phases(const std::vector<PointerInput>& in) {
    std::vector<PointerPhase> out;
    for (auto& p : in)
        out.push_back(p.phase);
    return out;
}

TEST_F(InputTest, ReleaseWithoutPressIsIgnoredAndALostReleaseNeverSticks) {
    Input::Release(1, 1);
    Input::Move(2, 2);
    Input::Press(3, 3);
    Input::Press(4, 4);  // the release of the first press never came
    EXPECT_TRUE(Input::PointerHeld());
    Input::Release(5, 5);
    auto events = Input::TakePointerEvents();
    EXPECT_EQ(Phases(events), (std::vector{PointerPhase::Press, PointerPhase::Cancel,
                                           PointerPhase::Press, PointerPhase::Release}));
    EXPECT_EQ(events[2].position, (Vec2{4, 4}));
    EXPECT_FALSE(Input::PointerHeld());
    EXPECT_TRUE(Input::TakePointerEvents().empty());  // taken once
}

TEST_F(InputTest, HoverMovesThePointerOnlyWhileNothingIsHeld) {
    Input::Hover(1, 2);
    EXPECT_EQ(Input::PointerPosition(), (Vec2{1, 2}));
    Input::Press(3, 3);
    Input::Hover(9, 9);  // a held pointer moves with Move, not Hover
    EXPECT_EQ(Input::PointerPosition(), (Vec2{3, 3}));
    Input::Release(3, 3);
    EXPECT_EQ(Phases(Input::TakePointerEvents()),
              (std::vector{PointerPhase::Hover, PointerPhase::Press, PointerPhase::Release}));
}

TEST_F(InputTest, TextInputIsPassedToThePlatformsHook) {
    Input::SetTextInputActive(true);  // no hook: nothing happens
    std::vector<bool> calls;
    Input::SetTextInputHook([&](bool active) { calls.push_back(active); });
    Input::SetTextInputActive(true);
    Input::SetTextInputActive(false);
    Input::SetTextInputHook({});
    Input::SetTextInputActive(true);
    EXPECT_EQ(calls, (std::vector{true, false}));
    // The hook belongs to the engine context: a reset drops it with the rest of the input.
    Input::SetTextInputHook([&](bool active) { calls.push_back(active); });
    Engine::Current().Reset();
    Input::SetTextInputActive(true);
    EXPECT_EQ(calls, (std::vector{true, false}));
}

}  // namespace
}  // namespace qm
