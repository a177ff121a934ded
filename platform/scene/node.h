#pragma once
// Nodes ("screen objects"): a named tree. A node owns its children and its components, has an
// active flag, a drawing layer and a RectTransform. Hold nodes across frames as WeakRef<Node>;
// raw pointers returned here are good until the end of the frame (destruction is deferred).
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/rect_transform.h"
#include "platform/scene/singleton.h"
#include "platform/scene/weak_ref.h"

namespace qm {

class Scene;

class Node final : public Object {
public:
    // A new active node, last child of `parent`, or a root of the active scene when parent is
    // nullptr.
    static Node* Create(std::string name, Node* parent = nullptr);
    // A new instance of a prefab ("Game/Prefabs/Tile", as a scene's "instance" names it),
    // placed like Create and woken like a clone; nullptr, with one error line, when the prefab
    // cannot be made.
    static Node* Instantiate(std::string_view prefab, Node* parent = nullptr);

    // The first live node of that name over the whole scene, nodes kept across scene changes
    // included, in tree order; inactive nodes count, nodes waiting to be destroyed do not.
    static Node* Find(std::string_view name);
    // A node by a path that starts with a name found as by Find: "Modals/CanvasWin/CanvasBg".
    static Node* FindPath(std::string_view path);
    // A node below this one by slash-separated child names ("CanvasBg/CanvasMid/Reload");
    // inactive children count. nullptr when a step is missing.
    Node* FindChild(std::string_view path) const;
    // The first node of that name in this subtree (this node included), tree order.
    Node* FindInChildren(std::string_view name) const;

    // Lookups relative to this node's owner: the prefab instance it is part of (PrefabRoot),
    // else its scene; a name as by FindInChildren over the owner, and a path that starts with
    // such a name. Two instances of one prefab each find their own parts.
    Node* FindInOwner(std::string_view name) const;
    Node* FindPathInOwner(std::string_view path) const;
    // The root of the innermost prefab instance this node is part of (the node itself when it
    // is an instance's root), nullptr when it was not made from a prefab.
    Node* PrefabRoot() const;
    // The prefab an instance's root was made from ("Game/Prefabs/Tile"), "" for other nodes.
    const std::string& Prefab() const { return prefab_; }

    // Named groups ("Tiles"): a scene lists the live nodes of a group (Scene::NodesInGroup).
    void AddToGroup(std::string group);
    void RemoveFromGroup(std::string_view group);
    bool IsInGroup(std::string_view group) const;
    const std::vector<std::string>& Groups() const { return groups_; }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Layer() const { return layer_; }
    void SetLayer(std::string layer) { layer_ = std::move(layer); }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Node* Parent() const { return parent_; }
    // Moves this node under `parent` (nullptr: a root of its scene), as the last child.
    // keepWorldPosition keeps the pivot's screen position, the screen size and scale; otherwise
    // the rect's values stay as they are and so mean a place in the new parent.
    void SetParent(Node* parent, bool keepWorldPosition = false);
    std::span<const std::unique_ptr<Node>> Children() const { return children_; }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    Node* Child(int index) const;
    int SiblingIndex() const;
    void SetSiblingIndex(int index);  // clamped to the siblings
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    bool IsChildOf(const Node* ancestor) const;  // true for the node itself too
    Scene* GetScene() const;

    // Components.
    template <class T>
    T* Add() {
        auto owned = std::make_unique<T>();
        T* t = owned.get();
        AddComponent(std::move(owned), TypeOf<T>());
        return t;
    }
    // The first component that is a T (or derives from T), nullptr when none. Cheap: by the
    // components' type records, no dynamic_cast once a pair of types has been seen.
    template <class T>
    T* Get() const {
        for (auto& c : components_)
            if (T* t = ComponentAs<T>(c.get())) return t;
        return nullptr;
    }
    // This node first, then the subtree in tree order; inactive nodes only when asked.
    template <class T>
    T* GetInChildren(bool includeInactive = false) const {
        for (Node* n = const_cast<Node*>(this); n; n = n->NextInTree(this, includeInactive))
            if (auto* t = n->Get<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetAllInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Node* n = const_cast<Node*>(this); n; n = n->NextInTree(this, includeInactive))
            for (auto& c : n->components_)
                if (T* t = ComponentAs<T>(c.get())) out.push_back(t);
        return out;
    }
    std::span<const std::unique_ptr<Component>> Components() const { return components_; }
    // Adds a component made elsewhere (the scene loader, clones); `type` must be the record of
    // the component's own (most derived) class.
    Component* AddComponent(std::unique_ptr<Component> component, const TypeInfo& type);

