/*
 * Answers where a tap can land and how canvas groups affect a node. Group state and clipping are
 * worked out by walking the parents on each call, and nothing is cached here, so a switched group
 * or mask counts at the next query. EventSystem::Raycast asks Graphic::Raycast first, then
 * GroupStateOf and InsideClips, so an override has only its own shape to judge.
 */
#include "platform/ui/graphic.h"

#include "platform/scene/canvas.h"
#include "platform/scene/node.h"
#include "platform/scene/registry.h"

namespace qm {

void Graphic::Describe(ComponentType<Graphic>& type) {
    type.Field("color", &Graphic::color);
    type.Field("raycastTarget", &Graphic::raycastTarget);
}

bool Graphic::Raycast(Vec2 point) { return Owner()->WorldRect().Contains(point); }

void CanvasGroup::Describe(ComponentType<CanvasGroup>& type) {
    type.Field("alpha", &CanvasGroup::alpha);
    type.Field("interactable", &CanvasGroup::interactable);
    type.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
    type.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

void RectMask2D::Describe(ComponentType<RectMask2D>&) {}

GroupState Combine(GroupState above, const CanvasGroup& group) {
    if (group.ignoreParentGroups) above = {};
    // Alpha is clamped before multiplying: groups of 0.5 and 0.5 give 0.25, and a group set to 1.5
    // counts as 1.
    return {above.alpha * std::clamp(group.alpha, 0.0f, 1.0f),
            above.interactable && group.interactable, above.blocksRaycasts && group.blocksRaycasts};
}

GroupState GroupStateOf(const Node* node) {
    // The groups from the node upwards, applied from the top down; a group that ignores its
    // parents cuts the chain there.
    std::vector<const CanvasGroup*> chain;
    for (const Node* n = node; n; n = n->Parent()) {
        const auto* group = n->Get<CanvasGroup>();
        // A disabled group is skipped entirely, so its ignoreParentGroups does not cut the chain
        // either.
        if (group && group->Enabled()) {
            chain.push_back(group);
            if (group->ignoreParentGroups) break;
        }
    }
    GroupState state;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        state = Combine(state, **it);
    return state;
}

bool InsideClips(const Node* node, Vec2 point) {
    for (const Node* n = node; n; n = n->Parent()) {
        // A disabled canvas on the node or above it rejects the point wherever it lies.
        if (const auto* canvas = n->Get<Canvas>(); canvas && !canvas->Enabled()) return false;
        const auto* mask = n->Get<RectMask2D>();
        if (mask && mask->Enabled() && !const_cast<Node*>(n)->WorldRect().Contains(point))
            return false;
    }
    return true;
}

}  // namespace qm
