#pragma once
// One frame of the engine, run by the app (input fed before it, drawing after it):
//   1. time advances by deltaSeconds × Time::Scale();
//   2. a scene replacement that is due takes place (old scene ends, the new scene's Awake
//      hooks run); background scene loads advance a step;
//   3. Start hooks of components that have not started, by execution order;
//   4. Update hooks, by execution order then creation order;
//   5. tasks whose wait is over resume, in start order;
//   6. the layout pass (every rect, top-down, Layout hooks first on each node);
//   7. deferred destroys.
#include <optional>

namespace qm::Frame {
void Run(float deltaSeconds);

// Whether anything that shows changed since the last MarkDrawn: nodes shown, hidden, made or
// destroyed, a rect moved, a scene change, the screen size, or a component's RequestRedraw.
bool NeedsRedraw();
void RequestRedraw();
void MarkDrawn();

// Seconds of real time until a task must run: 0 when one waits for the next frame or polls
// a condition, nullopt when no task waits at all. With a time scale of 0 timed waits never
// end and count as none.
std::optional<double> NextDeadline();
}  // namespace qm::Frame
