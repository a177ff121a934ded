#pragma once
// SDL started for the game, and the desktop around its window: the events (sdl_events.h), the
// desktop's usable size, the screen saver and text input. The window and its renderer are the
// render back end's.
#include <memory>
#include <string>
#include <utility>

#include "platform/app/host.h"

struct SDL_Window;

namespace qm {

class SdlHost final : public Host {
public:
    // Starts SDL with video and events, or events only (`video` false: headless), and installs
    // the input system's text-input hook. nullptr, with SDL's reason in `error`, when SDL
    // cannot start.
    static std::unique_ptr<SdlHost> Start(bool video, std::string& error);
    ~SdlHost() override;  // removes the hook and stops SDL
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    PumpResult PollEvents() override;
    void WaitForEvent(double seconds) override;
    bool EventsPending() override;

    // The first display without panels and docks, in screen points; {0, 0} when unknown.
    std::pair<int, int> UsableDisplaySize() const;

    // Lets the display dim and sleep or keeps it awake; nothing without a video device.
    // Meant as the system's screen-sleep hook.
    static void AllowScreenSleep(bool allowed);

private:
    SdlHost() = default;
};

// Asks for a new window size in points (the renderer may get more pixels on a high-density
// display).
void ResizeSdlWindow(SDL_Window* window, int width, int height);

}  // namespace qm
