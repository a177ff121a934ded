// The node tree: lookups, clones, re-parenting, sibling order, weak handles and draw order.
#include <gmock/gmock.h>

#include "platform/scene/canvas.h"
#include "platform/scene/draw_order.h"
#include "platform/scene/registry.h"
#include "scene_fixture.h"

namespace qm::test {
namespace {

using ::testing::ElementsAre;

// A tile of the level grid, as far as a clone is concerned: plain values, references to its
// own parts and to something outside it, a code-only list, and a binding to itself.
class Tile final : public Component {
public:
    // Fields named here can be set from JSON, and the references among them are re-pointed when a
    // clone is made. codeOnly and selected are not listed, so a scene cannot set them and a clone
    // leaves the handles in codeOnly as they are.
    static void Describe(ComponentType<Tile>& type) {
        type.Field("levelId", &Tile::levelId);
        type.Field("label", &Tile::label);
        type.Field("image", &Tile::image);
        type.Field("counter", &Tile::counter);
        type.Field("map", &Tile::map);
        type.Field("onClick", &Tile::onClick);
        type.Operation("Select", &Tile::Select);
    }
    void Awake() override { awakeCalls++; }
    // Shared by all tiles and not reset between tests, so tests compare it with a value taken just
    // before.
    static inline int awakeCalls = 0;
    void Select(int level) { selected = level; }

    int levelId = 0;
    std::string label;
    WeakRef<Node> image;
    WeakRef<Tile> counter;  // a component of its own subtree
    WeakRef<Node> map;      // outside the tile
    std::vector<Binding> onClick;
    std::vector<WeakRef<Node>> codeOnly;
    // Written only by Select, so it shows which tile a binding really reached.
    int selected = 0;
};

class NodeTest : public SceneTest {
protected:
    // Scene JSON names components by type, so Tile has to be registered before a test loads a
    // scene that uses it.
    void SetUp() override {
        SceneTest::SetUp();
        Registry::Register<Tile>();
    }
};

TEST_F(NodeTest, FindByNameCoversTheSceneAndKeptNodes) {
    Node* canvas = Node::Create("CanvasMain");
    Node* hidden = Node::Create("Modals", canvas);
    hidden->SetActive(false);
    Node* win = Node::Create("CanvasWin", hidden);
    Node* music = Node::Create("Music");
    DontDestroyOnLoad(music);
    EXPECT_EQ(Node::Find("CanvasWin"), win);  // inactive nodes count
    EXPECT_EQ(Node::Find("Music"), music);    // so do kept ones
    EXPECT_EQ(Node::Find("Nothing"), nullptr);
    // No frame runs after this, so the node still exists when the next lookup has to miss it.
    Destroy(win);
    EXPECT_EQ(Node::Find("CanvasWin"), nullptr);  // waiting to be destroyed: not found
}

TEST_F(NodeTest, FindChildFollowsASlashSeparatedPath) {
    Node* profile = Node::Create("CanvasProfile");
    Node* bg = Node::Create("CanvasBg", profile);
    Node* mid = Node::Create("CanvasMid", bg);
    Node* reload = Node::Create("Reload", mid);
    // The lookups below pass through this inactive node, so being hidden must not break a path.
    mid->SetActive(false);
    EXPECT_EQ(profile->FindChild("CanvasBg/CanvasMid/Reload"), reload);
    EXPECT_EQ(profile->FindChild("CanvasBg"), bg);
    EXPECT_EQ(profile->FindChild("CanvasBg/Reload"), nullptr);  // a direct child each step
    EXPECT_EQ(profile->FindChild("CanvasBg/CanvasMid/Reload/More"), nullptr);
    // Takes one name and searches at any depth: Reload is three levels down.
    EXPECT_EQ(profile->FindInChildren("Reload"), reload);
    EXPECT_EQ(Node::FindPath("CanvasMid/Reload"), reload);  // starts anywhere in the scene
    EXPECT_EQ(Node::FindPath("CanvasProfile"), profile);
    EXPECT_EQ(Node::FindPath("CanvasMid/Nothing"), nullptr);
}

TEST_F(NodeTest, CloneCopiesStateAndPointsInnerReferencesIntoTheCopy) {
    // A path starting with "./" begins at the tile, "." is the tile itself, and a plain path such
    // as "LevelMap" begins at a root of the scene. Together they give the clone references that
    // must move and one that must stay.
    Write("S", R"({"nodes": [
        {"name": "LevelMap"},
        {"name": "Content", "children": [
            {"name": "Level_1", "rect": {"anchoredPosition": [5, 6]},
             "components": [{"type": "Tile", "levelId": 1, "label": "one", "image": "./Image",
                             "counter": "./Count", "map": "LevelMap",
                             "onClick": [{"target": ".", "component": "Tile",
                                          "operation": "Select", "argument": 7}]}],
             "children": [{"name": "Image", "active": false, "layer": "UI"},
                          {"name": "Count", "components": [{"type": "Tile", "levelId": 99}]}]}]}]})");
    ASSERT_TRUE(SceneManager::LoadScene("S"));
    Step();
    Node* original = Node::Find("Level_1");
    Tile* t = original->Get<Tile>();
    // Filled after loading because no described field covers it.
    t->codeOnly.push_back(original->FindChild("Image"));

