/*
 * Empties SDL's event queue in one call and sums up what came as two flags for the frame loop.
 * Only the first event may be waited for; the rest are polled until none is left. Each event first
 * gets its own reaction here (quit, save, flag) and is then passed on to the input system.
 */
#include "platform/app/pump.h"

#include <SDL.h>

#include "platform/base/prefs.h"
#include "platform/base/system.h"
#include "platform/input/input.h"

namespace qm {

PumpResult PumpEvents(double timeoutSeconds) {
    PumpResult result;
    SDL_Event e;
    int timeoutMs = static_cast<int>(timeoutSeconds * 1000.0);
    // The cast drops fractions, so a wait of 0.0005 s becomes 0 ms and only polls, as a negative
    // one does.
    bool have = timeoutMs > 0 ? SDL_WaitEventTimeout(&e, timeoutMs) != 0 : SDL_PollEvent(&e) != 0;
    while (have) {
        switch (e.type) {
            case SDL_QUIT: System::Quit(); break;
            case SDL_APP_WILLENTERBACKGROUND:
            // The system may stop the process soon after these events, so preferences cannot wait
            // for a later frame.
            case SDL_APP_TERMINATING: Prefs::Flush(); break;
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
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION:
            case SDL_KEYDOWN:
            case SDL_TEXTINPUT: result.input = true; break;
            default: break;
        }
        Input::HandleSdlEvent(e);  // also follows the window's size into Screen
        have = SDL_PollEvent(&e) != 0;
    }
    return result;
}

}  // namespace qm
