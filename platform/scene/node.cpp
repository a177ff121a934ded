// The node tree: creation, lookup by name and path, activation, re-parenting, clones and
// deferred destruction.
#include "platform/scene/node.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_internal.h"

namespace qm {

using A = SceneAccess;
using detail::TheWorld;

Node::~Node() = default;

namespace {
// The list that owns the node: its parent's children or its scene's roots. A parentless node must
// already have been placed, because its scene pointer is dereferenced here.
std::vector<std::unique_ptr<Node>>& SiblingsOf(Node& n) {
    return n.Parent() ? A::Children(*n.Parent()) : A::Roots(*A::SceneOf(n));
}

// Where a node is placed, by the rules of Create/SetParent/CloneInto.
void Place(std::unique_ptr<Node> owned, Node* parent, Scene& rootScene) {
    // Taken before the move, since `owned` is empty afterwards while the node itself stays where
    // it is on the heap.
    Node& n = *owned;
    A::Parent(n) = parent;
    if (parent) {
        // Only roots hold a scene pointer. GetScene climbs to the root to read it, so a moved tree
        // changes scene without its descendants being touched.
        A::SceneOf(n) = nullptr;
        A::Children(*parent).push_back(std::move(owned));
    } else {
        A::SceneOf(n) = &rootScene;
        A::Roots(rootScene).push_back(std::move(owned));
    }
    // A root counts as having an active parent, so its own flag alone decides whether it is
    // active.
    detail::RecomputeActive(n, parent ? parent->ActiveInHierarchy() : true);
}

// Depth first, a node before its children. A node waiting to be destroyed hides its whole subtree,
// so a replacement with the same name is found while the old one is still in the tree.
Node* FindIn(Node& n, std::string_view name) {
    if (A::DestroyPending(n)) return nullptr;
    if (n.Name() == name) return &n;
    for (auto& child : A::Children(n))
        if (Node* found = FindIn(*child, name)) return found;
    return nullptr;
}
}  // namespace

Node* Node::Create(std::string name, Node* parent) {
    auto owned = A::NewNode(std::move(name));
    Node* n = owned.get();
    Scene& scene = parent ? *parent->GetScene() : *TheWorld().active;
    Place(std::move(owned), parent, scene);
    TheWorld().redraw = true;
    return n;
}

Node* Node::Instantiate(std::string_view prefab, Node* parent) {
    auto owned = detail::BuildInstance(prefab);
    if (!owned) return nullptr;
    Node* n = owned.get();
    Scene& scene = parent ? *parent->GetScene() : *TheWorld().active;
    Place(std::move(owned), parent, scene);
    TheWorld().redraw = true;
    // Must follow Place, which settles activeInHierarchy_ from the new parent.
    if (detail::IsLive(*n) && n->activeInHierarchy_) detail::ActivateSubtree(*n);
    return n;
}

Node* Node::Find(std::string_view name) {
    for (Scene* s : {TheWorld().active.get(), TheWorld().kept.get()})
        if (Node* found = s->Find(name)) return found;
    return nullptr;
}

Node* Node::FindChild(std::string_view path) const {
    const Node* n = this;
    // Each turn cuts one step off the front and moves to the first direct child with that name.
    // For "a//b" the steps are "a", an empty one that is skipped, and "b". An empty path gives the
    // node itself, a step without a match gives null.
    while (!path.empty() && n) {
        size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (step.empty()) continue;
        const Node* next = nullptr;
        for (auto& child : n->children_)
            if (child->name_ == step) {
                next = child.get();
                break;
            }
        n = next;
    }
    return const_cast<Node*>(n);
}

Node* Node::FindInChildren(std::string_view name) const {
    return FindIn(const_cast<Node&>(*this), name);
}

namespace {
// Continues from the node its callers found for the first step. For "menu/list/row" they search
// for "menu" at any depth, then FindChild takes "list/row" strictly child by child. Only the first
// "menu" is tried: if the rest is missing there, the answer is null even when another "menu" has
// it.
Node* PathFrom(Node* first, std::string_view path) {
    size_t slash = path.find('/');
    if (!first || slash == std::string_view::npos) return first;
    return first->FindChild(path.substr(slash + 1));
}

void CollectGroup(Node& n, std::string_view group, std::vector<Node*>& out) {
    if (A::DestroyPending(n)) return;
    if (n.IsInGroup(group)) out.push_back(&n);
    for (auto& child : A::Children(n))
        CollectGroup(*child, group, out);
}
}  // namespace

Node* Scene::Find(std::string_view name) const {
    for (auto& root : roots_)
        if (Node* found = FindIn(*root, name)) return found;
    return nullptr;
}

Node* Node::FindPath(std::string_view path) {
    return PathFrom(Find(path.substr(0, path.find('/'))), path);
}

Node* Scene::FindPath(std::string_view path) const {
    return PathFrom(Find(path.substr(0, path.find('/'))), path);
}

std::vector<Node*> Scene::NodesInGroup(std::string_view group) const {
    std::vector<Node*> out;
    for (auto& root : roots_)
        CollectGroup(*root, group, out);
    return out;
}

Node* Node::PrefabRoot() const {
    // The climb starts at the node itself, so the root of an instance answers with itself, and a
    // node in nested instances gets the innermost one.
    for (const Node* n = this; n; n = n->parent_)
        if (!n->prefab_.empty()) return const_cast<Node*>(n);
    return nullptr;
}

Node* Node::FindInOwner(std::string_view name) const {
    // Inside an instance the search ends there: a name it lacks gives null and is not looked up in
    // the scene.
    if (Node* root = PrefabRoot()) return root->FindInChildren(name);
    Scene* scene = GetScene();
    return scene ? scene->Find(name) : nullptr;
}

Node* Node::FindPathInOwner(std::string_view path) const {
    return PathFrom(FindInOwner(path.substr(0, path.find('/'))), path);
}

void Node::AddToGroup(std::string group) {
    if (!IsInGroup(group)) groups_.push_back(std::move(group));
}

void Node::RemoveFromGroup(std::string_view group) {
    std::erase_if(groups_, [&](const std::string& g) { return g == group; });
}

bool Node::IsInGroup(std::string_view group) const {
    return std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

void Node::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    TheWorld().redraw = true;
    bool before = activeInHierarchy_;
    detail::RecomputeActive(*this, parent_ ? parent_->activeInHierarchy_ : true);
    // Only a flip of the effective state goes on to the subtree. Switching on a child of a hidden
    // parent changes activeSelf_ and stops here.
    if (before == activeInHierarchy_ || !detail::IsLive(*this)) return;
    if (activeInHierarchy_)
        detail::ActivateSubtree(*this);
    else
        detail::DeactivateSubtree(*this);
}

Node* Node::Child(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return children_[static_cast<size_t>(index)].get();
}

int Node::SiblingIndex() const {
    auto& siblings = SiblingsOf(const_cast<Node&>(*this));
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    return -1;
}

void Node::SetSiblingIndex(int index) {
    auto& siblings = SiblingsOf(*this);
    int from = SiblingIndex();
    int to = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    if (from < 0 || from == to) return;
    auto first = siblings.begin();
    // Rotating shifts the nodes in between by one and keeps their order. With a b c d, moving b
    // from 1 to 3 gives a c d b, and moving d from 3 to 1 gives a d b c.
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    TheWorld().redraw = true;
}

// A node counts as its own child here, which is how SetParent also refuses to put a node under
// itself. A null ancestor gives false.
bool Node::IsChildOf(const Node* ancestor) const {
    for (const Node* n = this; n; n = n->parent_)
        if (n == ancestor) return true;
    return false;
}

Scene* Node::GetScene() const { return A::SceneOf(*detail::RootOf(const_cast<Node&>(*this))); }

void Node::SetParent(Node* parent, bool keepWorldPosition) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(this)) {
        Log::Error("SetParent: \"" + parent->Name() + "\" is inside \"" + name_ + "\"");
        return;
    }
    Rect world{};
    Vec2 worldPivot, worldScale;
    // Read before the move, while the old chain of parents still yields these values.
    if (keepWorldPosition) {
        world = WorldRect();
        worldPivot = rect.worldPosition;
        worldScale = rect.worldScale;
    }
    Scene& scene = parent ? *parent->GetScene() : *GetScene();
    bool wasActive = activeInHierarchy_;
    bool wasLive = detail::IsLive(*this);
    auto& siblings = SiblingsOf(*this);
    auto it =
        std::find_if(siblings.begin(), siblings.end(), [this](auto& p) { return p.get() == this; });
    // Ownership is taken out before the erase; erasing the full pointer would delete this very
    // node in the middle of its own method.
    std::unique_ptr<Node> owned = std::move(*it);
    siblings.erase(it);
    Place(std::move(owned), parent, scene);
    TheWorld().redraw = true;

    if (keepWorldPosition) {
        LayoutFrame frame = detail::ScreenFrame();
        if (parent) {
            // Brings the parent's rect up to date, since FrameOf only reads what the last
            // computation left there.
            parent->WorldRect();
            frame = FrameOf(parent->rect);
        }
        // From here on ComputeRect is solved backwards against the new parent. A world scale of 2
        // under a parent of scale 4 needs a local scale of 0.5.
        Vec2 s{frame.worldScale.x ? worldScale.x / frame.worldScale.x : 1,
               frame.worldScale.y ? worldScale.y / frame.worldScale.y : 1};
        rect.localScale = {s.x, s.y, rect.localScale.z};
        // The size in the node's own units, from which the stretch by the anchors is then taken. A
        // world width of 200 at scale 2 is 100 units; with anchors 0 and 1 in a parent 300 wide,
        // sizeDelta becomes 100 - 300 = -200.
        Vec2 own{worldScale.x ? world.width / worldScale.x : 0,
                 worldScale.y ? world.height / worldScale.y : 0};
        Vec2 psize = frame.rect.Size();
        rect.sizeDelta = own - (rect.anchorMax - rect.anchorMin) * psize;
        Vec2 local{(worldPivot.x - frame.worldPosition.x) / frame.worldScale.x,
                   (worldPivot.y - frame.worldPosition.y) / frame.worldScale.y};
        // The same anchor point that ComputeRect adds to anchoredPosition, so only the remainder
        // is stored: a pivot at 50 with the anchor at 150 gives -100.
        Vec2 anchor = frame.rect.Min() +
                      (rect.anchorMin + (rect.anchorMax - rect.anchorMin) * rect.pivot) * psize;
        rect.anchoredPosition = local - anchor;
    }

    bool live = detail::IsLive(*this);
    // Moving between two active parents is no change of state, so the subtree is neither activated
    // nor deactivated again.
    if (wasLive && live && wasActive != activeInHierarchy_) {
        if (activeInHierarchy_)
            detail::ActivateSubtree(*this);
        else
            detail::DeactivateSubtree(*this);
    }
}

