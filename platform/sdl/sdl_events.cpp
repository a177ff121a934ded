/*
 * Turns SDL's event queue into what a frame loop needs: Poll drains it and reports whether input
 * or a redraw is due, Wait and Pending leave events in place, and Discard throws them away.
 */
#include "platform/sdl/sdl_events.h"

#include <SDL.h>

#include "platform/base/prefs.h"
#include "platform/base/system.h"
#include "platform/sdl/sdl_input.h"

namespace qm::SdlEvents {

PumpResult Poll() {
    PumpResult result;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        switch (e.type) {
            case SDL_QUIT: System::Quit(); break;
            case SDL_APP_WILLENTERBACKGROUND:
            case SDL_APP_TERMINATING: Prefs::Flush(); break;
            // The contents of render targets are lost on a reset, so the picture has to be drawn
            // again.
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET: result.redraw = true; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_RESIZED ||
                    e.window.event == SDL_WINDOWEVENT_RESTORED)
                    result.redraw = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION:
            case SDL_MOUSEWHEEL:
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION:
            case SDL_KEYDOWN:
            case SDL_DROPFILE:
            case SDL_TEXTINPUT: result.input = true; break;
            default: break;
        }
        // Runs for every event, including those the switch has already dealt with.
        SdlInput::HandleEvent(e);  // also follows the window's size into Screen
    }
    return result;
}

void Wait(double seconds) {
    // Truncates to whole milliseconds: 0.0166 becomes 16, while 0.0009 becomes 0 and returns
    // without waiting.
    const int ms = static_cast<int>(seconds * 1000.0);
    // A null event leaves the event that ended the wait in the queue.
    if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
}

bool Pending() {
    SDL_PumpEvents();
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
}

bool Discard() {
    SDL_PumpEvents();
    // Has to be read before the flush, which removes the quit event too; the caller learns of it
    // only through the result.
    const bool closed = SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return closed;
}

}  // namespace qm::SdlEvents
