#include "platform/ui/event_system.h"

#include <cmath>

#include "platform/base/engine.h"
#include "platform/input/input.h"
#include "platform/scene/draw_order.h"
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

namespace qm::EventSystem {
namespace {

struct State {
    bool pressed = false;
    Vec2 pressPosition, lastPosition;
    WeakRef<Component> down, click, drag, hover;
    bool dragging = false;
    WeakRef<Node> selected;
};

State& S() { return Engine::Current().Get<State>(); }

// The nearest enabled component, from `node` upwards, that handles events of kind I.
template <class I>
Component* FindHandler(Node* node) {
    for (Node* n = node; n; n = n->Parent())
        for (const auto& c : n->Components())
            if (dynamic_cast<I*>(c.get()) && c->IsActiveAndEnabled()) return c.get();
    return nullptr;
}

template <class I>
I* As(const WeakRef<Component>& ref) {
    Component* c = ref.Get();
    return c && c->IsActiveAndEnabled() ? dynamic_cast<I*>(c) : nullptr;
}

Node* HitNode(Vec2 point) {
    Graphic* g = Raycast(point);
    return g ? g->Owner() : nullptr;
}

void SetHover(Component* next, const PointerEvent& e) {
    State& s = S();
    if (s.hover.Get() == next) return;
    if (auto* old = As<IPointerExitHandler>(s.hover)) old->OnPointerExit(e);
    s.hover = next;
    if (auto* now = As<IPointerEnterHandler>(s.hover)) now->OnPointerEnter(e);
}

void OnPress(Vec2 p) {
    State& s = S();
    s.pressed = true;
    s.dragging = false;
    s.pressPosition = s.lastPosition = p;
    PointerEvent e{p, p, {0, 0}};
    Node* hit = HitNode(p);
    SetHover(FindHandler<IPointerEnterHandler>(hit), e);
    s.down = FindHandler<IPointerDownHandler>(hit);
    s.click = FindHandler<IPointerClickHandler>(hit);
    s.drag = FindHandler<IDragHandler>(hit);
    Component* selectable = FindHandler<Selectable>(hit);
    SetSelected(selectable ? selectable->Owner() : nullptr);
    if (auto* d = As<IPointerDownHandler>(s.down)) d->OnPointerDown(e);
    if (auto* d = As<IInitializePotentialDragHandler>(s.drag)) d->OnInitializePotentialDrag(e);
}

void OnMove(Vec2 p) {
    State& s = S();
    if (!s.pressed) return;
    PointerEvent e{s.pressPosition, p, p - s.lastPosition};
    s.lastPosition = p;
    if (!s.dragging && s.drag) {
        Vec2 d = p - s.pressPosition;
        if (std::hypot(d.x, d.y) > kDragThreshold) {
            s.dragging = true;
            // A drag is no tap: the pressed control lets go, and no click will follow.
            if (auto* up = As<IPointerUpHandler>(s.down)) up->OnPointerUp(e);
            s.down = nullptr;
            s.click = nullptr;
            SetHover(nullptr, e);
            if (auto* b = As<IBeginDragHandler>(s.drag)) b->OnBeginDrag(e);
        }
    }
    if (s.dragging) {
        if (auto* d = As<IDragHandler>(s.drag)) d->OnDrag(e);
    } else {
        // The pressed control shows pressed only while the finger stays on it.
        Node* hit = HitNode(p);
        Component* over = FindHandler<IPointerEnterHandler>(hit);
        SetHover(over, e);
    }
}

void OnRelease(Vec2 p) {
    State& s = S();
    if (!s.pressed) return;
    PointerEvent e{s.pressPosition, p, p - s.lastPosition};
    s.pressed = false;
    s.lastPosition = p;
    if (s.dragging) {
        if (auto* end = As<IEndDragHandler>(s.drag)) end->OnEndDrag(e);
    } else {
        if (auto* up = As<IPointerUpHandler>(s.down)) up->OnPointerUp(e);
        Component* releasedOn = FindHandler<IPointerClickHandler>(HitNode(p));
        if (releasedOn && releasedOn == s.click.Get())
            if (auto* c = As<IPointerClickHandler>(s.click)) c->OnPointerClick(e);
    }
    s.down = s.click = s.drag = nullptr;
    s.dragging = false;
    SetHover(nullptr, e);  // a finger that lifts hovers over nothing
}

// The gesture ends with no click: a drag ends where it is, a pressed control lets go.
void OnCancel() {
    State& s = S();
    if (!s.pressed) return;
    Vec2 p = s.lastPosition;
    PointerEvent e{s.pressPosition, p, {0, 0}};
    s.pressed = false;
    if (s.dragging) {
        if (auto* end = As<IEndDragHandler>(s.drag)) end->OnEndDrag(e);
    } else if (auto* up = As<IPointerUpHandler>(s.down)) {
        up->OnPointerUp(e);
    }
    s.down = s.click = s.drag = nullptr;
    s.dragging = false;
    SetHover(nullptr, e);
}

void OnHover(Vec2 p) {
    if (S().pressed) return;
    PointerEvent e{p, p, p - S().lastPosition};
    S().lastPosition = p;
    SetHover(FindHandler<IPointerEnterHandler>(HitNode(p)), e);
}

}  // namespace

Graphic* Raycast(Vec2 point) {
    Graphic* hit = nullptr;
    VisitReverseDrawOrder([&](Node& node) {
        for (const auto& c : node.Components()) {
            auto* g = dynamic_cast<Graphic*>(c.get());
            if (!g || !g->raycastTarget || !g->IsActiveAndEnabled()) continue;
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
        switch (in.phase) {
            case PointerPhase::Press: OnPress(in.position); break;
            case PointerPhase::Move: OnMove(in.position); break;
            case PointerPhase::Release: OnRelease(in.position); break;
            case PointerPhase::Hover: OnHover(in.position); break;
            case PointerPhase::Cancel: OnCancel(); break;
        }
    }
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

void Reset() { S() = State{}; }

}  // namespace qm::EventSystem
