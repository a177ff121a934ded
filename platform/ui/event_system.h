#pragma once
// Pointer routing. Each frame, before the Update hooks, Dispatch takes the queued pointer
// input (platform/input/input.h) and delivers it:
//   - a press goes to the topmost tap-receiving graphic under it: reverse drawing order, only
//     active nodes and enabled graphics with raycastTarget, not below a canvas group that
//     lets taps through, and inside every clipping rectangle above it;
//   - from that graphic's node upwards, the nearest handler of each kind takes the event;
//   - a click is delivered when press and release land on the same click handler, with both
//     positions; a press that moves more than kDragThreshold pixels under a drag handler (a
//     scroll view) becomes a drag and is no tap.
// The pressed control becomes the selected one; a press on nothing selectable clears it.
#include "platform/input/pointer.h"
#include "platform/scene/node.h"

namespace qm {
class Graphic;
}

namespace qm::EventSystem {

inline constexpr float kDragThreshold = 10;  // screen pixels

void Dispatch();

// The topmost tap-receiving graphic at `point` (screen pixels), or nullptr.
Graphic* Raycast(Vec2 point);

// The node whose control is selected (a button just pressed, the focused text field).
Node* Selected();
void SetSelected(Node* node);

// Forgets the pointer and the selection (tests; a new scene needs nothing of it).
void Reset();

}  // namespace qm::EventSystem
