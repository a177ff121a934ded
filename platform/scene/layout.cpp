// Rect layout: one top-down pass over every tree each frame, and the same rules on demand
// along one chain of parents when a hook asks for a rect.
#include <algorithm>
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
// Screen-pixel corners; `any` is false for nothing at all.
struct Bounds {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;

    static Bounds Of(const ::qm::Rect& r) {
        return {r.x, r.y, r.x + r.width, r.y + r.height, true};
    }
    void Add(const Bounds& b) {
        if (!b.any) return;
        if (!any) {
            *this = b;
            return;
        }
        x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
    }
    // Touching counts: only what is clearly outside is skipped.
    bool Overlaps(const Bounds& b) const {
        return any && b.any && x0 <= b.x1 && b.x0 <= x1 && y0 <= b.y1 && b.y0 <= y1;
    }
    Bounds Intersect(const Bounds& b) const {
        Bounds out{std::max(x0, b.x0), std::max(y0, b.y0), std::min(x1, b.x1), std::min(y1, b.y1),
                   true};
        out.x1 = std::max(out.x0, out.x1);
        out.y1 = std::max(out.y0, out.y1);
        return out;
    }
};

bool Clips(Node& node) {
    for (auto& c : A::Components(node))
        if (c->Type().clips && c->Enabled()) return true;
    return false;
}

// Lays out one subtree and returns what it covers on screen. `clip`: what the enclosing masks
// leave of the screen, nullptr when there are none. A subtree that still lies wholly outside
// them, judged by how far it reached past its root's rect at its last full layout, is neither
// laid out further nor drawn: a grid of many tiles in a scroll view costs what is visible.
Bounds LayoutTree(Node& node, const LayoutFrame& parent, const Bounds* clip, bool& changed) {
    bool& clipped = A::ClippedOut(node);
    bool wasClipped = clipped;
    clipped = false;
    // Hidden subtrees are laid out when shown again (or on demand, by WorldRect).
    if (!node.ActiveSelf()) return {};
    ::qm::Rect before = node.rect.worldRect;
    // The rect its values give; layout hooks may change it below.
    ComputeRect(node.rect, parent);
    Bounds given = Bounds::Of(node.rect.worldRect);
    auto& reach = A::Reach(node);
    if (clip && reach.known) {
        Bounds all{given.x0 - reach.left, given.y0 - reach.below, given.x1 + reach.right,
                   given.y1 + reach.above, true};
        if (!all.Overlaps(*clip)) {
            clipped = true;
            if (!wasClipped) changed = true;  // it showed until now
            return all;
        }
    }
    if (A::LayoutHooks(node) > 0) {
        RunLayoutHooks(node);
        ComputeRect(node.rect, parent);
    }
    if (wasClipped || !(before == node.rect.worldRect)) changed = true;
    Bounds own = Bounds::Of(node.rect.worldRect);
    LayoutFrame frame = FrameOf(node.rect);
    Bounds inner;
    if (Clips(node)) {
        inner = clip ? own.Intersect(*clip) : own;
        clip = &inner;
    }
    Bounds all = own;
    all.Add(given);
    auto& children = A::Children(node);
    for (size_t i = 0; i < children.size(); ++i)
        all.Add(LayoutTree(*children[i], frame, clip, changed));
    reach = {given.x0 - all.x0, given.y0 - all.y0, all.x1 - given.x1, all.y1 - given.y1, true};
    return all;
}
}  // namespace

void LayoutPass() {
    World& w = TheWorld();
    LayoutFrame screen = ScreenFrame();
    bool changed = false;
    for (Scene* s : {w.active.get(), w.kept.get()}) {
        auto& roots = A::Roots(*s);
        for (size_t i = 0; i < roots.size(); ++i)
            LayoutTree(*roots[i], screen, nullptr, changed);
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
