// Component lifecycles: the order of Awake/OnEnable/Start/Update/OnDisable/OnDestroy, and
// deferred destruction at the end of the frame.
#include <algorithm>

#include "platform/base/check.h"
#include "platform/scene/frame.h"
#include "platform/scene/scene_internal.h"

namespace qm::detail {

using A = SceneAccess;

World& TheWorld() { return Engine::Current().Get<World>(); }

World::World()
    : active(A::NewScene("", -1, true)), kept(A::NewScene("DontDestroyOnLoad", -1, true)) {}

// Before the engine's stores go: the scenes' OnDisable and OnDestroy hooks may still write them.
void World::Stop() { SceneManager::Reset(); }

Node* RootOf(Node& node) {
    Node* n = &node;
    while (n->Parent())
        n = n->Parent();
    return n;
}

// Judged by the topmost ancestor alone: a tree whose root belongs to no scene is not live.
bool IsLive(const Node& node) {
    Scene* s = A::SceneOf(*RootOf(const_cast<Node&>(node)));
    return s && A::Live(*s);
}

// The hook and drawing counts raised here belong to the node, and ProcessDestroys lowers them
// again when it frees a single component. The rising Seq breaks ties between components of equal
// execution order.
void Attach(Node& node, std::unique_ptr<Component> component, const TypeInfo& type) {
    A::Owner(*component) = &node;
    A::Type(*component) = &type;
    A::Seq(*component) = TheWorld().nextSeq++;
    if (type.hasLayout) A::LayoutHooks(node)++;
    if (type.drawState) A::DrawStateCount(node)++;
    // Only the step from 0 to 1 sets FirstDrawing, so it stays on the earliest attached drawing
    // component. The raw pointer has to be taken before the move below empties the unique_ptr.
    if (type.draws && A::DrawingCount(node)++ == 0) A::FirstDrawing(node) = component.get();
    A::Components(node).push_back(std::move(component));
}

// StartQueued keeps a component from standing in the queue twice, for instance when it is disabled
// and enabled again before its Start.
void QueueStart(Component& c) {
    if (A::Started(c) || A::StartQueued(c)) return;
    A::StartQueued(c) = true;
    TheWorld().startQueue.push_back(&c);
}

// Sets flags only and calls no hooks. Collect and ActivateNodes read these flags, so they must be
// up to date before activation.
void RecomputeActive(Node& node, bool parentActive) {
    A::ActiveInHierarchy(node) = parentActive && node.ActiveSelf();
    for (auto& child : A::Children(node))
        RecomputeActive(*child, node.ActiveInHierarchy());
}

namespace {
// Parents come before children, and an inactive node cuts off its whole subtree.
void Collect(Node& node, std::vector<Component*>& out) {
    if (!node.ActiveInHierarchy()) return;
    for (auto& c : A::Components(node))
        out.push_back(c.get());
    for (auto& child : A::Children(node))
        Collect(*child, out);
}
}  // namespace

void ActivateSubtree(Node& root) { ActivateNodes({&root}); }

void ActivateNodes(const std::vector<Node*>& roots) {
    std::vector<Component*> list;
    for (Node* root : roots)
        Collect(*root, list);
    // Tree order is the collection order; stable sort keeps it within one execution order.
    std::stable_sort(list.begin(), list.end(),
                     [](Component* a, Component* b) { return a->Type().order < b->Type().order; });
    // Hooks only ever defer destruction, so the pointers stay valid through this loop.
    for (Component* c : list) {
        // The list is a snapshot, so an earlier hook in this loop may have switched this node off
        // since it was taken.
        if (A::TornDown(*c) || !c->Owner()->ActiveInHierarchy()) continue;
        if (!A::Awoken(*c)) {
            // Set before the call, so an activation triggered from inside Awake does not run Awake
            // a second time.
            A::Awoken(*c) = true;
            c->Awake();
        }
        // Everything is tested again because Awake itself may have disabled the component or
        // deactivated its node.
        if (c->Enabled() && !A::OnEnableCalled(*c) && c->Owner()->ActiveInHierarchy() &&
            !A::TornDown(*c)) {
            A::OnEnableCalled(*c) = true;
            c->OnEnable();
            QueueStart(*c);
        }
    }
}

// Goes by OnEnableCalled rather than Enabled, so OnDisable runs only where an OnEnable came before
// it. Clearing the flag first keeps a nested call from repeating the hook.
void DeactivateSubtree(Node& root) {
    for (auto& c : A::Components(root)) {
        if (A::OnEnableCalled(*c)) {
            A::OnEnableCalled(*c) = false;
            c->OnDisable();
        }
    }
    for (auto& child : A::Children(root))
        DeactivateSubtree(*child);
}

// Runs the closing hooks but frees nothing; ProcessDestroys does that later. A component that
// never awoke gets no OnDestroy. TornDown is set before OnDestroy so that a nested call returns at
// once, and tasks are killed last, which includes those started by the hooks.
void TearDown(Component& c) {
    if (A::TornDown(c)) return;
    if (A::OnEnableCalled(c)) {
        A::OnEnableCalled(c) = false;
        c.OnDisable();
    }
    A::TornDown(c) = true;
    if (A::Awoken(c)) c.OnDestroy();
    KillTasksOf(c);
}

void TearDownSubtree(Node& node) {
    A::DestroyPending(node) = true;
    // Index loops: a hook may add components or children to a dying node.
    for (size_t i = 0; i < A::Components(node).size(); ++i)
        TearDown(*A::Components(node)[i]);
    for (size_t i = 0; i < A::Children(node).size(); ++i)
        TearDownSubtree(*A::Children(node)[i]);
}

// Both lists hold raw pointers, so this has to run after teardown and before the components are
// freed.
void DropTornDown() {
    World& w = TheWorld();
    std::erase_if(w.updates, [](Component* c) { return A::TornDown(*c); });
    std::erase_if(w.startQueue, [](Component* c) { return A::TornDown(*c); });
}

namespace {
// Ancestors count too: a component under a node waiting for destruction is dying even if nothing
// marked the component itself.
bool Dying(Component& c) {
    if (A::DestroyPending(c)) return true;
    for (Node* n = c.Owner(); n; n = n->Parent())
        if (n->IsDestroyPending()) return true;
    return false;
}
}  // namespace

void RunStarts() {
    World& w = TheWorld();
    while (!w.startQueue.empty()) {
        std::vector<Component*> batch;
        // Start hooks may queue more components; those land in the emptied queue and form the next
        // batch. Sorting holds within one batch only: if a Start in a batch of orders 0 and 10
        // enables a component of order 5, that one starts after the 10.
        batch.swap(w.startQueue);
        std::stable_sort(batch.begin(), batch.end(), [](Component* a, Component* b) {
            if (a->Type().order != b->Type().order) return a->Type().order < b->Type().order;
            return A::Seq(*a) < A::Seq(*b);
        });
        // Cleared for the whole batch before any Start runs, so a component skipped below can be
        // queued again by a later OnEnable. If one gets queued again and still starts in this
        // batch, the Started test drops the second entry.
        for (Component* c : batch)
            A::StartQueued(*c) = false;
        for (Component* c : batch) {
            // Not active: OnEnable queues it again. Destroyed this frame: never starts.
            if (A::Started(*c) || !c->IsActiveAndEnabled() || Dying(*c)) continue;
            A::Started(*c) = true;
            if (!c->Type().hasUpdate) {
                c->Start();
                continue;
            }
            // Keeps updates sorted by order, then Seq. With (0, 4) and (10, 2) in the list, a new
            // (0, 7) goes between them.
            auto at = std::upper_bound(w.updates.begin(), w.updates.end(), c,
                                       [](Component* x, Component* y) {
                                           if (x->Type().order != y->Type().order)
                                               return x->Type().order < y->Type().order;
                                           return A::Seq(*x) < A::Seq(*y);
                                       });
            w.updates.insert(at, c);
            c->Start();
        }
    }
}

void RunUpdates() {
    World& w = TheWorld();
    // No component joins or leaves the list during this loop (Start and destruction have
    // their own phases), so indices are stable.
    const size_t n = w.updates.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = w.updates[i];
        // Disabled components keep their place in the list and are merely passed over, so enabling
        // one again needs no new insertion.
        if (c->IsActiveAndEnabled()) c->Update();
    }
}