    int awakes = Tile::awakeCalls;
    Node* copy = original->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name(), "Level_1(Clone)");
    EXPECT_EQ(copy->Parent(), original->Parent());
    // The copy goes behind the existing children: Content held only the original, at 0.
    EXPECT_EQ(copy->SiblingIndex(), 1);
    EXPECT_EQ(copy->rect.anchoredPosition, Vec2(5, 6));
    ASSERT_EQ(copy->ChildCount(), 2);
    Node* image = copy->FindChild("Image");
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->ActiveSelf());
    EXPECT_EQ(image->Layer(), "UI");
    EXPECT_EQ(copy->FindChild("Count")->Name(), "Count");  // only the top node is renamed

    Tile* c = copy->Get<Tile>();
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, t);
    // One wake-up for the copied tile and one for the copy of Count below it.
    EXPECT_EQ(Tile::awakeCalls, awakes + 2);  // a live clone wakes at once, both tiles
    EXPECT_EQ(c->levelId, 1);
    EXPECT_EQ(c->label, "one");
    EXPECT_EQ(c->image.Get(), image);
    EXPECT_EQ(c->counter.Get(), copy->FindChild("Count")->Get<Tile>());
    EXPECT_EQ(c->counter->levelId, 99);
    EXPECT_EQ(c->map.Get(), Node::Find("LevelMap"));                   // outside: unchanged
    EXPECT_EQ(c->codeOnly.at(0).Get(), original->FindChild("Image"));  // not described
    ASSERT_EQ(c->onClick.size(), 1u);
    EXPECT_EQ(c->onClick[0].target.Get(), copy);
    // The binding passes its stored argument 7 to Select. The copy ends at 7 and the original
    // stays at 0, which proves that the target moved along with the clone.
    EXPECT_TRUE(c->onClick[0].Invoke());
    EXPECT_EQ(c->selected, 7);
    EXPECT_EQ(t->selected, 0);

    // The copy is independent of the original.
    c->levelId = 2;
    EXPECT_EQ(t->levelId, 1);
    awakes = Tile::awakeCalls;
    // The copy's Image child is inactive, so it serves as a hidden parent for a second clone.
    Node* again = original->CloneInto(image);
    EXPECT_EQ(again->Parent(), image);
    EXPECT_FALSE(again->ActiveInHierarchy());
    EXPECT_EQ(Tile::awakeCalls, awakes);  // inactive: wakes when shown
    image->SetActive(true);
    // Showing the parent wakes the waiting clone and its Count, again two tiles.
    EXPECT_EQ(Tile::awakeCalls, awakes + 2);
}

