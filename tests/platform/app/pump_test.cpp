// The event pump: closing quits, keys and pointers count as input and reach the input system,
// exposure asks for a redraw.
#include "platform/app/pump.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/base/system.h"
#include "platform/input/input.h"

namespace qm {
namespace {

class PumpTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Input::Reset();
        System::ClearQuit();
    }
    void TearDown() override {
        Input::Reset();
        System::ClearQuit();
        SDL_Quit();
    }
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
};

TEST_F(PumpTest, QuitKeysAndExposure) {
    EXPECT_FALSE(PumpEvents(0).input);  // nothing queued: returns at once

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    Push(key);
    PumpResult r = PumpEvents(0);
    EXPECT_TRUE(r.input);
    EXPECT_FALSE(r.redraw);
    EXPECT_TRUE(Input::BackPressed());
    EXPECT_FALSE(System::QuitRequested());

    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    Push(exposed);
    r = PumpEvents(0);
    EXPECT_TRUE(r.redraw);
    EXPECT_FALSE(r.input);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    PumpEvents(1.0);  // an event is waiting: no wait
    EXPECT_TRUE(System::QuitRequested());
}

}  // namespace
}  // namespace qm
