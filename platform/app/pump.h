#pragma once
// The SDL event pump of the desktop loop: every event goes to the input system (which also
// follows the window's size into Screen); closing the window quits; what happened decides
// whether the next frame must draw.
namespace qm {

struct PumpResult {
    bool input = false;   // the player did something
    bool redraw = false;  // the window needs its picture again (exposed, resized, restored)
};

// Waits up to `timeoutSeconds` for the first event (0: does not wait), then handles every
// queued event.
PumpResult PumpEvents(double timeoutSeconds);

}  // namespace qm