TEST_F(NodeTest, CloneMayBeGivenItsNameAndKeepsItsGroups) {
    Node* content = Node::Create("Content");
    Node* tile = Node::Create("Level_1", content);
    tile->AddToGroup("Tiles");
    tile->AddToGroup("Tiles");  // once is enough
    Node::Create("Star", tile)->AddToGroup("Stars");
    EXPECT_EQ(tile->Clone()->Name(), "Level_1(Clone)");  // the default stays
    Node* second = tile->Clone("Level_2");
    EXPECT_EQ(second->Name(), "Level_2");
    EXPECT_EQ(second->Parent(), content);
    // A null parent puts the clone at the root of the scene, whereas Clone keeps the parent of the
    // original.
    Node* elsewhere = tile->CloneInto(nullptr, "Level_3");
    EXPECT_EQ(elsewhere->Name(), "Level_3");
    EXPECT_EQ(elsewhere->Parent(), nullptr);
    EXPECT_THAT(tile->Groups(), ElementsAre("Tiles"));

    const Scene& scene = SceneManager::ActiveScene();
    // Members come in tree order: the three children of Content first, then the root node Level_3.
    // The doubled AddToGroup gives no second entry for tile.
    EXPECT_THAT(scene.NodesInGroup("Tiles"),
                ElementsAre(tile, Node::Find("Level_1(Clone)"), second, elsewhere));
    // Groups of nodes inside the subtree are cloned too: one Star in the original and one in each
    // of its three clones.
    EXPECT_EQ(scene.NodesInGroup("Stars").size(), 4u);
    second->RemoveFromGroup("Tiles");
    // Waiting for destruction is enough to leave the group lookup; no frame has to pass.
    Destroy(elsewhere);
    EXPECT_THAT(scene.NodesInGroup("Tiles"), ElementsAre(tile, Node::Find("Level_1(Clone)")));

    // The scene's own lookups leave the kept nodes out; the global ones do not.
    Node* music = Node::Create("Music");
    DontDestroyOnLoad(music);
    EXPECT_EQ(scene.Find("Music"), nullptr);
    EXPECT_EQ(Node::Find("Music"), music);
    EXPECT_EQ(scene.FindPath("Content/Level_2"), second);
    // This node belongs to no prefab instance, so the search covers the whole scene and meets the
    // original's Star before its own.
    EXPECT_EQ(second->FindInOwner("Star"), tile->FindChild("Star"));  // first in the scene
    EXPECT_EQ(music->FindInOwner("Music"), music);                    // its own scene
}

TEST_F(NodeTest, SetParentKeepsTheWorldRectOnlyWhenAsked) {
    Node* a = Node::Create("A");
    a->rect.sizeDelta = {400, 200};
    // With this scale, B's 60 × 40 would show as 120 × 80 under A if its values were simply kept,
    // so keeping the world rect has to change them.
    a->rect.localScale = {2, 2, 1};
    Node* b = Node::Create("B");
    b->rect.SetAnchors({0, 0}, {0, 0});
    b->rect.pivot = {0, 0};
    b->rect.anchoredPosition = {100, 50};
    b->rect.sizeDelta = {60, 40};
    Rect before = b->WorldRect();

    b->SetParent(a, true);
    EXPECT_EQ(b->Parent(), a);
    Rect kept = b->WorldRect();
    EXPECT_NEAR(kept.x, before.x, 1e-3);
    EXPECT_NEAR(kept.y, before.y, 1e-3);
    EXPECT_NEAR(kept.width, before.width, 1e-3);
    EXPECT_NEAR(kept.height, before.height, 1e-3);

    Node* c = Node::Create("C");
    // Taken after B has moved, so C starts from B's adjusted values.
    c->rect = b->rect;
    c->SetParent(a);
    EXPECT_EQ(c->rect.anchoredPosition, b->rect.anchoredPosition);  // values kept, place moves

    // A node cannot go below itself.
    Log::Capture log;
    // B is already a child of A, so this would close a loop. The call is refused with one error
    // and A stays a root.
    a->SetParent(b);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(NodeTest, SiblingOrder) {
    Node* p = Node::Create("P");
    Node* a = Node::Create("a", p);
    Node* b = Node::Create("b", p);
    Node* c = Node::Create("c", p);
    auto names = [p] {
        std::string s;
        for (auto& child : p->Children())
            s += child->Name();
        return s;
    };
    c->SetAsFirstSibling();
    EXPECT_EQ(names(), "cab");
    c->SetAsLastSibling();
    EXPECT_EQ(names(), "abc");
    // The index counts after the node has been taken out: "abc" without a is "bc", and inserting
    // at 1 gives "bac".
    a->SetSiblingIndex(1);
    EXPECT_EQ(names(), "bac");
    EXPECT_EQ(b->SiblingIndex(), 0);
    EXPECT_EQ(p->Child(2), c);
}

TEST_F(NodeTest, WeakHandlesNeverReviveAfterTheSlotIsReused) {
    Node* n = Node::Create("N");
    WeakRef<Node> old = n;
    Destroy(n);
    Step();
    EXPECT_FALSE(old);
    Node* fresh = Node::Create("Fresh");  // may take the freed slot
    EXPECT_FALSE(old);
    EXPECT_EQ(old.Get(), nullptr);
    EXPECT_TRUE(WeakRef<Node>(fresh));
    // A handle that was never set tests false just like a dead one.
    WeakRef<Node> none;
    EXPECT_FALSE(none);
}

TEST_F(NodeTest, UsingADeadHandleStopsWithTheCheckLine) {
    Node* n = Node::Create("N");
    WeakRef<Node> old = n;
    Destroy(n);
    Step();
    // This style starts the test program anew for the dying child instead of continuing a plain
    // fork, which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH_IF_SUPPORTED(old->SetActive(false),
                              "Check failed: .*WeakRef: use of a destroyed object");
}

