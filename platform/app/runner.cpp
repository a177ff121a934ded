/*
 * Decides when the next frame runs and how much game time it counts. Tick does the work: poll
 * events, run the frame, then set the countdown of busy frames from what happened; the wait
 * functions read that countdown and the time the last frame began. The desktop loop sleeps between
 * ticks, while the browser callback is called at the display's rate and skips the ticks that are
 * not due.
 */
#include "platform/app/runner.h"

#include <algorithm>
#include <chrono>

#include "platform/app/loop.h"
#include "platform/base/system.h"
#include "platform/scene/frame.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace qm {
namespace Pacing {

double WaitSeconds(int busyFrames, double secondsSinceLast, std::optional<double> nextDeadline) {
    // With 4 ms gone, about 12.7 ms are left; a late frame gives 0.
    if (busyFrames > 0) return std::max(0.0, kFrameSeconds - secondsSinceLast);
    return std::min(nextDeadline.value_or(kIdleWakeSeconds), kIdleWakeSeconds);
}

float FrameDelta(double secondsSinceLast) {
    // The lower bound covers a clock that steps back; 2 s counts as 0.5.
    return static_cast<float>(std::clamp<double>(secondsSinceLast, 0.0, kMaxFrameDelta));
}

bool Moving(const PumpResult& events, bool drew, bool redrawWanted,
            std::optional<double> nextDeadline) {
    return events.input || drew || redrawWanted || (nextDeadline && *nextDeadline <= 0);
}

}  // namespace Pacing

double Runner::SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// `last_` calls `clock_`, so `clock_` must stay declared before it.
Runner::Runner(Host& host, FrameLoop& loop, Clock clock)
    : host_(&host), loop_(&loop), clock_(std::move(clock)), last_(clock_()) {}

double Runner::WaitSeconds() const {
    return Pacing::WaitSeconds(busyFrames_, clock_() - last_, Frame::NextDeadline());
}

bool Runner::Tick() {
    if (done_ || System::QuitRequested()) {
        done_ = true;
        return false;
    }
    const PumpResult events = host_->PollEvents();
    if (events.redraw) loop_->ForceRedraw();
    // Asked again because the events just polled may have requested the quit; the frame is then
    // skipped.
    if (System::QuitRequested()) {
        done_ = true;
        return false;
    }
    const double now = clock_();
    const float delta = Pacing::FrameDelta(now - last_);
    // Taken before the frame runs, so the time the frame itself needs counts in the next delta and
    // shortens the next wait.
    last_ = now;
    const bool drew = loop_->RunFrame(delta);

    const bool moving = Pacing::Moving(events, drew, Frame::NeedsRedraw(), Frame::NextDeadline());
    // Any movement restarts the full countdown; a quiet frame takes one off, down to 0.
    busyFrames_ = moving ? Pacing::kSettleFrames : std::max(0, busyFrames_ - 1);
    return true;
}

bool Runner::TickWhenDue() {
    if (done_) return false;
    const std::optional<double> deadline = Frame::NextDeadline();
    const bool due = busyFrames_ > 0 || host_->EventsPending() || (deadline && *deadline <= 0) ||
                     clock_() - last_ >= Pacing::kIdleWakeSeconds;
    // When no frame is due, the caller still learns of a quit request.
    return due ? Tick() : !System::QuitRequested();
}

void RunDesktop(Runner& runner, Host& host) {
    while (!runner.Done() && !System::QuitRequested()) {
        host.WaitForEvent(runner.WaitSeconds());
        if (!runner.Tick()) break;
    }
}

void BrowserFrame(void* runner) {
    if (static_cast<Runner*>(runner)->TickWhenDue()) return;
#ifdef __EMSCRIPTEN__
    emscripten_cancel_main_loop();
#endif
}

#ifdef __EMSCRIPTEN__
void RunBrowser(Runner& runner) {
    // 0 frames a second: the page's animation frames. The simulated infinite loop ends this
    // call here, as a loop that never returns would.
    emscripten_set_main_loop_arg(BrowserFrame, &runner, 0, true);
}
#endif

}  // namespace qm