// Tears down a whole batch before freeing any of it, so hooks can still reach the other doomed
// objects. Destructions requested by those hooks go into the emptied queue and are handled by
// another round of the loop.
void ProcessDestroys() {
    World& w = TheWorld();
    while (!w.destroyQueue.empty()) {
        std::vector<ObjectId> batch;
        batch.swap(w.destroyQueue);
        std::vector<Object*> doomed;
        for (ObjectId id : batch) {
            Object* o = Object::Lookup(id);
            if (!o) continue;
            if (auto* n = dynamic_cast<Node*>(o)) {
                TearDownSubtree(*n);
                doomed.push_back(n);
            } else if (auto* c = dynamic_cast<Component*>(o)) {
                TearDown(*c);
                doomed.push_back(c);
            }
        }
        DropTornDown();
        // Free. A node whose ancestor was freed first is gone already, hence the lookups.
        std::vector<ObjectId> ids;
        for (Object* o : doomed)
            ids.push_back(o->Id());
        for (ObjectId id : ids) {
            Object* o = Object::Lookup(id);
            if (!o) continue;
            if (auto* n = dynamic_cast<Node*>(o)) {
                auto& siblings =
                    n->Parent() ? A::Children(*n->Parent()) : A::Roots(*A::SceneOf(*n));
                // The parent, or the scene for a root, owns the node through this list, so erasing
                // the entry frees the node with its subtree.
                std::erase_if(siblings, [n](auto& p) { return p.get() == n; });
            } else {
                auto* c = static_cast<Component*>(o);
                if (c->Type().hasLayout &&
                    QM_CHECK(A::LayoutHooks(*c->Owner()) > 0, "a node counts no layout hooks"))
                    A::LayoutHooks(*c->Owner())--;
                // Owner and type are fetched now because c no longer exists after the erase below.
                Node& owner = *c->Owner();
                const TypeInfo& type = c->Type();
                if (type.drawState &&
                    QM_CHECK(A::DrawStateCount(owner) > 0, "a node counts no draw state"))
                    A::DrawStateCount(owner)--;
                auto& list = A::Components(owner);
                std::erase_if(list, [c](auto& p) { return p.get() == c; });  // frees c
                if (type.draws) {
                    // The first drawing one left.
                    int& count = A::DrawingCount(owner);
                    if (QM_CHECK(count > 0, "a node counts no drawing component")) count--;
                    // Found afresh by scanning in list order; it stays null when no drawing
                    // component is left.
                    A::FirstDrawing(owner) = nullptr;
                    for (auto& p : list)
                        if (p->Type().draws) {
                            A::FirstDrawing(owner) = p.get();
                            break;
                        }
                }
            }
        }
        if (!ids.empty()) w.redraw = true;
    }
}

}  // namespace qm::detail
