// Scenes from JSON: fields of every kind, prefab instances, replacement, kept nodes, background
// loads with held activation, reload by build position, singletons across scene changes, and
// bad files (limits included).
#include <gmock/gmock.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/scene/canvas.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/task.h"
#include "scene_fixture.h"

namespace qm::test {
namespace {

using ::testing::ElementsAre;

// The game's singleton rule: the first live holder wins, a second one removes its node.
class Holder final : public Component {
public:
    // Static, so it outlives the engine reset between tests; SetUp of the fixture below has to
    // clear it.
    static inline Singleton<Holder> Instance;
    void Awake() override { ClaimInstance(Instance, *this); }
};

// None has no name in the table given to Describe, so a scene cannot write it; it is what remains
// when the field is left out.
enum class Fit { None, FitInParent, EnvelopeParent };

class Everything final : public Component {
public:
    // Ties each JSON key to a member, and each operation name to a method that a binding may call.
    // A key not listed here is an error when a scene is loaded, and writing the fields back goes
    // through the same list.
    static void Describe(ComponentType<Everything>& type) {
        type.Field("count", &Everything::count);
        type.Field("speed", &Everything::speed);
        type.Field("on", &Everything::on);
        type.Field("title", &Everything::title);
        type.Field("tint", &Everything::tint);
        type.Field("hex", &Everything::hex);
        type.Field("size", &Everything::size);
        // The table gives the accepted spellings. The error for any other name lists them in this
        // order.
        type.Field("fit", &Everything::fit,
                   {{"FitInParent", Fit::FitInParent}, {"EnvelopeParent", Fit::EnvelopeParent}});
        type.Field("target", &Everything::target);
        type.Field("sibling", &Everything::sibling);
        type.Field("holder", &Everything::holder);
        type.Field("panels", &Everything::panels);
        type.Field("onClick", &Everything::onClick);
        // The name a scene uses is "Add", although the method is called AddTo; bindings find an
        // operation by the name registered here.
        type.Operation("Add", &Everything::AddTo);
        type.Operation("Rename", &Everything::Rename);
    }
    // Adds rather than sets, so a binding that ran twice or not at all would show: 3 with argument
    // 4 must give exactly 7.
    void AddTo(int n) { count += n; }
    void Rename(const std::string& name) { title = name; }

