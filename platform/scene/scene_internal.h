#pragma once
// Engine-internal state of the scene library: the live scenes, the hook queues and the
// helpers that reach the private parts of nodes, components and scenes. Not for game code.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/engine.h"
#include "platform/scene/component.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_manager.h"

namespace qm {

struct SceneAccess {
    static std::unique_ptr<Node> NewNode(std::string name) {
        return std::unique_ptr<Node>(new Node(std::move(name)));
    }
    static std::unique_ptr<Scene> NewScene(std::string name, int buildIndex, bool live) {
        auto s = std::make_unique<Scene>();
        s->name_ = std::move(name);
        s->buildIndex_ = buildIndex;
        s->live_ = live;
        return s;
    }
    static std::vector<std::unique_ptr<Node>>& Roots(Scene& s) { return s.roots_; }
    static bool& Live(Scene& s) { return s.live_; }
    static std::vector<std::unique_ptr<Node>>& Children(Node& n) { return n.children_; }
    static std::vector<std::unique_ptr<Component>>& Components(Node& n) { return n.components_; }
    static Node*& Parent(Node& n) { return n.parent_; }
    static Scene*& SceneOf(Node& n) { return n.scene_; }
    static bool& ActiveInHierarchy(Node& n) { return n.activeInHierarchy_; }
    static bool& DestroyPending(Node& n) { return n.destroyPending_; }
    static int& LayoutHooks(Node& n) { return n.layoutHooks_; }
    static std::string& Prefab(Node& n) { return n.prefab_; }
    static std::vector<std::string>& Groups(Node& n) { return n.groups_; }
    static bool& ClippedOut(Node& n) { return n.clippedOut_; }
    static Component*& FirstDrawing(Node& n) { return n.firstDrawing_; }
    static int& DrawingCount(Node& n) { return n.drawingCount_; }
    static int& DrawStateCount(Node& n) { return n.drawStateCount_; }
    static Node::Reach& Reach(Node& n) { return n.reach_; }

    static Node*& Owner(Component& c) { return c.owner_; }
    static const TypeInfo*& Type(Component& c) { return c.type_; }
    static uint64_t& Seq(Component& c) { return c.seq_; }
    static int& TaskRefs(Component& c) { return c.taskRefs_; }
    static bool& Enabled(Component& c) { return c.enabled_; }
    static bool& Awoken(Component& c) { return c.awoken_; }
    static bool& OnEnableCalled(Component& c) { return c.onEnableCalled_; }
    static bool& Started(Component& c) { return c.started_; }
    static bool& StartQueued(Component& c) { return c.startQueued_; }
    static bool& DestroyPending(Component& c) { return c.destroyPending_; }
    static bool& TornDown(Component& c) { return c.tornDown_; }
};

namespace detail {

struct World {
    World();
    void Stop();  // ends every scene and task (the engine context's reset)
    std::unique_ptr<Scene> active;
    std::unique_ptr<Scene> kept;
    std::vector<Component*> updates;  // started components by (order, seq)
    std::vector<Component*> startQueue;
    std::vector<ObjectId> destroyQueue;
    uint64_t nextSeq = 1;
    bool redraw = true;
};
World& TheWorld();

// The node is part of a scene whose hooks run (not one being built by a load).
bool IsLive(const Node& node);
Node* RootOf(Node& node);
// Assigns the creation order of a component just attached to a node.
void Attach(Node& node, std::unique_ptr<Component> component, const TypeInfo& type);

// Awake (where not yet run) and OnEnable the components of the subtree's nodes that are
// active in the hierarchy: by execution order, then tree order.
void ActivateSubtree(Node& root);
void ActivateNodes(const std::vector<Node*>& roots);  // several trees as one (a scene)
// OnDisable for the subtree's components that had OnEnable.
void DeactivateSubtree(Node& root);
void RecomputeActive(Node& node, bool parentActive);
// A new instance of a prefab (scene_loader.cpp), not placed anywhere: nodes and components
// made, fields set, no hook run. nullptr, with one error line, when it cannot be made.
std::unique_ptr<Node> BuildInstance(std::string_view prefab);

// OnDisable/OnDestroy and task ends, without freeing; then FreeTornDown drops them from the
// hook lists (call it before freeing the objects).
void TearDown(Component& c);
void TearDownSubtree(Node& node);
void DropTornDown();

void RunStarts();
void RunUpdates();
void ProcessDestroys();
void QueueStart(Component& c);

// Layout (layout.cpp).
void LayoutPass();
LayoutFrame ScreenFrame();
void RunLayoutHooks(Node& node);

// Tasks (task.cpp).
void RunTasks();
void KillTasksOf(Component& c);
void KillAllTasks();
bool AnyTaskWaitsForFrame();
std::optional<double> NextTaskDeadline();

// Scenes (scene_manager.cpp).
void SceneStep();
void AdvanceTime(float delta);

}  // namespace detail
}  // namespace qm
