#include "platform/ui/event_system.h"

#include <cmath>
#include <vector>

#include "platform/base/engine.h"
#include "platform/input/input.h"
#include "platform/scene/draw_order.h"
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

namespace qm::EventSystem {
namespace {

using Phase = PointerEvent::Phase;

// What one pointer is doing.
struct Pointer {
    bool pressed = false;
    bool dragging = false;
    Vec2 pressPosition, lastPosition;
    WeakRef<Component> press;  // took the Down
    WeakRef<Component> drag;   // took the PotentialDrag
    WeakRef<Component> hover;  // took the Enter
};

// Two pointers held by one component: a pinch.
struct Pinch {
    WeakRef<Component> holder;
    PinchTracker tracker;
};

struct State {
    Pointer pointers[kMaxPointers];
    std::vector<Pinch> pinches;  // one per component holding pointers
    WeakRef<Node> selected;
    WeakRef<Component> focus;
};

State& S() { return Engine::Current().Get<State>(); }

// The components that take pointer events, from `node` upwards, nearest first.
using Chain = std::vector<WeakRef<Component>>;

Chain ChainFrom(Node* node) {
    Chain chain;
    for (Node* n = node; n; n = n->Parent())
        for (const auto& c : n->Components())
            if (c->Type().takesPointer && c->IsActiveAndEnabled()) chain.emplace_back(c.get());
    return chain;
}

Chain ChainAt(Vec2 point) {
    Graphic* g = Raycast(point);
    return ChainFrom(g ? g->Owner() : nullptr);
}

Component* Live(const WeakRef<Component>& ref) {
    Component* c = ref.Get();
    return c && c->IsActiveAndEnabled() ? c : nullptr;
}

PointerEvent Make(Phase phase, int id, const Pointer& p, Vec2 position, Vec2 delta) {
    PointerEvent e;
    e.phase = phase;
    e.pointer = id;
    e.pressPosition = p.pressPosition;
    e.position = position;
    e.delta = delta;
    return e;
}

// Delivers `e` to one component; whether it accepted.
bool Send(Component* c, PointerEvent e) {
    if (!c) return false;
    c->OnPointer(e);
    return e.Accepted();
}

// Offers `e` along chain[from..to) until accepted; the acceptor, or nullptr.
Component* Offer(const Chain& chain, size_t from, size_t to, const PointerEvent& e) {
    for (size_t i = from; i < to && i < chain.size(); ++i)
        if (Component* c = Live(chain[i]); c && Send(c, e)) return c;
    return nullptr;
}
Component* Offer(const Chain& chain, const PointerEvent& e) {
    return Offer(chain, 0, chain.size(), e);
}

size_t IndexOf(const Chain& chain, const Component* c) {
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i].Get() == c) return i;
    return chain.size();
}

// Follows the pointers `holder` holds; after a move of one of two, the holder gets a Pinch.
void TrackPinch(const WeakRef<Component>& ref, const PointerEvent& e) {
    Component* holder = ref.Get();
    if (!holder) return;
    auto& pinches = S().pinches;
    Pinch* pinch = nullptr;
    for (Pinch& p : pinches)
        if (p.holder.Get() == holder) pinch = &p;
    if (!pinch) {
        if (e.phase != Phase::Down) return;
        pinch = &pinches.emplace_back(Pinch{holder, {}});
    }
    bool moved = pinch->tracker.Feed(e);
    PinchTracker tracker = pinch->tracker;
    std::erase_if(pinches, [](const Pinch& p) { return !p.holder || p.tracker.Count() == 0; });
    if (!moved) return;
    PointerEvent out = e;
    out.phase = Phase::Pinch;
    out.pinchDistance = tracker.Distance();
    out.pinchCentre = tracker.Centre();
    out.pinchScale = tracker.Scale();
    Send(Live(ref), out);
}

void Exit(int id, Pointer& p, Vec2 at) {
    if (Component* h = Live(p.hover)) Send(h, Make(Phase::Exit, id, p, at, {0, 0}));
    p.hover = nullptr;
}

