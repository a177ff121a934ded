// Scenes from JSON: fields of every kind, replacement, kept nodes, background loads with held
// activation, reload by build position, singletons across scene changes, and bad files.
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "platform/scene/canvas.h"
#include "platform/scene/registry.h"
#include "platform/scene/task.h"
#include "scene_fixture.h"

namespace qm::test {
namespace {

// The game's singleton rule: the first live holder wins, a second one removes its node.
class Holder final : public Component {
public:
    static inline Singleton<Holder> Instance;
    void Awake() override { ClaimInstance(Instance, *this); }
};

enum class Fit { None, FitInParent, EnvelopeParent };

class Everything final : public Component {
public:
    static void Describe(ComponentType<Everything>& type) {
        type.Field("count", &Everything::count);
        type.Field("speed", &Everything::speed);
        type.Field("on", &Everything::on);
        type.Field("title", &Everything::title);
        type.Field("tint", &Everything::tint);
        type.Field("hex", &Everything::hex);
        type.Field("size", &Everything::size);
        type.Field("fit", &Everything::fit,
                   {{"FitInParent", Fit::FitInParent}, {"EnvelopeParent", Fit::EnvelopeParent}});
        type.Field("target", &Everything::target);
        type.Field("sibling", &Everything::sibling);
        type.Field("holder", &Everything::holder);
        type.Field("panels", &Everything::panels);
        type.Field("onClick", &Everything::onClick);
        type.Operation("Add", &Everything::AddTo);
        type.Operation("Rename", &Everything::Rename);
    }
    void AddTo(int n) { count += n; }
    void Rename(const std::string& name) { title = name; }

    int count = 0;
    float speed = 0;
    bool on = false;
    std::string title;
    Color tint, hex;
    Vec2 size;
    Fit fit = Fit::None;
    WeakRef<Node> target, sibling;
    WeakRef<Holder> holder;
    std::vector<WeakRef<Node>> panels;
    std::vector<Binding> onClick;
};

// Keeps a background load going the way the loader does.
class Loader final : public Component {
public:
    Task LoadSceneTask(std::string name) {
        load = SceneManager::LoadSceneAsync(name);
        load->allowSceneActivation = false;
        load->priority = 2;
        while (load->progress < 0.9f) {
            progressSeen.push_back(load->progress);
            co_await NextFrame();
        }
    }
    std::shared_ptr<SceneLoad> load;
    std::vector<float> progressSeen;
};

class SceneLoadTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Holder::Instance = nullptr;
        Registry::Register<Holder>();
        Registry::Register<Everything>();
        Registry::Register<Loader>();
        Write("BuildScenes", R"({"scenes": ["Game/Scenes/Loader", "Game/Scenes/MainMenu"]})");
        Write("Game/Scenes/Loader", R"({"nodes": [
            {"name": "Slider", "components": [{"type": "Loader"}]},
            {"name": "Modals", "components": [{"type": "Holder"}]}]})");
        Write("Game/Scenes/MainMenu", R"({"nodes": [
            {"name": "Menu", "components": [{"type": "Holder"}]},
            {"name": "Second", "components": [{"type": "Holder"}]}]})");
    }
};

// A canvas holding one field of every kind.
constexpr const char* kEveryKindScene = R"({"nodes": [
        {"name": "CanvasMain", "layer": "UI",
         "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
         "components": [
            {"type": "Canvas", "sortingOrder": 2},
            {"type": "CanvasScaler", "referenceResolution": [1440, 2960],
             "screenMatchMode": "MatchWidthOrHeight", "matchWidthOrHeight": 0.5},
            {"type": "Everything", "count": 3, "speed": 1.5, "on": true, "title": "Quillmoss",
             "tint": [1, 0, 0, 0.5], "hex": "#00FF0080", "size": [12, 0], "fit": "EnvelopeParent",
             "target": "CanvasMain/Modals/CanvasWin", "sibling": "./Modals",
             "holder": "CanvasMain/Modals", "panels": ["./Modals/CanvasWin", null],
             "onClick": [{"target": "CanvasMain", "component": "Everything", "operation": "Add",
                          "argument": 4},
                         {"component": "Everything", "operation": "Rename",
                          "argument": "renamed"}]}],
         "children": [{"name": "Modals", "components": [{"type": "Holder"}],
                       "children": [{"name": "CanvasWin", "active": false}]}]}]})";