    int count = 0;
    float speed = 0;
    bool on = false;
    std::string title;
    // Two colours, so that one scene can cover both spellings: an array of four numbers and a
    // "#RRGGBBAA" string.
    Color tint, hex;
    Vec2 size;
    Fit fit = Fit::None;
    WeakRef<Node> target, sibling;
    // Typed by component: the scene still names a node, and loading looks up the Holder on it.
    WeakRef<Holder> holder;
    std::vector<WeakRef<Node>> panels;
    std::vector<Binding> onClick;
};

// A count the code loops over, so a scene may set it only within a bound.
class Grid final : public Component {
public:
    // The last two arguments are the inclusive bounds. 2000000000 fits an int, so only this bound
    // makes the loader reject it.
    static void Describe(ComponentType<Grid>& type) { type.Field("rows", &Grid::rows, 0, 100); }
    int rows = 0;
};

// Keeps a background load going the way the loader does.
class Loader final : public Component {
public:
    // The name is taken by value because the coroutine outlives the call: its frame keeps its own
    // copy, while a reference could dangle after the first co_await.
    Task LoadSceneTask(std::string name) {
        load = SceneManager::LoadSceneAsync(name);
        // Set before any frame can run, so the load cannot activate its scene before the hold is
        // in place.
        load->allowSceneActivation = false;
        load->priority = 2;
        // A held load stops at 0.9, so this loop ends although the scene is not active yet. Each
        // pass records one value and then waits a frame.
        while (load->progress < 0.9f) {
            progressSeen.push_back(load->progress);
            co_await NextFrame();
        }
    }
    // Shared, so a test can hold on to the load after this component has gone with its scene.
    std::shared_ptr<SceneLoad> load;
    std::vector<float> progressSeen;
};

class SceneLoadTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // A holder left over from an earlier test must not count as the first one.
        Holder::Instance = nullptr;
        Registry::Register<Holder>();
        Registry::Register<Everything>();
        Registry::Register<Grid>();
        Registry::Register<Loader>();
        // The position in this list is the build index: 0 is the loader scene and 1 the main menu.
        // Any other scene has index -1.
        Write("BuildScenes", R"({"scenes": ["Game/Scenes/Loader", "Game/Scenes/MainMenu"]})");
        Write("Game/Scenes/Loader", R"({"nodes": [
            {"name": "Slider", "components": [{"type": "Loader"}]},
            {"name": "Modals", "components": [{"type": "Holder"}]}]})");
        // Two holders in one scene: the first in the tree claims the instance, and the second has
        // to remove its own node.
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
    // LoadScene has only read the file so far; the frame makes the new scene the active one.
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
    // The last hex pair is the alpha: 80 is 128 of 255.
    EXPECT_EQ(e->hex, Color(0, 1, 0, 128 / 255.0f));
    EXPECT_EQ(e->size, Vec2(12, 0));
    EXPECT_EQ(e->fit, Fit::EnvelopeParent);
    Node* win = Node::Find("CanvasWin");
    EXPECT_EQ(e->target.Get(), win);
    EXPECT_EQ(e->sibling.Get(), Node::Find("Modals"));
    // The path names the node Modals, and the handle ends up on the component found there.
    EXPECT_EQ(e->holder.Get(), Node::Find("Modals")->Get<Holder>());
    ASSERT_EQ(e->panels.size(), 2u);
    EXPECT_EQ(e->panels[0].Get(), win);
    // A null in the list keeps its place as an empty handle instead of being dropped, so positions
    // match the scene file.
    EXPECT_FALSE(e->panels[1]);
    ASSERT_EQ(e->onClick.size(), 2u);
    // The second binding names no target in the scene, so it works on the node that holds it. Both
    // must find their operation and convert the argument, one a number and one a string.
    for (auto& b : e->onClick)
        EXPECT_TRUE(b.Invoke());
    EXPECT_EQ(e->count, 7);
    EXPECT_EQ(e->title, "renamed");
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "S");
    // "S" is not in the build list, so it has no position there.
    EXPECT_EQ(SceneManager::ActiveScene().BuildIndex(), -1);
}

