#pragma once
// What the application shell needs from the system it runs on, beside drawing: the window's
// events. The desktop's is SDL's (platform/sdl/sdl_window.h); a browser's would hand the
// page's events over the same way; tests bring their own.
namespace qm {

// What the events handled before a frame were.
struct PumpResult {
    bool input = false;   // the player did something
    bool redraw = false;  // the window needs its picture again (exposed, resized, restored)
};

class Host {
public:
    virtual ~Host() = default;

    // Handles every queued event at once, never waiting: input goes to the input system (which
    // also follows the window's size into Screen), closing the window asks the game to quit.
    virtual PumpResult PollEvents() = 0;
    // Sleeps until an event is queued or `seconds` have passed (leaving the event queued). Only
    // a desktop runner calls it; 0 or less returns at once.
    virtual void WaitForEvent(double seconds) = 0;
    // Whether an event is queued, without handling it (for a runner that cannot sleep).
    virtual bool EventsPending() = 0;
};

}  // namespace qm
