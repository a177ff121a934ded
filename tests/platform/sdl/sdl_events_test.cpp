// SDL's event queue: closing quits, keys and pointers count as input and reach the input
// system, exposure asks for a redraw; waiting leaves the event queued; a script's window lets
// nothing through but a close.
#include "platform/sdl/sdl_events.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/base/system.h"
#include "platform/input/input.h"

namespace qm {
namespace {

class SdlEventsTest : public testing::Test {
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
    static SDL_Event OfType(uint32_t type) {
        SDL_Event e{};
        e.type = type;
        return e;
    }
};

TEST_F(SdlEventsTest, QuitKeysAndExposure) {
    EXPECT_FALSE(SdlEvents::Poll().input);  // nothing queued: returns at once

    SDL_Event key = OfType(SDL_KEYDOWN);
    key.key.keysym.sym = SDLK_ESCAPE;
    Push(key);
    PumpResult r = SdlEvents::Poll();
    EXPECT_TRUE(r.input);
    EXPECT_FALSE(r.redraw);
    EXPECT_TRUE(Input::BackPressed());
    EXPECT_FALSE(System::QuitRequested());

    SDL_Event exposed = OfType(SDL_WINDOWEVENT);
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    Push(exposed);
    r = SdlEvents::Poll();
    EXPECT_TRUE(r.redraw);
    EXPECT_FALSE(r.input);

    EXPECT_FALSE(SdlEvents::Pending());
    Push(OfType(SDL_QUIT));
    SdlEvents::Wait(1.0);  // an event is waiting: no wait, and it stays queued
    EXPECT_TRUE(SdlEvents::Pending());
    EXPECT_FALSE(System::QuitRequested());
    SdlEvents::Poll();
    EXPECT_TRUE(System::QuitRequested());
}

TEST_F(SdlEventsTest, WaitingEndsAtTheTimeoutWithNothingQueued) {
    const uint64_t before = SDL_GetTicks64();
    SdlEvents::Wait(0.03);
    EXPECT_GE(SDL_GetTicks64() - before, 25u);
    SdlEvents::Wait(0.0005);  // under a millisecond: no wait at all
    EXPECT_FALSE(SdlEvents::Poll().input);
}

TEST_F(SdlEventsTest, AScriptsWindowLetsOnlyTheCloseThrough) {
    SDL_Event key = OfType(SDL_KEYDOWN);
    key.key.keysym.sym = SDLK_ESCAPE;
    Push(key);
    EXPECT_FALSE(SdlEvents::Discard());
    EXPECT_FALSE(Input::BackPressed());
    EXPECT_FALSE(SdlEvents::Poll().input);  // gone from the queue

    Push(OfType(SDL_QUIT));
    EXPECT_TRUE(SdlEvents::Discard());
    EXPECT_FALSE(System::QuitRequested());  // the driver decides what a close means
}

}  // namespace
}  // namespace qm
