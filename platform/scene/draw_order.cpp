/*
 * Merges the roots of the active and kept scenes into one sorted list and walks the trees from it,
 * forward for a NodeVisitor or backward until a callback returns false. Both walks test activity
 * and clipping before a node's children, so one failed test drops the whole subtree.
 */
#include "platform/scene/draw_order.h"

#include <algorithm>

#include "platform/scene/canvas.h"
#include "platform/scene/scene_internal.h"

namespace qm {

using A = SceneAccess;

std::vector<Node*> RootsInDrawOrder() {
    std::vector<Node*> roots;
    detail::World& w = detail::TheWorld();
    for (Scene* s : {w.active.get(), w.kept.get()})
        for (auto& root : A::Roots(*s))
            roots.push_back(root.get());
    // A root without a Canvas counts as order 0, after negative orders and level with a canvas set
    // to 0.
    auto order = [](Node* n) {
        auto* canvas = n->Get<Canvas>();
        return canvas ? canvas->sortingOrder : 0;
    };
    std::stable_sort(roots.begin(), roots.end(),
                     [&](Node* a, Node* b) { return order(a) < order(b); });
    return roots;
}

namespace {
void Visit(Node& n, NodeVisitor& v) {
    if (!n.ActiveInHierarchy()) return;
    // Wholly outside its clipping masks at this frame's layout: nothing of it shows.
    if (A::ClippedOut(n)) return;
    if (!v.Enter(n)) return;
    auto& children = A::Children(n);
    for (size_t i = 0; i < children.size(); ++i)
        Visit(*children[i], v);
    v.Leave(n);
}

bool VisitReverse(Node& n, const std::function<bool(Node&)>& visit) {
    // What is not drawn takes no taps: it lies wholly outside masks that would refuse them.
    if (!n.ActiveInHierarchy() || A::ClippedOut(n)) return true;
    auto& children = A::Children(n);
    // The test comes before the decrement, so the unsigned index cannot wrap inside the body and
    // an empty list runs no turn.
    for (size_t i = children.size(); i-- > 0;)
        if (!VisitReverse(*children[i], visit)) return false;
    return visit(n);
}
}  // namespace

void VisitDrawOrder(NodeVisitor& visitor) {
    for (Node* root : RootsInDrawOrder())
        Visit(*root, visitor);
}

void VisitReverseDrawOrder(const std::function<bool(Node&)>& visit) {
    auto roots = RootsInDrawOrder();
    for (size_t i = roots.size(); i-- > 0;)
        if (!VisitReverse(*roots[i], visit)) return;
}

}  // namespace qm
