// Rect layout: one top-down pass over every tree each frame, and the same rules on demand
// along one chain of parents when a hook asks for a rect.
#include <cmath>
#include <vector>

#include "platform/scene/node.h"
#include "platform/scene/scene_internal.h"
#include "platform/scene/screen.h"

namespace qm {

using A = SceneAccess;

void RectTransform::SetOffsetMin(Vec2 offset) {
    Vec2 delta = offset - OffsetMin();
    sizeDelta = sizeDelta - delta;
    anchoredPosition = anchoredPosition + delta * (Vec2{1, 1} - pivot);
}

void RectTransform::SetOffsetMax(Vec2 offset) {
    Vec2 delta = offset - OffsetMax();
    sizeDelta = sizeDelta + delta;
    anchoredPosition = anchoredPosition + delta * pivot;
}

void ComputeRect(RectTransform& r, const LayoutFrame& parent) {
    Vec2 psize = parent.rect.Size();
    Vec2 size = (r.anchorMax - r.anchorMin) * psize + r.sizeDelta;
    Vec2 anchor = parent.rect.Min() + (r.anchorMin + (r.anchorMax - r.anchorMin) * r.pivot) * psize;
    Vec2 local = anchor + r.anchoredPosition;
    r.worldScale = parent.worldScale * r.localScale.XY();
    r.worldPosition = parent.worldPosition + parent.worldScale * local;
    r.rect = {-r.pivot.x * size.x, -r.pivot.y * size.y, size.x, size.y};
    Vec2 min = r.worldPosition + r.worldScale * r.rect.Min();
    Vec2 extent = r.worldScale * size;
    // A negative scale or size mirrors the rect; the world rect still starts at its lower left.
    if (extent.x < 0) {
        min.x += extent.x;
        extent.x = -extent.x;
    }
    if (extent.y < 0) {
        min.y += extent.y;
        extent.y = -extent.y;
    }
    r.worldRect = {min.x, min.y, extent.x, extent.y};
}

namespace detail {

LayoutFrame ScreenFrame() {
    LayoutFrame f;
    f.rect = {0, 0, static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
    return f;
}

void RunLayoutHooks(Node& node) {
    if (A::LayoutHooks(node) == 0) return;
    auto& comps = A::Components(node);
    for (size_t i = 0; i < comps.size(); ++i)
        if (comps[i]->IsActiveAndEnabled()) comps[i]->Layout();
}

namespace {
void LayoutTree(Node& node, const LayoutFrame& parent, bool& changed) {
    RunLayoutHooks(node);
    ::qm::Rect before = node.rect.worldRect;
    ComputeRect(node.rect, parent);
    if (!(before == node.rect.worldRect) && node.ActiveInHierarchy()) changed = true;
    LayoutFrame frame = FrameOf(node.rect);
    auto& children = A::Children(node);
    for (size_t i = 0; i < children.size(); ++i)
        LayoutTree(*children[i], frame, changed);
}
}  // namespace

void LayoutPass() {
    World& w = TheWorld();
    LayoutFrame screen = ScreenFrame();
    bool changed = false;
    for (Scene* s : {w.active.get(), w.kept.get()}) {
        auto& roots = A::Roots(*s);
        for (size_t i = 0; i < roots.size(); ++i)
            LayoutTree(*roots[i], screen, changed);
    }
    if (changed) w.redraw = true;
}

}  // namespace detail

// On demand: lay out the chain from the root down to this node.
::qm::Rect Node::WorldRect() {
    std::vector<Node*> chain;
    for (Node* n = this; n; n = n->Parent())
        chain.push_back(n);
    LayoutFrame frame = detail::ScreenFrame();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        detail::RunLayoutHooks(**it);
        ComputeRect((*it)->rect, frame);
        frame = FrameOf((*it)->rect);
    }
    return rect.worldRect;
}

Vec2 Node::WorldPosition() {
    WorldRect();
    return rect.worldPosition;
}

Vec2 Node::RectSize() {
    WorldRect();
    return rect.rect.Size();
}

}  // namespace qm