// A dialog written once and used twice: each instance has its own parts, its own references
// into them, and its own overrides; what is not overridden stays as the prefab says.
TEST_F(SceneLoadTest, PrefabInstancedTwiceWithOverrides) {
    // The label's target names the prefab's root as "Button". The dialog below instances it under
    // the name "Ok", so the path has to be resolved by the prefab's own name, not by the name the
    // instance was given.
    Write("Game/Prefabs/Button", R"({"name": "Button", "groups": ["Buttons"],
        "children": [{"name": "Label",
                      "components": [{"type": "Everything", "title": "OK", "count": 1,
                                      "target": "Button"}]}]})");
    // The root is inactive, so an instance is hidden unless it says otherwise. Its references
    // cover each way of naming a part: from the root name, from the node itself with "./", and one
    // level up with "../". One of them leads into a nested instance.
    Write("Game/Prefabs/Dialog", R"({"name": "Dialog", "active": false,
        "rect": {"anchoredPosition": [10, 20], "sizeDelta": [300, 200]},
        "components": [{"type": "Everything", "title": "Dialog", "target": "Dialog/Ok/Label",
                        "sibling": "./Title", "panels": ["./Ok", "Dialog/Title"]}],
        "children": [{"name": "Title",
                      "components": [{"type": "Everything", "title": "?", "sibling": "../Ok"}]},
                     {"instance": "Game/Prefabs/Button", "name": "Ok"}]})");
    // Overrides are keyed by node path, then component type, then field. The first instance also
    // points a reference at Modals/Other, outside itself; the second adds a component and a child
    // of its own and changes its root through the path ".".
    Write("S", R"({"nodes": [{"name": "Modals", "children": [
        {"instance": "Game/Prefabs/Dialog", "name": "QuitDialog", "active": true,
         "overrides": {"Title": {"Everything": {"title": "Quit?"}},
                       "Ok/Label": {"Everything": {"title": "Yes", "target": "Modals/Other"}}}},
        {"instance": "Game/Prefabs/Dialog", "name": "NoNetDialog", "groups": ["Network"],
         "rect": {"anchoredPosition": [0, -5]},
         "components": [{"type": "Holder"}],
         "children": [{"name": "Retry"}],
         "overrides": {".": {"Everything": {"count": 2, "enabled": false}},
                       "Title": {"Everything": {"title": "No connection"}}}},
        {"name": "Other"}]}]})");
    ASSERT_TRUE(SceneManager::LoadScene("S"));
    Step();
    Node* quit = Node::Find("QuitDialog");
    Node* noNet = Node::Find("NoNetDialog");
    ASSERT_NE(quit, nullptr);
    ASSERT_NE(noNet, nullptr);

    // The instance's own keys win over the prefab's, the others stay.
    EXPECT_TRUE(quit->ActiveSelf());
    // This instance gives no "active" key, so the prefab's false stays.
    EXPECT_FALSE(noNet->ActiveSelf());
    EXPECT_EQ(quit->rect.anchoredPosition, Vec2(10, 20));
    // The rect is merged key by key: the instance replaces anchoredPosition, while sizeDelta still
    // comes from the prefab.
    EXPECT_EQ(noNet->rect.anchoredPosition, Vec2(0, -5));
    EXPECT_EQ(noNet->rect.sizeDelta, Vec2(300, 200));
    EXPECT_NE(noNet->Get<Holder>(), nullptr);
    EXPECT_EQ(noNet->ChildCount(), 3);  // Title, Ok, then its own Retry

    // Both instances get the same checks, each against its own parts. A reference left pointing
    // into the other instance would fail for one of the two.
    for (Node* dialog : {quit, noNet}) {
        SCOPED_TRACE(dialog->Name());
        EXPECT_EQ(dialog->Prefab(), "Game/Prefabs/Dialog");
        EXPECT_EQ(dialog->PrefabRoot(), dialog);
        auto* e = dialog->Get<Everything>();
        EXPECT_EQ(e->title, "Dialog");
        EXPECT_EQ(e->target.Get(), dialog->FindChild("Ok/Label"));  // the prefab's root name
        EXPECT_EQ(e->sibling.Get(), dialog->FindChild("Title"));
        ASSERT_EQ(e->panels.size(), 2u);
        EXPECT_EQ(e->panels[0].Get(), dialog->FindChild("Ok"));
        EXPECT_EQ(e->panels[1].Get(), dialog->FindChild("Title"));
        // Lookups relative to the owner find this instance's parts, not the first in the scene.
        Node* label = dialog->FindChild("Ok/Label");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->PrefabRoot(), dialog->FindChild("Ok"));  // the innermost instance
        EXPECT_EQ(dialog->FindChild("Title")->FindInOwner("Label"), label);
        EXPECT_EQ(dialog->FindChild("Title")->FindPathInOwner("Ok/Label"), label);
        EXPECT_EQ(dialog->FindChild("Title")->Get<Everything>()->sibling.Get(),
                  dialog->FindChild("Ok"));
    }
    EXPECT_EQ(quit->FindChild("Title")->Get<Everything>()->title, "Quit?");
    EXPECT_EQ(noNet->FindChild("Title")->Get<Everything>()->title, "No connection");
    // The path "." addresses the root of the instance. "enabled" can be overridden there like a
    // field, although Describe does not list it.
    EXPECT_EQ(noNet->Get<Everything>()->count, 2);
    EXPECT_FALSE(noNet->Get<Everything>()->Enabled());
    EXPECT_TRUE(quit->Get<Everything>()->Enabled());
    auto* yes = quit->FindChild("Ok/Label")->Get<Everything>();
    EXPECT_EQ(yes->title, "Yes");
    // Only title and target were overridden on this label, so the count is still the one from the
    // button prefab.
    EXPECT_EQ(yes->count, 1);
    EXPECT_EQ(yes->target.Get(), Node::Find("Other"));  // an override may point outside
    auto* ok = noNet->FindChild("Ok/Label")->Get<Everything>();
    // The same label without overrides, which shows that the changes to the first instance did not
    // reach the shared prefab.
    EXPECT_EQ(ok->title, "OK");
    EXPECT_EQ(ok->target.Get(), noNet->FindChild("Ok"));  // the inner prefab's root

    // Outside any prefab the owner is the scene.
    EXPECT_EQ(Node::Find("Other")->FindInOwner("Label"), quit->FindChild("Ok/Label"));
    const Scene& scene = SceneManager::ActiveScene();
    // A child added by the instance is found by path just like the parts from the prefab.
    EXPECT_EQ(scene.FindPath("NoNetDialog/Retry"), noNet->FindChild("Retry"));
    EXPECT_EQ(Node::Find("Other")->PrefabRoot(), nullptr);
    // Groups written in the prefab apply to every instance, here even to one nested in another
    // prefab, and come back in tree order.
    EXPECT_THAT(scene.NodesInGroup("Buttons"),
                ElementsAre(quit->FindChild("Ok"), noNet->FindChild("Ok")));
    EXPECT_THAT(scene.NodesInGroup("Network"), ElementsAre(noNet));

    // A clone of an instance is an instance of its own.
    Node* copy = noNet->Clone("SaveDialog");
    EXPECT_EQ(copy->Prefab(), "Game/Prefabs/Dialog");
    // The first Retry in the scene belongs to the original, so finding the copy's own proves that
    // the search stays inside the clone.
    EXPECT_EQ(copy->FindChild("Title")->FindInOwner("Retry"), copy->FindChild("Retry"));
    EXPECT_THAT(scene.NodesInGroup("Network"), ElementsAre(noNet, copy));
}

