#pragma once
// The game's main loop as a callback. Runner::Tick runs one frame (the events queued since the
// last one, then FrameLoop::RunFrame) and returns; it never waits. Whoever owns the call stack
// calls it again:
//   - the desktop (RunDesktop) sleeps in the host between frames, until the next event or the
//     next deadline, so an idle game costs next to nothing;
//   - a browser hands BrowserFrame and the runner to emscripten_set_main_loop_arg, and the
//     page's animation frames drive it.
//
// The pacing rules: while anything moves (input, a changing picture, a task due every frame)
// frames come at the display's rate; kSettleFrames quiet frames later the loop falls idle and
// wakes only for an event, a task's deadline, or every kIdleWakeSeconds at the latest.
#include <functional>
#include <optional>

#include "platform/app/host.h"

namespace qm {

class FrameLoop;

namespace Pacing {

inline constexpr int kSettleFrames = 30;
inline constexpr double kFrameSeconds = 1.0 / 60.0;
// When idle, the loop still wakes this often: Update hooks may read the clocks (a refill bar,
// a countdown label) without any task deadline to wake the loop for them.
inline constexpr double kIdleWakeSeconds = 0.25;
// A frame after a long stall (a dragged window, a suspended machine) counts at most this much
// game time, so nothing leaps ahead.
inline constexpr float kMaxFrameDelta = 0.5f;

// How long the loop may sleep before the next frame: while busy, what is left of the frame
// since the last one began; when idle, until the next task deadline (`nextDeadline`, seconds
// from now; nullopt when no task waits), but never longer than kIdleWakeSeconds. 0 or less:
// no sleep.
double WaitSeconds(int busyFrames, double secondsSinceLast, std::optional<double> nextDeadline);
// The game time a frame counts, `secondsSinceLast` the real time since the last frame began.
float FrameDelta(double secondsSinceLast);
// Whether a frame kept the loop busy: input came, it drew, something asked for a redraw, or a
// task is due now.
bool Moving(const PumpResult& events, bool drew, bool redrawWanted,
            std::optional<double> nextDeadline);

}  // namespace Pacing

class Runner {
public:
    // A steady clock in seconds; the real one unless a test brings its own.
    using Clock = std::function<double()>;
    static double SteadySeconds();

    Runner(Host& host, FrameLoop& loop, Clock clock = SteadySeconds);

    // One frame: handles the queued events and, unless they ask the game to quit, runs the
    // frame. Never waits. Returns false once the game is to stop (then it does nothing more).
    bool Tick();
    // For a caller that cannot sleep between frames (a browser's animation frames come at the
    // display's rate, busy or idle): Tick while busy; when idle, only once an event is queued
    // or the idle wait is over, so an idle game still runs a few frames a second, not sixty.
    // Returns false once the game is to stop.
    bool TickWhenDue();
    // How long the caller may sleep (waiting for events) before the next Tick.
    double WaitSeconds() const;
    bool Done() const { return done_; }
    // Quiet frames left before the loop falls idle (0: idle).
    int BusyFrames() const { return busyFrames_; }

private:
    Host* host_;
    FrameLoop* loop_;
    Clock clock_;
    double last_;  // when the last frame began
    int busyFrames_ = Pacing::kSettleFrames;
    bool done_ = false;
};

// The desktop runner: Tick after Tick, sleeping in the host in between, until the game quits.
void RunDesktop(Runner& runner, Host& host);

// The browser runner's callback for emscripten_set_main_loop_arg, with the Runner as its
// argument: TickWhenDue once per animation frame; once the game stops, the browser's loop is
// cancelled.
void BrowserFrame(void* runner);

#ifdef __EMSCRIPTEN__
// The browser runner: hands BrowserFrame to the page's animation frames. It does not return:
// the browser unwinds the caller's stack without running destructors and keeps it in place, so
// the runner and what it drives, even when they live on that stack, outlive the page's loop.
void RunBrowser(Runner& runner);
#endif

}  // namespace qm