TEST_F(SceneLoadTest, FieldsOfEveryKind) {
    Write("S", kEveryKindScene);
    ASSERT_TRUE(SceneManager::LoadScene("S"));
    Step();
    Node* canvas = Node::Find("CanvasMain");
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->Layer(), "UI");
    EXPECT_EQ(canvas->Get<Canvas>()->sortingOrder, 2);
    EXPECT_EQ(canvas->Get<CanvasScaler>()->referenceResolution, Vec2(1440, 2960));
    auto* e = canvas->Get<Everything>();
    EXPECT_EQ(e->count, 3);
    EXPECT_EQ(e->speed, 1.5f);
    EXPECT_TRUE(e->on);
    EXPECT_EQ(e->title, "Quillmoss");
    EXPECT_EQ(e->tint, Color(1, 0, 0, 0.5f));
    EXPECT_EQ(e->hex, Color(0, 1, 0, 128 / 255.0f));
    EXPECT_EQ(e->size, Vec2(12, 0));
    EXPECT_EQ(e->fit, Fit::EnvelopeParent);
    Node* win = Node::Find("CanvasWin");
    EXPECT_EQ(e->target.Get(), win);
    EXPECT_EQ(e->sibling.Get(), Node::Find("Modals"));
    EXPECT_EQ(e->holder.Get(), Node::Find("Modals")->Get<Holder>());
    ASSERT_EQ(e->panels.size(), 2u);
    EXPECT_EQ(e->panels[0].Get(), win);
    EXPECT_FALSE(e->panels[1]);
    ASSERT_EQ(e->onClick.size(), 2u);
    for (auto& b : e->onClick)
        EXPECT_TRUE(b.Invoke());
    EXPECT_EQ(e->count, 7);
    EXPECT_EQ(e->title, "renamed");
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "S");
    EXPECT_EQ(SceneManager::ActiveScene().BuildIndex(), -1);
}

// What Describe writes is what a scene would say: node paths from the root, colours in hex,
// enums by name, bindings whole; and a scene made of the written values loads the same fields.
TEST_F(SceneLoadTest, FieldsWriteBackAsAScenePutsThem) {
    Write("S", kEveryKindScene);
    ASSERT_TRUE(SceneManager::LoadScene("S"));
    Step();
    auto written = [](Component& c) {
        nlohmann::json j = nlohmann::json::object();
        for (const FieldInfo& f : c.Type().fields)
            f.write(c, j[f.name]);
        return j;
    };
    const nlohmann::json first = written(*Node::Find("CanvasMain")->Get<Everything>());
    EXPECT_EQ(first, nlohmann::json::parse(R"({
        "count": 3, "speed": 1.5, "on": true, "title": "Quillmoss",
        "tint": "#FF000080", "hex": "#00FF0080", "size": [12, 0], "fit": "EnvelopeParent",
        "target": "CanvasMain/Modals/CanvasWin", "sibling": "CanvasMain/Modals",
        "holder": "CanvasMain/Modals", "panels": ["CanvasMain/Modals/CanvasWin", null],
        "onClick": [{"target": "CanvasMain", "component": "Everything", "operation": "Add",
                     "argument": 4},
                    {"target": "CanvasMain", "component": "Everything", "operation": "Rename",
                     "argument": "renamed"}]})"));
    // Floats come back as the number written, not the double nearest the float.
    Node::Find("CanvasMain")->Get<Everything>()->speed = 0.1f;
    EXPECT_EQ(written(*Node::Find("CanvasMain")->Get<Everything>())["speed"].dump(), "0.1");

    nlohmann::json again = nlohmann::json::parse(kEveryKindScene);
    nlohmann::json& component = again["nodes"][0]["components"][2];
    component = first;
    component["type"] = "Everything";
    Write("T", again.dump());
    ASSERT_TRUE(SceneManager::LoadScene("T"));
    Step();
    EXPECT_EQ(written(*Node::Find("CanvasMain")->Get<Everything>()), first);
}