// Counts its wake-ups.
class Woken final : public Component {
public:
    void Awake() override { awakes++; }
    // Counted per component, so each instance can be checked by itself.
    int awakes = 0;
};

// Code places a prefab the way a scene does: its own parts and references, awake when live.
TEST_F(SceneLoadTest, CodeInstantiatesPrefabs) {
    // Registered here because no other test uses it; it has to come before the prefab is read.
    Registry::Register<Woken>();
    Write("Game/Prefabs/Tile", R"({"name": "Tile", "groups": ["Tiles"],
        "components": [{"type": "Woken"}, {"type": "Everything", "target": "Tile/Star"}],
        "children": [{"name": "Star"}]})");
    Write("S", R"({"nodes": [{"name": "Content"}, {"name": "Hidden", "active": false}]})");
    ASSERT_TRUE(SceneManager::LoadScene("S"));
    Step();
    Node* content = Node::Find("Content");
    // Returns the finished root in the same call. No Step runs before the checks below, so the
    // parts, references and groups are in place at once.
    Node* first = Node::Instantiate("Game/Prefabs/Tile", content);
    Node* second = Node::Instantiate("Game/Prefabs/Tile", content);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Parent(), content);
    EXPECT_EQ(second->SiblingIndex(), 1);
    EXPECT_EQ(second->Prefab(), "Game/Prefabs/Tile");
    // The prefab path "Tile/Star" fits both instances, which have the same root name. The second
    // one must still get its own star rather than the first match.
    EXPECT_EQ(second->Get<Everything>()->target.Get(), second->FindChild("Star"));
    // Awake has run exactly once, and without waiting for a frame.
    EXPECT_EQ(first->Get<Woken>()->awakes, 1);
    EXPECT_THAT(SceneManager::ActiveScene().NodesInGroup("Tiles"), ElementsAre(first, second));
    Node* hidden = Node::Instantiate("Game/Prefabs/Tile", Node::Find("Hidden"));
    EXPECT_EQ(hidden->Get<Woken>()->awakes, 0);  // wakes when shown
    Node* root = Node::Instantiate("Game/Prefabs/Tile");
    // With no parent given, the node becomes a root of the active scene.
    EXPECT_EQ(root->GetScene(), &SceneManager::ActiveScene());

    Log::Capture log;
    // A missing prefab gives a null result and a log entry, and leaves the parent as it was: the
    // child count below is still 2.
    EXPECT_EQ(Node::Instantiate("Game/Prefabs/Nope", content), nullptr);
    // The place is a bare "/instance", since the call comes from code and no scene position leads
    // up to it.
    EXPECT_TRUE(log.Contains("Node::Instantiate: /instance: no prefab \"Game/Prefabs/Nope\""))
        << log.Entries().at(0).text;
    EXPECT_EQ(content->ChildCount(), 2);
}

