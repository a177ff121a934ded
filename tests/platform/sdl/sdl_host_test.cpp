// SDL started for the game: headless it starts without video, its events reach the game, and
// SDL stops with the host.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/base/system.h"
#include "platform/sdl/sdl_window.h"

namespace qm {
namespace {

TEST(SdlHost, HeadlessStartsWithoutVideoAndStopsSdlWithItself) {
    System::ClearQuit();
    std::string error;
    std::unique_ptr<SdlHost> host = SdlHost::Start(false, error);
    ASSERT_TRUE(host) << error;
    EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    // What needs a display does nothing without one.
    EXPECT_EQ(host->UsableDisplaySize(), (std::pair{0, 0}));
    SdlHost::AllowScreenSleep(false);

    EXPECT_FALSE(host->EventsPending());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
    EXPECT_TRUE(host->EventsPending());
    host->PollEvents();
    EXPECT_TRUE(System::QuitRequested());
    EXPECT_FALSE(host->EventsPending());

    host.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    System::ClearQuit();
}

}  // namespace
}  // namespace qm