// The pointer is over `chain` now: the component hovered stays hovered while it is on the
// chain and nothing nearer takes the Enter.
void UpdateHover(int id, Pointer& p, const Chain& chain, Vec2 at) {
    PointerEvent enter = Make(Phase::Enter, id, p, at, {0, 0});
    Component* current = Live(p.hover);
    size_t index = current ? IndexOf(chain, current) : chain.size();
    if (!current || index == chain.size()) {
        Exit(id, p, at);
        p.hover = Offer(chain, enter);
        return;
    }
    if (Component* nearer = Offer(chain, 0, index, enter)) {
        Exit(id, p, at);
        p.hover = nearer;
    }
}

// The nearest selectable control at the hit, or nullptr.
Node* SelectableIn(const Chain& chain) {
    for (const auto& ref : chain)
        if (Component* c = Live(ref); c && ComponentAs<Selectable>(c)) return c->Owner();
    return nullptr;
}

void End(int id, Pointer& p, Vec2 at) {
    TrackPinch(p.press, Make(Phase::Cancel, id, p, at, {0, 0}));  // the pinch lets it go
    p.pressed = p.dragging = false;
    p.press = p.drag = nullptr;
    Exit(id, p, at);  // a finger that lifts hovers over nothing
}

void OnPress(int id, Vec2 at) {
    Pointer& p = S().pointers[id];
    WeakRef<Component> hover = p.hover;  // the mouse may have hovered where it presses
    p = Pointer{};
    p.hover = hover;
    p.pressed = true;
    p.pressPosition = p.lastPosition = at;
    Chain chain = ChainAt(at);
    UpdateHover(id, p, chain, at);
    SetSelected(SelectableIn(chain));
    PointerEvent down = Make(Phase::Down, id, p, at, {0, 0});
    p.press = Offer(chain, down);
    TrackPinch(p.press, down);
    p.drag = Offer(chain, Make(Phase::PotentialDrag, id, p, at, {0, 0}));
}

void OnMove(int id, Vec2 at) {
    Pointer& p = S().pointers[id];
    if (!p.pressed) return;
    Vec2 delta = at - p.lastPosition;
    p.lastPosition = at;
    if (!p.dragging && Live(p.drag)) {
        Vec2 d = at - p.pressPosition;
        if (std::hypot(d.x, d.y) > kDragThreshold) {
            p.dragging = true;
            // A drag is no tap: the pressed control lets go, and no click will follow.
            Component* drag = p.drag.Get();
            PointerEvent cancel = Make(Phase::Cancel, id, p, at, delta);
            if (Component* press = Live(p.press); press && press != drag) Send(press, cancel);
            TrackPinch(p.press, cancel);
            p.press = nullptr;
            Exit(id, p, at);
            Send(drag, Make(Phase::BeginDrag, id, p, at, delta));
        }
    }
    if (p.dragging) {
        Send(Live(p.drag), Make(Phase::Drag, id, p, at, delta));
        return;
    }
    PointerEvent move = Make(Phase::Move, id, p, at, delta);
    Send(Live(p.press), move);
    TrackPinch(p.press, move);
    // The pressed control shows pressed only while the finger stays on it.
    UpdateHover(id, p, ChainAt(at), at);
}

void OnRelease(int id, Vec2 at) {
    Pointer& p = S().pointers[id];
    if (!p.pressed) return;
    Vec2 delta = at - p.lastPosition;
    p.lastPosition = at;
    if (p.dragging) {
        Send(Live(p.drag), Make(Phase::EndDrag, id, p, at, delta));
    } else if (Component* press = Live(p.press)) {
        PointerEvent up = Make(Phase::Up, id, p, at, delta);
        Send(press, up);
        TrackPinch(p.press, up);
        Chain released = ChainAt(at);
        size_t index = IndexOf(released, press);
        if (index < released.size())
            Offer(released, index, released.size(), Make(Phase::Click, id, p, at, delta));
    }
    End(id, p, at);
}

// The gesture ends with no click: a drag ends where it is, a pressed control lets go.
void OnCancel(int id) {
    Pointer& p = S().pointers[id];
    if (!p.pressed) return;
    Vec2 at = p.lastPosition;
    if (p.dragging)
        Send(Live(p.drag), Make(Phase::EndDrag, id, p, at, {0, 0}));
    else
        Send(Live(p.press), Make(Phase::Cancel, id, p, at, {0, 0}));
    End(id, p, at);
}