// What Describe writes is what a scene would say: node paths from the root, colours in hex,
// enums by name, bindings whole; and a scene made of the written values loads the same fields.
TEST_F(SceneLoadTest, FieldsWriteBackAsAScenePutsThem) {
    Write("S", kEveryKindScene);
    ASSERT_TRUE(SceneManager::LoadScene("S"));
    Step();
    // Goes through the described fields and lets each write its value into the slot under its own
    // name. The result therefore holds fields only: the component's type and its enabled state are
    // not part of it.
    auto written = [](Component& c) {
        nlohmann::json j = nlohmann::json::object();
        for (const FieldInfo& f : c.Type().fields)
            f.write(c, j[f.name]);
        return j;
    };
    const nlohmann::json first = written(*Node::Find("CanvasMain")->Get<Everything>());
    // The written form is uniform whatever the scene used. "./Modals" comes back as a path from
    // the root, the tint array as hex with 0.5 rounded to 80, and the second binding names the
    // target it had left out. The JSON comparison goes by numeric value, so 12 and 12.0 are equal.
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
    // Compared as text, because as a number the widened float, about 0.10000000149, would only
    // show up as a confusing mismatch.
    EXPECT_EQ(written(*Node::Find("CanvasMain")->Get<Everything>())["speed"].dump(), "0.1");

    nlohmann::json again = nlohmann::json::parse(kEveryKindScene);
    // Index 2 is Everything; Canvas and CanvasScaler come before it.
    nlohmann::json& component = again["nodes"][0]["components"][2];
    component = first;
    // The written fields do not include the type, and the loader needs it to know which component
    // to create.
    component["type"] = "Everything";
    Write("T", again.dump());
    ASSERT_TRUE(SceneManager::LoadScene("T"));
    Step();
    // The values taken before speed was changed went into the second scene, so 1.5 is expected
    // again. The colours were read from hex this time and must give the same hex again.
    EXPECT_EQ(written(*Node::Find("CanvasMain")->Get<Everything>()), first);
}

TEST_F(SceneLoadTest, LoadingReplacesTheSceneButKeepsKeptNodes) {
    ASSERT_TRUE(SceneManager::LoadScene(0));
    Step();
    // Weak handles, because the test asks after the change which of these nodes still exist.
    WeakRef<Node> slider = Node::Find("Slider");
    WeakRef<Node> modals = Node::Find("Modals");
    DontDestroyOnLoad(slider.Get());
    // Remembers the holder of the loader scene, to see later that it is really gone and not just
    // replaced.
    WeakRef<Holder> first = Holder::Instance;
    ASSERT_TRUE(first);

    ASSERT_TRUE(SceneManager::LoadScene("Game/Scenes/MainMenu"));
    EXPECT_TRUE(modals);  // the frame that asked finishes on the old scene
    Step();
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Game/Scenes/MainMenu");
    // Loaded by name, yet the index is known: the name is looked up in the build list.
    EXPECT_EQ(SceneManager::ActiveScene().BuildIndex(), 1);
    EXPECT_FALSE(modals);
    EXPECT_FALSE(first);
    EXPECT_TRUE(slider);
    // The kept node is the very same object, and the global lookup still finds it although it is
    // outside the active scene.
    EXPECT_EQ(Node::Find("Slider"), slider.Get());
    // The old holder was gone before the new scene woke: the new one took over, and the
    // second holder of the same scene removed itself.
    ASSERT_TRUE(Holder::Instance);
    EXPECT_EQ(Holder::Instance->Owner()->Name(), "Menu");
    Step();
    // Menu comes first in the tree and holds the instance, so Second is the one that goes.
    EXPECT_EQ(Node::Find("Second"), nullptr);
    EXPECT_EQ(Holder::Instance->Owner()->Name(), "Menu");
}