    // A deep copy named after this node with "(Clone)" appended, or named `name`, with copies
    // of every component and child (groups and prefab origin included); references inside the
    // copied subtree point into the copy. It is placed as the last child of `parent`; Clone()
    // uses this node's parent.
    Node* Clone() const { return CloneInto(parent_); }
    Node* Clone(std::string name) const { return CloneInto(parent_, std::move(name)); }
    Node* CloneInto(Node* parent) const { return CloneInto(parent, name_ + "(Clone)"); }
    Node* CloneInto(Node* parent, std::string name) const;

    // Layout: the rect's values, and its results on demand (the chain from the root is laid
    // out again first, so a hook that just changed rects measures the new values).
    RectTransform rect;
    ::qm::Rect WorldRect();  // screen pixels
    Vec2 WorldPosition();    // the pivot, screen pixels
    Vec2 RectSize();         // own size, own units (canvas units)

    bool IsDestroyPending() const { return destroyPending_; }

    // For the draw pass, kept up to date as components come and go, so a frame reads them
    // without visiting every component: the first component whose type draws and how many
    // there are, and how many change how the subtree is drawn (a canvas, group or mask).
    Component* FirstDrawing() const { return firstDrawing_; }
    int DrawingCount() const { return drawingCount_; }
    int DrawStateCount() const { return drawStateCount_; }
    // Wholly outside its clipping masks at the last layout pass (not drawn then).
    bool ClippedOut() const { return clippedOut_; }

    // The next node after `n` in tree order within `root`'s subtree (nullptr at the end).
    Node* NextInTree(const Node* root, bool includeInactive) const;

    ~Node() override;

private:
    friend struct SceneAccess;
    explicit Node(std::string name) : name_(std::move(name)) {}

    std::string name_;
    std::string layer_ = "Default";
    Node* parent_ = nullptr;
    Scene* scene_ = nullptr;  // set on roots only
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<std::string> groups_;
    std::string prefab_;   // instance roots: the prefab they were made from
    int layoutHooks_ = 0;  // components whose type has a Layout hook
    Component* firstDrawing_ = nullptr;
    int drawingCount_ = 0;
    int drawStateCount_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyPending_ = false;
    bool clippedOut_ = false;  // wholly outside its clipping masks at the last layout pass
    // How far the subtree reached past this node's rect at its last full layout, in pixels.
    struct Reach {
        float left = 0, below = 0, right = 0, above = 0;
        bool known = false;
    } reach_;
};

// Deferred destruction: the node (with its subtree) or component dies at the end of the frame,
// its OnDisable and OnDestroy hooks run then and its tasks end. Destroying what is gone is a no-op.
void Destroy(Node* node);
void Destroy(Component* component);
template <class T>
void Destroy(const WeakRef<T>& ref) {
    Destroy(ref.Get());
}

// Keeps the node's root (and so the node) alive across scene changes.
void DontDestroyOnLoad(Node* node);

// The singleton rule of the game's controllers, for their Awake: `self` becomes `instance`
// unless a live other one holds it already (one of an unloaded scene is gone, so it does
// not); then the newcomer's node is destroyed and the answer is false.
//     void Awake() override { if (!ClaimInstance(Instance, *this)) return; ... }
template <class T>
bool ClaimInstance(WeakRef<T>& instance, T& self) {
    if (instance && instance.Get() != &self) {
        Destroy(self.Owner());
        return false;
    }
    instance = &self;
    return true;
}
template <class T>
bool ClaimInstance(Singleton<T>& instance, T& self) {
    return ClaimInstance(instance.Ref(), self);
}

inline bool Component::IsActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->ActiveInHierarchy() && !tornDown_;
}

template <class T>
T* Component::Get() const {
    return owner_ ? owner_->Get<T>() : nullptr;
}

}  // namespace qm