TEST_F(SceneLoadTest, LoadingReplacesTheSceneButKeepsKeptNodes) {
    ASSERT_TRUE(SceneManager::LoadScene(0));
    Step();
    WeakRef<Node> slider = Node::Find("Slider");
    WeakRef<Node> modals = Node::Find("Modals");
    DontDestroyOnLoad(slider.Get());
    WeakRef<Holder> first = Holder::Instance;
    ASSERT_TRUE(first);

    ASSERT_TRUE(SceneManager::LoadScene("Game/Scenes/MainMenu"));
    EXPECT_TRUE(modals);  // the frame that asked finishes on the old scene
    Step();
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Game/Scenes/MainMenu");
    EXPECT_EQ(SceneManager::ActiveScene().BuildIndex(), 1);
    EXPECT_FALSE(modals);
    EXPECT_FALSE(first);
    EXPECT_TRUE(slider);
    EXPECT_EQ(Node::Find("Slider"), slider.Get());
    // The old holder was gone before the new scene woke: the new one took over, and the
    // second holder of the same scene removed itself.
    ASSERT_TRUE(Holder::Instance);
    EXPECT_EQ(Holder::Instance->Owner()->Name(), "Menu");
    Step();
    EXPECT_EQ(Node::Find("Second"), nullptr);
    EXPECT_EQ(Holder::Instance->Owner()->Name(), "Menu");
}

TEST_F(SceneLoadTest, BackgroundLoadHoldsActivationAtNinetyPercent) {
    ASSERT_TRUE(SceneManager::LoadScene(0));
    Step();
    auto* loader = Node::Find("Slider")->Get<Loader>();
    loader->StartTask(loader->LoadSceneTask("Game/Scenes/MainMenu"));
    auto load = loader->load;
    ASSERT_TRUE(load);
    Step(10);
    EXPECT_FLOAT_EQ(load->progress, 0.9f);
    EXPECT_FALSE(load->isDone);
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Game/Scenes/Loader");
    // Progress rose, in steps, from 0 towards 0.9.
    ASSERT_GE(loader->progressSeen.size(), 2u);
    EXPECT_EQ(loader->progressSeen.front(), 0.0f);
    for (size_t i = 1; i < loader->progressSeen.size(); ++i)
        EXPECT_GT(loader->progressSeen[i], loader->progressSeen[i - 1]);

    load->allowSceneActivation = true;
    Step();
    EXPECT_TRUE(load->isDone);
    EXPECT_FLOAT_EQ(load->progress, 1.0f);
    EXPECT_FALSE(load->failed);
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Game/Scenes/MainMenu");
    EXPECT_EQ(Node::Find("Slider"), nullptr);
}

TEST_F(SceneLoadTest, ReloadByBuildPositionBringsAFreshScene) {
    ASSERT_TRUE(SceneManager::LoadScene(0));
    Step();
    WeakRef<Node> before = Node::Find("Slider");
    ASSERT_TRUE(SceneManager::LoadSceneAsync(SceneManager::ActiveScene().BuildIndex()));
    Step(5);
    EXPECT_EQ(SceneManager::ActiveScene().BuildIndex(), 0);
    EXPECT_FALSE(before);
    ASSERT_NE(Node::Find("Slider"), nullptr);
    EXPECT_EQ(SceneManager::SceneCountInBuild(), 2);
    EXPECT_EQ(SceneManager::SceneNameByBuildIndex(1), "Game/Scenes/MainMenu");

    Log::Capture log;
    EXPECT_FALSE(SceneManager::LoadScene(2));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(SceneManager::LoadSceneAsync(5)->failed);
}

struct BadScene {
    const char* what;
    const char* json;   // nullptr: no file at all
    const char* where;  // the error line after "<file>: "
};

