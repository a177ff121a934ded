#include "layout/screen_modal.h"

#include <cmath>
#include <string_view>

#include "platform/scene/node.h"
#include "platform/scene/screen.h"

namespace qm {

namespace {

Vec2 ScreenSize() { return {float(Screen::Width()), float(Screen::Height())}; }

// The children of a holder object that are present, in the given order.
std::vector<WeakRef<Node>> Gather(std::string_view holder,
                                  std::initializer_list<std::string_view> names) {
    std::vector<WeakRef<Node>> out;
    Node* h = Node::Find(holder);
    if (!h) return out;
    for (std::string_view name : names)
        if (Node* n = h->FindChild(name)) out.emplace_back(n);
    return out;
}

void SetCard(const WeakRef<Node>& owner, Vec2 min, Vec2 max) {
    if (!owner) return;
    if (Node* card = owner->FindChild("CanvasBg")) card->rect.SetAnchors(min, max);
}

}  // namespace

void ScreenModal::Describe(ComponentType<ScreenModal>& type) { type.Order(Order::Layout); }

void ScreenModal::Awake() {
    if (!ClaimInstance(Instance, *this)) return;
    _firstReload = true;
}

void ScreenModal::Start() {
    _resolution = ScreenSize();
    _modals = Gather("Modals", {"CanvasProfile", "CanvasPaused", "CanvasGameOver", "CanvasWin"});
    _dialogs = Gather("Dialogs", {"DialogNoInternet", "DialogNeedDownload"});
    _firstReload = true;
}

void ScreenModal::Update() {
    Vec2 now = ScreenSize();
    bool moved = std::abs(_resolution.x - now.x) > 1 || std::abs(_resolution.y - now.y) > 1;
    if (!moved && !_firstReload) return;
    _firstReload = false;
    RebuildCanvases();
    _resolution = now;
}

void ScreenModal::RebuildCanvases() {
    bool landscape = Screen::IsLandscape();
    // The panel band runs from 0.2568 to 0.7438 (its centre is 0.5003, as the cards were drawn).
    for (const WeakRef<Node>& modal : _modals)
        if (landscape)
            SetCard(modal, {0.2568f, 0}, {0.7438f, 1});
        else
            SetCard(modal, {0, 0.2568f}, {1, 0.7438f});
    for (const WeakRef<Node>& dialog : _dialogs)
        if (landscape)
            SetCard(dialog, {0.335f, 0.25f}, {0.665f, 0.75f});
        else
            SetCard(dialog, {0.1f, 0.355f}, {0.9f, 0.635f});
}

}  // namespace qm
