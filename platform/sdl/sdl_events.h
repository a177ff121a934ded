#pragma once
// SDL's event queue: every event goes to the input translation (sdl_input.h); closing the
// window quits; what happened decides whether the next frame must draw.
#include "platform/app/host.h"

namespace qm::SdlEvents {

// Handles every queued event without waiting.
PumpResult Poll();
// Sleeps until an event is queued or `seconds` have passed; the event stays queued for Poll.
// Whole milliseconds: less than one returns at once.
void Wait(double seconds);
// Whether an event is queued (the system's new events fetched first); nothing is handled.
bool Pending();
// For a window a script drives: keeps it responsive but lets no event steer the game.
// Returns whether the player closed the window.
bool Discard();

}  // namespace qm::SdlEvents
