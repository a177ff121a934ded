/*
 * Gives each panel card one anchor rectangle and each dialog card another, both chosen by the
 * screen's orientation. Start collects the nodes from the two holders, Update compares the screen
 * with the size last laid out, and RebuildCanvases writes the anchors. Until Start has run the
 * lists are empty, so a rebuild before it moves nothing.
 */
#include "layout/screen_modal.h"

#include <cmath>
#include <string_view>

#include "menu/dialog.h"
#include "menu/modal.h"
#include "platform/scene/node.h"
#include "platform/scene/screen.h"

namespace qm {

namespace {

Vec2 ScreenSize() { return {float(Screen::Width()), float(Screen::Height())}; }

// The ones that are present, in the given order.
std::vector<WeakRef<Node>> Gather(std::initializer_list<WeakRef<Node>> nodes) {
    std::vector<WeakRef<Node>> out;
    for (const WeakRef<Node>& n : nodes)
        if (n) out.push_back(n);
    return out;
}

// An absent owner, or one without a "CanvasBg" child, is passed over and the other cards are still
// placed.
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
    if (Modal* m = Modal::Instance.Get())
        _modals = Gather({m->canvasProfile, m->canvasPaused, m->canvasGameOver, m->canvasWin});
    if (Dialog* d = Dialog::Instance.Get())
        _dialogs = Gather({d->dialogNoInternet, d->dialogNeedDownload});
    // The current size was stored just above, so without this flag the first Update would see no
    // change and leave the cards unplaced.
    _firstReload = true;
}

void ScreenModal::Update() {
    Vec2 now = ScreenSize();
    // The comparison is with the last layout, not the last frame, so small steps add up: 1080 to
    // 1081 is ignored, 1082 lays out again.
    bool moved = std::abs(_resolution.x - now.x) > 1 || std::abs(_resolution.y - now.y) > 1;
    if (!moved && !_firstReload) return;
    _firstReload = false;
    RebuildCanvases();
    _resolution = now;
}

void ScreenModal::RebuildCanvases() {
    bool landscape = Screen::IsLandscape();
    // The panel band runs from 0.2568 to 0.7438 (its centre is 0.5003, as the cards were drawn).
    Vec2 modalMin = landscape ? Vec2{0.2568f, 0} : Vec2{0, 0.2568f};
    Vec2 modalMax = landscape ? Vec2{0.7438f, 1} : Vec2{1, 0.7438f};
    if (Modal::Instance)
        for (const WeakRef<Node>& modal : _modals)
            SetCard(modal, modalMin, modalMax);
    Vec2 dialogMin = landscape ? Vec2{0.335f, 0.25f} : Vec2{0.1f, 0.355f};
    Vec2 dialogMax = landscape ? Vec2{0.665f, 0.75f} : Vec2{0.9f, 0.635f};
    if (Dialog::Instance)
        for (const WeakRef<Node>& dialog : _dialogs)
            SetCard(dialog, dialogMin, dialogMax);
}

}  // namespace qm