void OnHover(int id, Vec2 at) {
    Pointer& p = S().pointers[id];
    if (p.pressed) return;
    p.lastPosition = at;
    UpdateHover(id, p, ChainAt(at), at);
}

// The wheel goes to what is under the mouse, whatever the pointer holds: a list scrolls under
// a held button as it does under a hovering mouse.
void OnWheel(int id, Vec2 at, Vec2 notches) {
    PointerEvent e = Make(Phase::Scroll, id, S().pointers[id], at, {0, 0});
    e.scrollDelta = notches;
    Offer(ChainAt(at), e);
}

// The middle button likewise goes to what is under the mouse, and is no press of a control.
void OnMiddle(int id, Vec2 at) {
    Offer(ChainAt(at), Make(Phase::MiddleClick, id, S().pointers[id], at, {0, 0}));
}

bool Deliver(Component* c, KeyEvent& e) {
    if (!c) return false;
    c->OnKey(e);
    return e.Accepted();
}

void DispatchKey(const KeyInput& in) {
    KeyEvent e;
    e.kind = in.kind == KeyInput::Kind::Text ? KeyEvent::Kind::Text : KeyEvent::Kind::Key;
    e.key = in.key;
    e.text = in.text;
    Component* focus = Live(S().focus);
    bool taken = Deliver(focus, e);
    // Typing and the editing keys belong to the focus alone; the back key and Return go on
    // to the topmost component that takes them.
    bool broadcast =
        e.kind == KeyEvent::Kind::Key && (e.key == KeyCode::Back || e.key == KeyCode::Return);
    if (!taken && broadcast) {
        // Gathered first: a handler may add nodes and components.
        std::vector<WeakRef<Component>> order;
        VisitReverseDrawOrder([&](Node& node) {
            for (const auto& c : node.Components())
                if (c.get() != focus) order.emplace_back(c.get());
            return true;
        });
        for (const auto& ref : order)
            if (Deliver(Live(ref), e)) {
                taken = true;
                break;
            }
    }
    if (taken && e.kind == KeyEvent::Kind::Key) Input::KeyTaken(e.key);
}

}  // namespace

Graphic* Raycast(Vec2 point) {
    Graphic* hit = nullptr;
    VisitReverseDrawOrder([&](Node& node) {
        for (const auto& c : node.Components()) {
            // What draws is a graphic (its type says so): no component is asked what it is.
            if (!c->Type().draws) continue;
            auto* g = static_cast<Graphic*>(c.get());
            if (!g->raycastTarget || !g->IsActiveAndEnabled()) continue;
            if (!g->Raycast(point)) continue;
            if (!GroupStateOf(&node).blocksRaycasts || !InsideClips(&node, point)) continue;
            hit = g;
            return false;
        }
        return true;
    });
    return hit;
}

void Dispatch() {
    for (const PointerInput& in : Input::TakePointerEvents()) {
        if (in.pointer < 0 || in.pointer >= kMaxPointers) continue;
        switch (in.phase) {
            case PointerPhase::Press: OnPress(in.pointer, in.position); break;
            case PointerPhase::Move: OnMove(in.pointer, in.position); break;
            case PointerPhase::Release: OnRelease(in.pointer, in.position); break;
            case PointerPhase::Hover: OnHover(in.pointer, in.position); break;
            case PointerPhase::Cancel: OnCancel(in.pointer); break;
            case PointerPhase::Wheel: OnWheel(in.pointer, in.position, in.wheel); break;
            case PointerPhase::Middle: OnMiddle(in.pointer, in.position); break;
        }
    }
    for (const KeyInput& in : Input::TakeKeyEvents())
        DispatchKey(in);
}

Node* Selected() { return S().selected.Get(); }

void SetSelected(Node* node) {
    State& s = S();
    Node* old = s.selected.Get();
    if (old == node) return;
    s.selected = node;
    if (old)
        if (auto* sel = old->Get<Selectable>()) sel->OnDeselect();
    if (node)
        if (auto* sel = node->Get<Selectable>()) sel->OnSelect();
}

Component* Focus() { return S().focus.Get(); }
void SetFocus(Component* component) { S().focus = component; }

void Reset() { S() = State{}; }

}  // namespace qm::EventSystem
