// Any bytes as a scene file: the loader reports an error or builds a scene, and never
// crashes. A built scene is also cloned and dropped again. The scene may place the prefab
// "Fuzz/Tile".
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/assets.h"
#include "platform/base/log.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_internal.h"
#include "platform/scene/scene_loader.h"

namespace {

enum class Mode { A, B };

// Offers the scene text numbers, strings, a colour, vectors, an enum, references to a node and to
// a component, and lists, so that arbitrary input can reach the reader of each kind.
class Fields final : public qm::Component {
public:
    static void Describe(qm::ComponentType<Fields>& type) {
        type.Field("i", &Fields::i);
        type.Field("f", &Fields::f);
        type.Field("b", &Fields::b);
        type.Field("s", &Fields::s);
        type.Field("c", &Fields::c);
        type.Field("v", &Fields::v);
        type.Field("w", &Fields::w);
        // The enum is read by name through this table, so a new Mode value needs an entry here.
        type.Field("m", &Fields::m, {{"A", Mode::A}, {"B", Mode::B}});
        type.Field("node", &Fields::node);
        type.Field("self", &Fields::self);
        type.Field("nodes", &Fields::nodes);
        type.Field("click", &Fields::click);
        type.Operation("Op", &Fields::Op);
    }
    // Gives click bindings an operation with an argument to name.
    void Op(int x) { i = x; }
    int i = 0;
    float f = 0;
    bool b = false;
    std::string s;
    qm::Color c;
    qm::Vec2 v;
    qm::Vec3 w;
    Mode m = Mode::A;
    qm::WeakRef<qm::Node> node;
    qm::WeakRef<Fields> self;
    std::vector<qm::WeakRef<qm::Node>> nodes;
    std::vector<qm::Binding> click;
};

// An assets folder holding one prefab, removed when the run ends.
struct PrefabFolder {
    // Can use dir at once, since member initialisers run before the constructor's body. The prefab
    // points down from the tile to its star and up from the star with "..", so references in both
    // directions have to be resolved.
    PrefabFolder() {
        std::filesystem::create_directories(dir / "Fuzz");
        std::ofstream(dir / "Fuzz" / "Tile.json") << R"({"name": "Tile", "groups": ["Tiles"],
            "components": [{"type": "Fields", "node": "Tile/Star", "self": ".", "i": 1}],
            "children": [{"name": "Star", "components": [{"type": "Fields", "node": ".."}]}]})";
        qm::Assets::SetRoot(dir);
    }
    ~PrefabFolder() { std::filesystem::remove_all(dir); }
    // The process id keeps fuzzers running side by side out of each other's folders.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qm_fuzz_scene_" + std::to_string(getpid()));
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Set up on the first input only and kept for the whole run. The folder object is static as
    // well, so its destructor removes the files at exit and not when the lambda returns.
    static const bool once = [] {
        qm::Log::SetEcho(false);
        qm::Registry::Register<Fields>();
        static PrefabFolder prefabs;
        return true;
    }();
    (void)once;
    qm::detail::SceneSource src;
    src.name = "Fuzz";
    src.file = "Fuzz.json";
    // The input has no terminator and may hold zero bytes, so its length is passed explicitly.
    src.text.assign(reinterpret_cast<const char*>(data), size);
    if (!qm::detail::ParseScene(src)) return 0;
    auto scene = qm::detail::BuildScene(src);
    if (!scene) return 0;
    // Clones the first root only; a scene without roots clones nothing.
    for (auto& root : qm::SceneAccess::Roots(*scene)) {
        qm::Node* copy = root->Clone();
        (void)copy;
        break;
    }
    return 0;
}