TEST_F(SceneLoadTest, BadScenesFailWithTheirPlaceAndKeepTheCurrentScene) {
    const BadScene cases[] = {
        {"malformed JSON", "{\"nodes\": [ {\"name\": \"A\",, } ]}",
         "line 1, column 26: syntax error while parsing object key - unexpected ','; expected "
         "string literal"},
        {"missing file", nullptr, "/: scene file not found"},
        {"not a scene", R"([1, 2])", "/: expected {\"nodes\": [...]}"},
        {"unknown component", R"({"nodes": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         "/nodes/0/components/0/type: unknown component type \"Nope\""},
        {"unknown field",
         R"({"nodes": [{"name": "A"}, {"name": "B", "components": [{"type": "Everything", "colour": 1}]}]})",
         "/nodes/1/components/0/colour: unknown field \"colour\" of Everything"},
        {"wrong colour",
         R"({"nodes": [{"name": "A"}, {"name": "B"}, {"name": "C", "components": [{"type": "Everything", "tint": "red"}]}]})",
         "/nodes/2/components/0/tint: expected an RGBA colour"},
        {"wrong number",
         R"({"nodes": [{"name": "A", "components": [{"type": "Everything", "count": 1.5}]}]})",
         "/nodes/0/components/0/count: expected a whole number"},
        {"number too large for a float",
         R"({"nodes": [{"name": "A", "components": [{"type": "Everything", "speed": 1e300}]}]})",
         "/nodes/0/components/0/speed: expected a number"},
        {"whole number too large",
         R"({"nodes": [{"name": "A", "components": [{"type": "Everything", "count": 3000000000}]}]})",
         "/nodes/0/components/0/count: expected a whole number"},
        {"number too large for JSON", "{\"nodes\": [\n  {\"name\": \"A\", \"x\": 1e999}]}",
         "line 2, column 26: number overflow parsing '1e999'"},
        {"bad node reference",
         R"({"nodes": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Everything", "target": "A/Missing"}]}]}]})",
         "/nodes/0/children/0/components/0/target: no node at \"A/Missing\""},
        {"reference to a node without the component",
         R"({"nodes": [{"name": "A", "components": [{"type": "Everything", "holder": "A"}]}]})",
         "/nodes/0/components/0/holder: node \"A\" has no Holder"},
        {"unknown enum name",
         R"({"nodes": [{"name": "A", "components": [{"type": "Everything", "fit": "Stretch"}]}]})",
         "/nodes/0/components/0/fit: expected one of FitInParent, EnvelopeParent"},
        {"binding to a missing operation",
         R"({"nodes": [{"name": "A", "components": [{"type": "Everything", "onClick": [{"component": "Everything", "operation": "Fly"}]}]}]})",
         "/nodes/0/components/0/onClick: item 0: Everything has no operation \"Fly\""},
        {"unknown node key", R"({"nodes": [{"name": "A", "visible": true}]})",
         "/nodes/0/visible: unknown node key \"visible\""},
        {"node without a name", R"({"nodes": [{"components": []}]})",
         "/nodes/0/name: expected the node's name"},
        {"bad rect value", R"({"nodes": [{"name": "A", "rect": {"pivot": [0.5]}}]})",
         "/nodes/0/rect/pivot: expected [x, y]"},
    };
    ASSERT_TRUE(SceneManager::LoadScene(0));
    Step();
    for (const BadScene& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = std::string("Dev/Scenes/") + c.what;
        if (c.json) Write(name, c.json);
        Log::Capture log;
        EXPECT_FALSE(SceneManager::LoadScene(name));
        EXPECT_THAT(log.Entries(), ::testing::SizeIs(1));
        EXPECT_TRUE(log.Contains(FileOf(name) + ": " + c.where)) << log.Entries().at(0).text;
        // A background load fails the same way, over a few frames.
        auto load = SceneManager::LoadSceneAsync(name);
        Step(4);
        EXPECT_TRUE(load->failed);
        EXPECT_TRUE(load->isDone);
        Step();
        EXPECT_EQ(SceneManager::ActiveScene().Name(), "Game/Scenes/Loader");
        EXPECT_NE(Node::Find("Slider"), nullptr);
    }
}

}  // namespace
}  // namespace qm::test
