#pragma once
// Input routing. Each frame, before the Update hooks, Dispatch takes the queued pointer and
// key input (platform/input/input.h) and delivers it as events (platform/input/pointer.h):
//   - a press goes to the topmost tap-receiving graphic under it: reverse drawing order, only
//     active nodes and enabled graphics with raycastTarget, not below a canvas group that
//     lets taps through, and inside every clipping rectangle above it;
//   - from that graphic's node upwards, each event is offered to the enabled components that
//     take pointer events until one accepts it (the nearest first, a node's components in
//     order);
//   - a click is delivered when the release lands on the node of the component that took the
//     press (or below it), with both positions; a press that moves more than kDragThreshold
//     pixels under a component that took its potential drag (a scroll view) becomes a drag
//     and is no tap;
//   - every pointer is routed on its own, so two fingers can press two buttons or pinch one
//     picture;
//   - a turn of the mouse wheel is offered as a Scroll from the graphic under the mouse
//     upwards (a scroll view takes it; over anything else it does nothing), and a press of
//     the middle button likewise as a MiddleClick.
// The pressed control becomes the selected one; a press on nothing selectable clears it.
// Keys and typing go to the keyboard focus, then (the back key and Return) topmost first.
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

// The component that gets typing and the editing keys first (a text field being edited).
Component* Focus();
void SetFocus(Component* component);

// Forgets the pointers, the selection and the focus (tests; a new scene needs none of it).
void Reset();

}  // namespace qm::EventSystem
