/*
 * Runs a frame as a fixed series of detail steps, with layout after updates and tasks so that it
 * sees what they moved, and exposes the world's redraw flag.
 */
#include "platform/scene/frame.h"

#include "platform/scene/scene_internal.h"

namespace qm::Frame {

void Run(float deltaSeconds) {
    detail::AdvanceTime(deltaSeconds);
    detail::SceneStep();
    detail::RunStarts();
    detail::RunUpdates();
    detail::RunTasks();
    detail::LayoutPass();
    detail::ProcessDestroys();
}

bool NeedsRedraw() { return detail::TheWorld().redraw; }
void RequestRedraw() { detail::TheWorld().redraw = true; }
void MarkDrawn() { detail::TheWorld().redraw = false; }

std::optional<double> NextDeadline() { return detail::NextTaskDeadline(); }

}  // namespace qm::Frame