TEST_F(SceneLoadTest, BackgroundLoadHoldsActivationAtNinetyPercent) {
    ASSERT_TRUE(SceneManager::LoadScene(0));
    Step();
    auto* loader = Node::Find("Slider")->Get<Loader>();
    loader->StartTask(loader->LoadSceneTask("Game/Scenes/MainMenu"));
    // The task has run up to its first co_await inside StartTask, so the load is already there.
    // Copying the pointer keeps it readable after the scene change destroys Slider and its Loader.
    auto load = loader->load;
    ASSERT_TRUE(load);
    // More frames than the load needs, so it is seen waiting at 0.9 and not just passing it.
    Step(10);
    EXPECT_FLOAT_EQ(load->progress, 0.9f);
    EXPECT_FALSE(load->isDone);
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Game/Scenes/Loader");
    // Progress rose, in steps, from 0 towards 0.9.
    ASSERT_GE(loader->progressSeen.size(), 2u);
    // The first value is recorded before any frame has run, so nothing has been loaded yet.
    EXPECT_EQ(loader->progressSeen.front(), 0.0f);
    for (size_t i = 1; i < loader->progressSeen.size(); ++i)
        EXPECT_GT(loader->progressSeen[i], loader->progressSeen[i - 1]);

    // The hold is looked at again in the next frame: one Step is enough to activate the scene and
    // take progress from 0.9 to 1.
    load->allowSceneActivation = true;
    Step();
    EXPECT_TRUE(load->isDone);
    EXPECT_FLOAT_EQ(load->progress, 1.0f);
    EXPECT_FALSE(load->failed);
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Game/Scenes/MainMenu");
    // Slider was not marked to be kept, so it goes with the loader scene.
    EXPECT_EQ(Node::Find("Slider"), nullptr);
}

TEST_F(SceneLoadTest, ReloadByBuildPositionBringsAFreshScene) {
    ASSERT_TRUE(SceneManager::LoadScene(0));
    Step();
    WeakRef<Node> before = Node::Find("Slider");
    // The active scene is at 0, so it is asked to load itself. The result is a new tree, not the
    // old one carried over.
    ASSERT_TRUE(SceneManager::LoadSceneAsync(SceneManager::ActiveScene().BuildIndex()));
    // A background load spreads over several frames. Nothing holds its activation here, so it
    // completes by itself.
    Step(5);
    EXPECT_EQ(SceneManager::ActiveScene().BuildIndex(), 0);
    // The name is found again in the next check, but the old handle is dead: the node was built
    // anew.
    EXPECT_FALSE(before);
    ASSERT_NE(Node::Find("Slider"), nullptr);
    EXPECT_EQ(SceneManager::SceneCountInBuild(), 2);
    EXPECT_EQ(SceneManager::SceneNameByBuildIndex(1), "Game/Scenes/MainMenu");

    Log::Capture log;
    // With two scenes in the list, 2 is the first index past the end.
    EXPECT_FALSE(SceneManager::LoadScene(2));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    // A bad index still gives a load object, already marked as failed before any frame runs, so
    // callers can read it without a null check.
    EXPECT_TRUE(SceneManager::LoadSceneAsync(5)->failed);
}

struct BadScene {
    // Serves as trace text and as the scene's file name, so it has to be different for each case.
    std::string what;
    std::optional<std::string> json;  // none: no file at all
    std::string where;                // the error line after "<file>: "
    std::string file = "";            // the file the line names, when not the scene's
};