Component* Node::AddComponent(std::unique_ptr<Component> component, const TypeInfo& type) {
    Component* c = component.get();
    detail::Attach(*this, std::move(component), type);
    TheWorld().redraw = true;
    if (detail::IsLive(*this) && activeInHierarchy_ && !destroyPending_) {
        // The flag goes up before the call, so code reached from inside Awake that tests it does
        // not start Awake again.
        if (!A::Awoken(*c)) {
            A::Awoken(*c) = true;
            c->Awake();
        }
        // Everything is tested afresh because Awake may have disabled the component, hidden the
        // node, caused a teardown or already led to OnEnable.
        if (c->Enabled() && !A::OnEnableCalled(*c) && activeInHierarchy_ && !A::TornDown(*c)) {
            A::OnEnableCalled(*c) = true;
            c->OnEnable();
            detail::QueueStart(*c);
        }
    }
    return c;
}

Node* Node::NextInTree(const Node* root, bool includeInactive) const {
    for (auto& child : children_)
        if (includeInactive || child->activeSelf_) return child.get();
    // With no child to enter, climbs until some ancestor has a later sibling. For a root holding a
    // and b, with a1 inside a, the walk goes root, a, a1, b, null. It stops at `root` before
    // looking at that node's siblings, and a node without a parent ends it too.
    for (const Node* n = this; n && n != root; n = n->parent_) {
        if (!n->parent_) return nullptr;
        auto& siblings = n->parent_->children_;
        bool after = false;
        for (auto& s : siblings) {
            if (after && (includeInactive || s->activeSelf_)) return s.get();
            if (s.get() == n) after = true;
        }
    }
    return nullptr;
}

