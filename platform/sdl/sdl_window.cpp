/*
 * Ties SDL's lifetime to one host object: Start brings SDL up or returns null, and the destructor
 * shuts it down. Event calls pass straight to SdlEvents. The display helpers first ask SDL whether
 * video is running, so a headless host gets {0, 0} or no effect.
 */
#include "platform/sdl/sdl_window.h"

#include <SDL.h>

#include "platform/input/input.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/sdl_input.h"

namespace qm {

std::unique_ptr<SdlHost> SdlHost::Start(bool video, std::string& error) {
    if (SDL_Init(video ? SDL_INIT_VIDEO | SDL_INIT_EVENTS : SDL_INIT_EVENTS) != 0) {
        // Copied before SDL_Quit, which tears down SDL's own error state.
        error = SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    Input::SetTextInputHook(SdlInput::SetTextInput);
    return std::unique_ptr<SdlHost>(new SdlHost());
}

SdlHost::~SdlHost() {
    // Removed first, so no text-input call reaches a stopped SDL.
    Input::SetTextInputHook({});
    SDL_Quit();
}

PumpResult SdlHost::PollEvents() { return SdlEvents::Poll(); }

void SdlHost::WaitForEvent(double seconds) { SdlEvents::Wait(seconds); }

bool SdlHost::EventsPending() { return SdlEvents::Pending(); }

std::pair<int, int> SdlHost::UsableDisplaySize() const {
    SDL_Rect usable{};
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayUsableBounds(0, &usable) != 0) return {0, 0};
    return {usable.w, usable.h};
}

void SdlHost::AllowScreenSleep(bool allowed) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    allowed ? SDL_EnableScreenSaver() : SDL_DisableScreenSaver();
}

void ResizeSdlWindow(SDL_Window* window, int width, int height) {
    if (window) SDL_SetWindowSize(window, width, height);
}

}  // namespace qm