TEST_F(NodeTest, DrawOrderIsTreeOrderAndHitOrderItsReverse) {
    Node* back = Node::Create("Back");
    Node* x = Node::Create("x", back);
    Node::Create("x1", x);
    Node* hidden = Node::Create("hidden", back);
    Node::Create("h1", hidden);
    hidden->SetActive(false);
    Node::Create("y", back);
    Node* front = Node::Create("Front");
    // Back has no canvas of its own and still comes after an order of -1.
    front->Add<Canvas>()->sortingOrder = -1;  // drawn first despite coming later

    struct Names : NodeVisitor {
        std::string order;
        bool Enter(Node& n) override {
            order += n.Name() + " ";
            // Returning false skips the children and also the matching Leave, so the result has
            // "x" but no "/x".
            return n.Name() != "x";  // skip x's subtree
        }
        void Leave(Node& n) override { order += "/" + n.Name() + " "; }
    } v;
    VisitDrawOrder(v);
    // The inactive node and its child h1 are not visited at all.
    EXPECT_EQ(v.order, "Front /Front Back x y /y /Back ");

    std::string hits;
    VisitReverseDrawOrder([&](Node& n) {
        hits += n.Name() + " ";
        // Here false ends the whole walk, unlike in Enter above: Front would be next and is
        // missing from the hits.
        return n.Name() != "Back";
    });
    EXPECT_EQ(hits, "y x1 x Back ");
}

TEST_F(NodeTest, RedrawIsAskedOnlyWhenSomethingShowsDifferently) {
    Node* n = Node::Create("N");
    // Creating a node asks for a redraw itself, so one frame runs and the request is cleared
    // before the quiet frames are measured.
    Step();
    Frame::MarkDrawn();
    Step(3);
    EXPECT_FALSE(Frame::NeedsRedraw());  // nothing moved
    n->SetActive(false);
    EXPECT_TRUE(Frame::NeedsRedraw());
    Frame::MarkDrawn();
    Node* other = Node::Create("Other");
    EXPECT_TRUE(Frame::NeedsRedraw());
    Step();
    Frame::MarkDrawn();
    // Writing to rect is a plain assignment that notifies nobody, so the request can only be
    // expected after the next Step.
    other->rect.anchoredPosition = {5, 0};  // seen by the frame's layout pass
    Step();
    EXPECT_TRUE(Frame::NeedsRedraw());
}

}  // namespace
}  // namespace qm::test