// ---- Clones.

namespace {
// Builds a detached copy, recording each original and its copy in the map and each new component
// in `copies`. References between them are left for CloneInto to remap.
std::unique_ptr<Node> CopyTree(const Node& original, CloneMap& map,
                               std::vector<Component*>& copies) {
    auto copy = A::NewNode(original.Name());
    copy->SetLayer(original.Layer());
    copy->rect = original.rect;
    copy->SetActive(original.ActiveSelf());
    A::Groups(*copy) = original.Groups();
    A::Prefab(*copy) = original.Prefab();
    map.Add(original, *copy);
    for (auto& c : original.Components()) {
        const TypeInfo& type = c->Type();
        std::unique_ptr<Component> dup;
        if (type.clone) {
            dup = type.clone(*c);
        } else if (type.create) {
            Log::Warning("Clone: " + type.name + " cannot be copied; the clone gets a new one");
            dup = type.create();
        } else {
            Log::Error("Clone: " + type.name + " can be neither copied nor made; left out");
            continue;
        }
        map.Add(*c, *dup);
        copies.push_back(dup.get());
        detail::Attach(*copy, std::move(dup), type);
    }
    for (auto& child : A::Children(const_cast<Node&>(original))) {
        auto sub = CopyTree(*child, map, copies);
        A::Parent(*sub) = copy.get();
        A::Children(*copy).push_back(std::move(sub));
    }
    return copy;
}
}  // namespace

