// Scene replacement, background loads and the build list.
#include "platform/scene/scene_manager.h"

#include <fstream>

#include "platform/base/assets.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/scene/scene_internal.h"
#include "platform/scene/scene_loader.h"

namespace qm {

using A = SceneAccess;
using detail::TheWorld;

namespace {
// One background load. The caller's handle and this record share op; src carries the text and then
// the parsed document between stages, and built owns the finished scene until it may go live.
struct AsyncLoad {
    std::shared_ptr<SceneLoad> op;
    detail::SceneSource src;
    int stage = 0;  // 0 read, 1 parse, 2 build, 3 held until activation is allowed
    std::unique_ptr<Scene> built;
};

struct Manager {
    std::unique_ptr<Scene> next;  // a LoadScene waiting for the next frame
    std::vector<std::unique_ptr<AsyncLoad>> loads;
    bool buildListRead = false;
    std::vector<std::string> buildList;
};
Manager& M() { return Engine::Current().Get<Manager>(); }

// Reads the list on first use and keeps it. The flag is set before the file is tried, so a missing
// or bad file leaves an empty list and is neither read nor logged again until Reset. One entry
// that is not a string empties the whole list, so positions never come from a partial one.
const std::vector<std::string>& BuildList() {
    Manager& m = M();
    if (m.buildListRead) return m.buildList;
    m.buildListRead = true;
    auto path = Assets::Resolve("BuildScenes", {".json"});
    if (!path) return m.buildList;
    const auto bytes = Files::Current().Read(*path);
    auto doc = bytes ? nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false)
                     : nlohmann::json();
    if (!bytes || doc.is_discarded() || !doc.is_object() || !doc.contains("scenes") ||
        !doc["scenes"].is_array()) {
        Log::Error(path->string() + ": expected {\"scenes\": [names...]}");
        return m.buildList;
    }
    const auto& scenes = doc["scenes"];
    for (size_t i = 0; i < scenes.size(); ++i) {
        if (!scenes[i].is_string()) {
            Log::Error(path->string() + ": /scenes/" + std::to_string(i) + ": expected a name");
            m.buildList.clear();
            return m.buildList;
        }
        m.buildList.push_back(scenes[i].get<std::string>());
    }
    return m.buildList;
}

void EndScene(std::unique_ptr<Scene> scene) {
    if (!scene) return;
    for (auto& root : A::Roots(*scene))
        detail::TearDownSubtree(*root);
    detail::DropTornDown();
    scene.reset();
}

// The old scene ends entirely before the new one's Awake hooks run, so a singleton handle of
// the old scene reads as absent there.
void Switch(std::unique_ptr<Scene> next) {
    detail::World& w = TheWorld();
    EndScene(std::move(w.active));
    w.active = std::move(next);
    A::Live(*w.active) = true;
    // Activation can run hooks that change the scene's root list, so it gets a copy.
    std::vector<Node*> roots;
    for (auto& root : A::Roots(*w.active))
        roots.push_back(root.get());
    detail::ActivateNodes(roots);
    w.redraw = true;
    detail::LayoutPass();
}

bool Prepare(detail::SceneSource& src) { return detail::ReadScene(src) && detail::ParseScene(src); }

// With three scenes listed, 0 to 2 pass, while -1 and 3 are logged and refused. An empty list
// refuses every position.
bool ValidIndex(int buildIndex) {
    int count = static_cast<int>(BuildList().size());
    if (buildIndex >= 0 && buildIndex < count) return true;
    Log::Error("Scene build position " + std::to_string(buildIndex) + " is not in the build (" +
               std::to_string(count) + " scenes)");
    return false;
}
}  // namespace

// Defined here because the header only declares Node, and destroying the root pointers needs the
// full type.
Scene::~Scene() = default;

