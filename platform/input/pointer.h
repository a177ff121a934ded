#pragma once
// Pointer events as components receive them. A component takes an event by implementing the
// handler interface; the UI's event system (platform/ui/event_system.h) finds the topmost
// tap-receiving graphic under the pointer and hands the event to the nearest node, from the
// graphic's upwards, that has an enabled component with that handler.
//
//   class Game final : public Component, public IPointerClickHandler {
//       void OnPointerClick(const PointerEvent& tap) override;   // tap.pressPosition, tap.position
//   };
#include "platform/base/math.h"

namespace qm {

struct PointerEvent {
    Vec2 pressPosition;  // screen pixels where the press went down
    Vec2 position;       // screen pixels now: the release for a click
    Vec2 delta;          // moved since the previous pointer event (drags)
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEvent& event) = 0;
};

// Goes to the handler that had the press, wherever the release lands.
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEvent& event) = 0;
};

// A completed tap: press and release landed on this same handler and no drag began between.
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEvent& event) = 0;
};

// The pointer came over / left the handler's graphics (a mouse hovering, or a finger pressing).
class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(const PointerEvent& event) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(const PointerEvent& event) = 0;
};

// Drags: a press that moves more than a few pixels (EventSystem::kDragThreshold) with a drag
// handler above the pressed graphic becomes a drag and is no longer a tap.
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(const PointerEvent& event) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(const PointerEvent& event) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEvent& event) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(const PointerEvent& event) = 0;
};

}  // namespace qm