Node* Node::CloneInto(Node* parent, std::string name) const {
    CloneMap map;
    std::vector<Component*> copies;
    auto owned = CopyTree(*this, map, copies);
    owned->SetName(std::move(name));
    // Waits until the whole tree is copied, because a field may refer to a node or component
    // copied after its owner. Remapping goes component by component, so when OnCloned runs, the
    // components later in the list have not been remapped yet.
    for (Component* c : copies) {
        for (auto& f : c->Type().fields)
            if (f.remap) f.remap(*c, map);
        c->OnCloned(map);
    }
    Node* n = owned.get();
    // Without a parent the clone becomes a root in the original's scene, whereas Create and
    // Instantiate use the active scene.
    Scene& scene = parent ? *parent->GetScene() : *const_cast<Node*>(this)->GetScene();
    Place(std::move(owned), parent, scene);
    TheWorld().redraw = true;
    if (detail::IsLive(*n) && n->activeInHierarchy_) detail::ActivateSubtree(*n);
    return n;
}

// ---- Destruction.

void Destroy(Node* node) {
    if (!node || node->IsDestroyPending()) return;
    // The flag keeps a second call from queuing the node twice and hides it from FindIn at once,
    // though it stays in the tree for now.
    A::DestroyPending(*node) = true;
    // An id cannot dangle if the node goes away with its parent before its turn in the queue.
    TheWorld().destroyQueue.push_back(node->Id());
}

void Destroy(Component* component) {
    if (!component || A::DestroyPending(*component)) return;
    A::DestroyPending(*component) = true;
    TheWorld().destroyQueue.push_back(component->Id());
}

void DontDestroyOnLoad(Node* node) {
    if (!node) return;
    // The whole tree is kept, whichever of its nodes was passed.
    Node* root = detail::RootOf(*node);
    Scene* from = A::SceneOf(*root);
    Scene* kept = TheWorld().kept.get();
    if (!from || from == kept || !A::Live(*from)) return;
    auto& roots = A::Roots(*from);
    auto it = std::find_if(roots.begin(), roots.end(), [root](auto& p) { return p.get() == root; });
    if (it == roots.end()) return;
    std::unique_ptr<Node> owned = std::move(*it);
    roots.erase(it);
    // Only the root's pointer needs changing. The node is a root before and after, so its active
    // state stays as it was and nothing is recomputed.
    A::SceneOf(*owned) = kept;
    A::Roots(*kept).push_back(std::move(owned));
}

}  // namespace qm