// `inner` wrapped in `levels` nodes, each the only child of the one before.
std::string Nested(int levels, const std::string& inner) {
    std::string out = inner;
    // Builds from the inside out: each pass puts the text so far into one more node. Two levels
    // around X give N holding N holding X.
    for (int i = 0; i < levels; ++i)
        out = R"({"name": "N", "children": [)" + out + "]}";
    return out;
}

TEST_F(SceneLoadTest, BadScenesFailWithTheirPlaceAndKeepTheCurrentScene) {
    Write("Game/Prefabs/Plain", R"({"name": "Plain", "children": [
        {"name": "Label", "components": [{"type": "Everything"}]}]})");
    // The prefab contains an instance of itself, so expanding it without a check would never end.
    Write("Game/Prefabs/Loop", R"({"name": "Loop", "children": [
        {"name": "A", "children": [{"instance": "Game/Prefabs/Loop"}]}]})");
    Write("Game/Prefabs/Broken", R"({"name": "Broken", "children": [
        {"name": "A", "components": [{"type": "Everything", "tint": "red"}]}]})");
    // The path leads out of the prefab. The scene that uses it does have a node named Outside, so
    // the case shows that a prefab cannot reach it.
    Write("Game/Prefabs/Leaky", R"({"name": "Leaky",
        "components": [{"type": "Everything", "target": "../Outside"}]})");
    // An error inside a prefab names the prefab's file first. This is the tail that adds where the
    // scene placed the instance; it relies on the loop below storing each scene under Dev/Scenes
    // with the case's name.
    auto instancedAt = [&](const std::string& what, const std::string& where) {
        return " (instanced at " + FileOf("Dev/Scenes/" + what) + ": " + where + ")";
    };
    std::string deepPath = "/nodes/0", nodePath = "/nodes/0";
    // Each node level costs two JSON levels, its object and its "children" array. The object at
    // /nodes/0 is at depth 3, so with the limit of 256 the first one too deep is at 3 + 2 × 127 =
    // 257, which is 127 steps down: (256 - 2) / 2.
    for (int i = 0; i < (detail::kMaxJsonDepth - 2) / 2; ++i)
        deepPath += "/children/0";
    // The node at /nodes/0 is level 1, so 100 steps down is level 101, the first beyond the limit.
    // The JSON there is still shallow enough for its own limit, so this one answers.
    for (int i = 0; i < detail::kMaxNodeDepth; ++i)
        nodePath += "/children/0";
    // One node plus the full limit makes 50001, and the last of them, at index 50000, is the one
    // reported.
    std::string manyNodes = R"({"nodes": [{"name": "N"})";
    for (int i = 0; i < detail::kMaxSceneNodes; ++i)
        manyNodes += R"(, {"name": "N"})";
    manyNodes += "]}";

    // Each case has one fault and expects the exact place, mostly as a path into the JSON, and for
    // syntax errors as line and column. Some are valid JSON that does not fit the member:
    // 3000000000 is above the int maximum of 2147483647, and 1e300 is beyond a float. The last
    // file is a correct empty scene padded with spaces, so only its size can make it fail.
    const BadScene cases[] = {
        {"malformed JSON", "{\"nodes\": [ {\"name\": \"A\",, } ]}",
         "line 1, column 26: syntax error while parsing object key - unexpected ','; expected "
         "string literal"},
        {"missing file", std::nullopt, "/: scene file not found"},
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
        {"count beyond its bound",
         R"({"nodes": [{"name": "A", "components": [{"type": "Grid", "rows": 2000000000}]}]})",
         "/nodes/0/components/0/rows: expected a whole number from 0 to 100"},
        {"missing prefab", R"({"nodes": [{"instance": "Game/Prefabs/Nope"}]})",
         "/nodes/0/instance: no prefab \"Game/Prefabs/Nope\""},
        {"prefab in itself", R"({"nodes": [{"instance": "Game/Prefabs/Loop"}]})",
         "/children/0/children/0/instance: prefab \"Game/Prefabs/Loop\" instances itself "
         "(Game/Prefabs/Loop -> Game/Prefabs/Loop)" +
             instancedAt("prefab in itself", "/nodes/0/instance"),
         "Game/Prefabs/Loop"},
        {"bad value inside a prefab",
         R"({"nodes": [{"name": "A"}, {"instance": "Game/Prefabs/Broken"}]})",
         "/children/0/components/0/tint: expected an RGBA colour" +
             instancedAt("bad value inside a prefab", "/nodes/1/instance"),
         "Game/Prefabs/Broken"},
        {"prefab reaching outside itself",
         R"({"nodes": [{"name": "Outside"}, {"instance": "Game/Prefabs/Leaky"}]})",
         "/components/0/target: no node at \"../Outside\"" +
             instancedAt("prefab reaching outside itself", "/nodes/1/instance"),
         "Game/Prefabs/Leaky"},
        {"override of a missing node",
         R"({"nodes": [{"instance": "Game/Prefabs/Plain", "overrides": {"Nope": {}}}]})",
         "/nodes/0/overrides/Nope: no node \"Nope\" in the instance"},
        {"override of a missing component",
         R"({"nodes": [{"instance": "Game/Prefabs/Plain", "overrides": {"Label": {"Holder": {}}}}]})",
         "/nodes/0/overrides/Label/Holder: node \"Label\" has no Holder"},
        {"override of an unknown field",
         R"({"nodes": [{"instance": "Game/Prefabs/Plain",
                        "overrides": {"Label": {"Everything": {"colour": 1}}}}]})",
         "/nodes/0/overrides/Label/Everything/colour: unknown field \"colour\" of Everything"},
        {"overrides without an instance", R"({"nodes": [{"name": "A", "overrides": {}}]})",
         "/nodes/0/overrides: unknown node key \"overrides\""},
        {"children nested 5,000 deep", R"({"nodes": [)" + Nested(5000, "{}") + "]}",
         deepPath + ": arrays and objects nested deeper than 256 levels"},
        {"nodes nested too deep",
         R"({"nodes": [)" + Nested(detail::kMaxNodeDepth + 1, R"({"name": "Leaf"})") + "]}",
         nodePath + ": nodes nested deeper than 100 levels"},
        {"too many nodes", manyNodes, "/nodes/50000: more than 50000 nodes"},
        {"file too large", R"({"nodes": []})" + std::string(detail::kMaxSceneFileBytes, ' '),
         "/: cannot read the file (larger than 8388608 bytes)"},
    };
    // A good scene comes first, so that each failing load has something to leave untouched.
    ASSERT_TRUE(SceneManager::LoadScene(0));
    Step();
    for (const BadScene& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "Dev/Scenes/" + c.what;
        if (c.json) Write(name, *c.json);
        // A new capture for each case, so entries from the one before do not count.
        Log::Capture log;
        EXPECT_FALSE(SceneManager::LoadScene(name));
        // Exactly one entry: a fault is reported once, without follow-up errors. ASSERT leaves the
        // test here, since the message below reads entry 0.
        ASSERT_THAT(log.Entries(), ::testing::SizeIs(1));
        // Faults inside a prefab are reported under the prefab's file, all others under the
        // scene's.
        std::string file = FileOf(c.file.empty() ? name : c.file);
        EXPECT_TRUE(log.Contains(file + ": " + c.where)) << log.Entries().at(0).text;
        // A background load fails the same way, over a few frames.
        auto load = SceneManager::LoadSceneAsync(name);
        Step(4);
        EXPECT_TRUE(load->failed);
        // A failed load counts as done too, so code waiting for isDone does not hang.
        EXPECT_TRUE(load->isDone);
        // One more frame, to show that the failed load does not replace the scene later either.
        Step();
        EXPECT_EQ(SceneManager::ActiveScene().Name(), "Game/Scenes/Loader");
        // The name of the scene alone would not prove that its nodes survived.
        EXPECT_NE(Node::Find("Slider"), nullptr);
    }
}

}  // namespace
}  // namespace qm::test
