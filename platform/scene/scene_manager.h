#pragma once
// Scenes: node trees described as JSON under the assets folder by name
// ("Game/Scenes/MainMenu" → <assets>/Game/Scenes/MainMenu.json), with a build list
// (<assets>/BuildScenes.json: {"scenes": ["Game/Scenes/Loader", ...]}) that gives each scene a
// position; the loader scene is position 0. A scene missing from the list loads by name all
// the same, at position -1.
//
// Loading replaces the active scene: its nodes, components and tasks end (OnDisable,
// OnDestroy), except the roots kept by DontDestroyOnLoad. The replacement takes place at the
// start of the next frame, so the frame that asked for it finishes on the old scene.
// A scene that cannot be read (missing file, malformed JSON, unknown component or field, a
// value of the wrong kind, a bad reference) is not loaded: one error line names the file and
// the place in it, and the current scene stays.
//
// Scene file:
//   {"nodes": [ {"name": "CanvasMain", "active": true, "layer": "UI",
//                "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
//                         "anchoredPosition": [0, 0], "sizeDelta": [0, 0],
//                         "offsetMin": [0, 0], "offsetMax": [0, 0], "scale": [1, 1, 1]},
//                "components": [ {"type": "Canvas"},
//                                {"type": "Game", "enabled": true, "timer": "CanvasMain/Time"} ],
//                "children": [ ... ] } ]}
// Every key is optional but "name" and a component's "type"; offsets apply after the other
// rect values. Component fields are the ones its type describes (registry.h); references are
// resolved after the whole tree is built, so they may point forwards. "groups": ["Tiles"]
// puts a node in named groups (Scene::NodesInGroup).
//
// Prefabs: a dialog, a star row or a tile written once, in a file of its own holding one node
// object (<assets>/Game/Prefabs/Dialog.json: {"name": "Dialog", "components": [...],
// "children": [...]}), and placed in any scene or prefab by a node entry that names it:
//   {"instance": "Game/Prefabs/Dialog", "name": "QuitDialog", "active": true,
//    "rect": {"anchoredPosition": [0, 40]}, "groups": [...], "components": [...],
//    "children": [...],
//    "overrides": {"Title": {"Text": {"text": "Quit?"}}, ".": {"Dialog": {"modal": true}}}}
// The instance is the prefab's tree; its own "name", "active", "layer" and each "rect" value
// replace the prefab root's, its groups, components and children are added to the root, and
// "overrides" sets fields of components inside: keyed by the node's path below the root ("."
// for the root itself), then by the component's type (the node's first of exactly that type).
// Inside a prefab file, reference paths start at its own root, by the root's name in that file
// ("Dialog/Title", whatever the instance is called), or at the node holding the field ("./",
// "../"), and never leave the prefab; an override's references are read like those of the file
// that holds it. Prefabs may instance other prefabs, never themselves. Node::Instantiate places
// one from code. Node::FindInOwner finds a name within the instance a node is part of, so each
// instance finds its own parts.
//
// Object templates: a scene may also keep templates as ordinary (usually inactive) nodes, and
// code clones them (Node::Clone / CloneInto), as the level map does with its first tile.
//
// Limits: a scene or prefab file is at most 8 MB, its arrays and objects nest at most 256 deep,
// nodes (prefabs included) at most 100 deep and 50,000 in one scene; beyond them the scene is
// refused like any bad file. Counts a scene sets for code to loop over are bounded where their
// fields are described (ComponentType::Field with a minimum and a maximum).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class Node;

class Scene {
public:
    const std::string& Name() const { return name_; }
    int BuildIndex() const { return buildIndex_; }  // -1 when not in the build list
    const std::vector<std::unique_ptr<Node>>& Roots() const { return roots_; }
    // Lookups in this scene only: the first node of that name in tree order (inactive nodes
    // count, nodes waiting to be destroyed do not), and a path that starts with such a name.
    Node* Find(std::string_view name) const;
    Node* FindPath(std::string_view path) const;
    // The live nodes of a group in tree order, inactive ones included.
    std::vector<Node*> NodesInGroup(std::string_view group) const;
    ~Scene();

private:
    friend struct SceneAccess;
    std::string name_;
    int buildIndex_ = -1;
    bool live_ = false;  // false while a load builds it in the background
    std::vector<std::unique_ptr<Node>> roots_;
};

// A background scene load. The engine raises progress to 0.9 over a few frames (reading,
// parsing, building) and holds it there until allowSceneActivation is set; the scene then
// replaces the active one at the start of the next frame, progress becomes 1 and isDone true.
// A load that fails logs its error and ends with failed and isDone set. A held load whose
// handle nobody keeps any more is dropped (nothing could allow it). Loads that become ready
// in the same frame replace the scene one per frame, in the order they were started.
struct SceneLoad {
    float progress = 0;
    bool allowSceneActivation = true;
    int priority = 0;  // accepted and ignored
    bool isDone = false;
    bool failed = false;
};

namespace SceneManager {
// Returns false (and logs) when the scene cannot be read; the current scene stays.
bool LoadScene(std::string_view name);
bool LoadScene(int buildIndex);
std::shared_ptr<SceneLoad> LoadSceneAsync(std::string_view name);
std::shared_ptr<SceneLoad> LoadSceneAsync(int buildIndex);

const Scene& ActiveScene();
// The kept nodes (DontDestroyOnLoad) live in a scene of their own.
const Scene& KeptScene();

int SceneCountInBuild();
std::string SceneNameByBuildIndex(int buildIndex);  // "" when out of range
int BuildIndexOf(std::string_view name);            // -1 when not listed

// Ends every node, kept ones included, and every pending load, and forgets the build list
// (read again on next use): an empty active scene, as at start-up. For tests and the driver.
void Reset();
}  // namespace SceneManager

}  // namespace qm
