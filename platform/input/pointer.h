#pragma once
// Pointer and key events as components receive them. A component takes pointer events by
// overriding Component::OnPointer (the registry notes that its type takes them) and key events
// by overriding Component::OnKey. The UI's event system (platform/ui/event_system.h) finds the
// topmost tap-receiving graphic under a pointer and offers each event to the components that
// take pointer events, from the graphic's node upwards, until one accepts it:
//
//   class Picture final : public Component {
//       void OnPointer(PointerEvent& e) override {
//           if (e.phase == PointerEvent::Phase::Down) e.Accept();  // the press is ours...
//           if (e.phase == PointerEvent::Phase::Click) Judge(e.position);  // ...so the click is
//       }
//   };
//
// What each phase means, and who gets it:
//   Down           offered on a press; the component that accepts it holds the press and alone
//                  gets its Move, Up, Cancel and Click.
//   Move           the held pointer moved (and no drag took it over).
//   Up             the held pointer let go, wherever it is.
//   Click          after the Up, when the release is on the holder's node or below it; offered
//                  to the holder first, then on upwards until accepted.
//   Cancel         the press ended with no click (lost, or turned into a drag elsewhere).
//   Enter / Exit   the pointer came over / left the component (a hovering mouse, or a finger
//                  while it presses). Enter is offered until accepted; only the component that
//                  accepted it gets the Exit.
//   PotentialDrag  offered on a press, after the Down; the component that accepts it (a scroll
//                  view, a slider) gets the press as a drag once the pointer moves more than
//                  EventSystem::kDragThreshold pixels: BeginDrag, Drag for each move, EndDrag.
//                  A press that becomes a drag is no tap: its holder gets a Cancel (unless it
//                  is the dragging component itself).
//   Pinch          a component that holds two pointers (it accepted both Downs) gets, after
//                  each Move of either, a Pinch with pinchDistance, pinchCentre and pinchScale.
//   Scroll         the mouse wheel turned over the component (scrollDelta notches); offered
//                  from the graphic under the mouse upwards until accepted, held press or not.
//   MiddleClick    the mouse's middle button went down over the component; offered like Scroll.
// Each pointer is routed on its own, so two fingers can press two buttons, or pinch one
// picture; PinchTracker below is what follows the two.
#include <string_view>

#include "platform/base/math.h"
#include "platform/input/input.h"

namespace qm {

struct PointerEvent {
    enum class Phase {
        Down,
        Move,
        Up,
        Cancel,
        Click,
        Enter,
        Exit,
        PotentialDrag,
        BeginDrag,
        Drag,
        EndDrag,
        Pinch,
        Scroll,
        MiddleClick,
    };
    Phase phase = Phase::Down;
    int pointer = 0;     // 0: the mouse; touches count from 1
    Vec2 pressPosition;  // screen pixels where the press went down
    Vec2 position;       // screen pixels now: the release for a click
    Vec2 delta;          // moved since the pointer's previous event (drags)
    // A Pinch: screen pixels between the two pointers, the point half way between them, and
    // the distance over the distance when the second pointer went down.
    float pinchDistance = 0;
    Vec2 pinchCentre;
    float pinchScale = 1;
    // A Scroll: wheel notches, y above 0 away from the player (up), x above 0 to the right.
    Vec2 scrollDelta;

    // Stops the event here: it goes no further up, and this component takes the role.
    void Accept() { accepted_ = true; }
    bool Accepted() const { return accepted_; }

private:
    bool accepted_ = false;
};

// The back key, Return and typing. Typing and the editing keys go to the component with the
// keyboard focus (EventSystem::SetFocus); the back key and Return go to it first and then to
// the components in reverse drawing order, topmost first, until one accepts: an open panel
// over another takes the back key before the one below it. A key nobody accepts stays
// readable with Input::KeyDown.
struct KeyEvent {
    enum class Kind { Key, Text };
    Kind kind = Kind::Key;
    KeyCode key = KeyCode::Back;  // a Key event
    std::string_view text;        // a Text event: UTF-8

    void Accept() { accepted_ = true; }
    bool Accepted() const { return accepted_; }

private:
    bool accepted_ = false;
};

// Follows two pointers for a pinch: fed the events of the pointers one component holds (the
// event system keeps one per holder to send its Pinch events), it keeps their positions by id.
class PinchTracker {
public:
    // Returns true when the event moved one of the two pinching pointers.
    bool Feed(const PointerEvent& event);
    bool Pinching() const { return count_ == 2; }
    int Count() const { return count_; }  // pointers followed: 0, 1 or 2
    float Distance() const;               // between the two pointers, screen pixels
    Vec2 Centre() const;                  // half way between them
    // Distance now over the distance when the second pointer went down (1 when not pinching).
    float Scale() const;
    void Reset() { count_ = 0; }

private:
    struct Held {
        int pointer;
        Vec2 position;
    };
    Held held_[2] = {};
    int count_ = 0;
    float startDistance_ = 0;
};

}  // namespace qm
