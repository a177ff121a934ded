#pragma once
// SDL's input events become the engine's input (platform/input/input.h): mouse, wheel and touch in
// screen pixels from the lower-left corner, the back key, Return and the editing keys, typed
// text. Window size changes reach Screen, and a window losing the focus ends a held gesture.
#include <SDL.h>

#include "platform/base/math.h"

namespace qm::SdlInput {

// One call per SDL event; events that are not input are ignored.
void HandleEvent(const SDL_Event& event);

// SDL window coordinates (pixels from the upper-left corner) to screen pixels from the
// lower-left corner, for a screen `height` pixels tall.
Vec2 ScreenPoint(float x, float y, int height);

// Starts or stops SDL's text input (the on-screen keyboard where there is one); nothing
// without a video device. Installed as the input system's text-input hook.
void SetTextInput(bool active);

}  // namespace qm::SdlInput