namespace SceneManager {

// Reads, parses and builds at once, so the caller learns of a bad scene; only the switch waits for
// SceneStep. A second successful call before then replaces the waiting scene, and a failed one
// leaves it in place.
bool LoadScene(std::string_view name) {
    detail::SceneSource src;
    src.name = std::string(name);
    src.buildIndex = BuildIndexOf(name);
    if (!Prepare(src)) return false;
    auto scene = detail::BuildScene(src);
    if (!scene) return false;
    M().next = std::move(scene);
    return true;
}

bool LoadScene(int buildIndex) {
    if (!ValidIndex(buildIndex)) return false;
    return LoadScene(BuildList()[static_cast<size_t>(buildIndex)]);
}

std::shared_ptr<SceneLoad> LoadSceneAsync(std::string_view name) {
    auto load = std::make_unique<AsyncLoad>();
    load->op = std::make_shared<SceneLoad>();
    load->src.name = std::string(name);
    load->src.buildIndex = BuildIndexOf(name);
    // Copied before load is moved into the queue and becomes null.
    auto op = load->op;
    M().loads.push_back(std::move(load));
    return op;
}

std::shared_ptr<SceneLoad> LoadSceneAsync(int buildIndex) {
    if (!ValidIndex(buildIndex)) {
        // A finished, failed handle rather than null, so callers can poll it like any other.
        auto op = std::make_shared<SceneLoad>();
        op->failed = op->isDone = true;
        return op;
    }
    return LoadSceneAsync(BuildList()[static_cast<size_t>(buildIndex)]);
}

const Scene& ActiveScene() { return *TheWorld().active; }
const Scene& KeptScene() { return *TheWorld().kept; }

int SceneCountInBuild() { return static_cast<int>(BuildList().size()); }

std::string SceneNameByBuildIndex(int buildIndex) {
    const auto& list = BuildList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(list.size())) return "";
    return list[static_cast<size_t>(buildIndex)];
}

// A name listed twice gets its first position.
int BuildIndexOf(std::string_view name) {
    const auto& list = BuildList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) return static_cast<int>(i);
    return -1;
}

void Reset() {
    detail::World& w = TheWorld();
    EndScene(std::move(w.active));
    EndScene(std::move(w.kept));
    detail::KillAllTasks();
    w.updates.clear();
    w.startQueue.clear();
    w.destroyQueue.clear();
    w.active = A::NewScene("", -1, true);
    w.kept = A::NewScene("DontDestroyOnLoad", -1, true);
    w.redraw = true;
    Manager& m = M();
    // Scenes still waiting here were never live, so they are freed without going through EndScene.
    m.next.reset();
    m.loads.clear();
    m.buildListRead = false;
    m.buildList.clear();
}

}  // namespace SceneManager

// Moves each load that is not yet held on by one stage, and makes at most one switch, a waiting
// LoadScene first. A load is read, parsed and built in three calls, so it can replace the scene in
// the fourth at the earliest.
void detail::SceneStep() {
    Manager& m = M();
    bool switched = false;
    if (m.next) {
        // Moving empties next before the hooks run, so a LoadScene called from an Awake waits for
        // the following step.
        Switch(std::move(m.next));
        switched = true;
    }
    for (size_t i = 0; i < m.loads.size();) {
        // Hooks run by Switch may queue more loads and grow the vector. The record lives on the
        // heap and the loop goes by index, so neither is upset by that.
        AsyncLoad& l = *m.loads[i];
        bool ok = true;
        switch (l.stage) {
            case 0: ok = ReadScene(l.src); break;
            case 1:
                ok = ParseScene(l.src);
                // The document replaces the text, so its memory is given back now rather than kept
                // while the load is held.
                l.src.text.clear();
                l.src.text.shrink_to_fit();
                break;
            case 2:
                l.built = BuildScene(l.src);
                l.src.doc = nullptr;
                ok = l.built != nullptr;
                break;
            default:
                // Held, and nobody keeps the handle that could allow it: it never can be.
                if (!l.op->allowSceneActivation && l.op.use_count() == 1) {
                    m.loads.erase(m.loads.begin() + static_cast<long>(i));
                    continue;
                }
                if (l.op->allowSceneActivation && !switched) {
                    Switch(std::move(l.built));
                    switched = true;
                    // Set after Switch, so hooks of the new scene still see this load as
                    // unfinished.
                    l.op->progress = 1;
                    l.op->isDone = true;
                    m.loads.erase(m.loads.begin() + static_cast<long>(i));
                    continue;
                }
                ++i;
                continue;
        }
        if (!ok) {
            // The handle is updated first, since the erase destroys the record l refers to.
            l.op->failed = l.op->isDone = true;
            m.loads.erase(m.loads.begin() + static_cast<long>(i));
            continue;
        }
        l.stage++;
        l.op->progress = 0.3f * static_cast<float>(l.stage);
        // 0.3f * 3 rounds to just above 0.9f; the constant lets callers compare exactly.
        if (l.stage == 3) l.op->progress = 0.9f;
        ++i;
    }
}

}  // namespace qm
