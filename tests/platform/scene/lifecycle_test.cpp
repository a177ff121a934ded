// The order of component hooks: loaded scenes, run-time additions, showing and hiding,
// enabling, destruction.
#include <gmock/gmock.h>

#include "hook_log.h"
#include "scene_fixture.h"

namespace qm::test {
namespace {

using ::testing::ElementsAre;

// Checks hook order by comparing a shared text log, with entries such as "Plain.Awake N", against
// the expected sequence. Each test builds nodes in code or from scene JSON, advances frames with
// Step, then reads the log whole through Hooks() or one hook kind at a time through Only(). The
// log keeps growing across frames, so a test that cares only about later hooks clears it first.
// SetUp registers the three component types after the base class has reset the engine, and empties
// the log last.
class LifecycleTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Registry::Register<Early>();
        Registry::Register<Plain>();
        Registry::Register<Late>();
        Hooks().clear();
    }
};

TEST_F(LifecycleTest, LoadedSceneAwakesEverythingBeforeAnyStartByExecutionOrder) {
    // Tree order is the opposite of execution order, so only the order can explain the result.
    Write("S", R"({"nodes": [
        {"name": "A", "components": [{"type": "Late"}, {"type": "Plain"}],
         "children": [{"name": "B", "components": [{"type": "Early"}, {"type": "Late"}]}]},
        {"name": "C", "components": [{"type": "Early"}]}]})");
    ASSERT_TRUE(SceneManager::LoadScene("S"));
    EXPECT_TRUE(Hooks().empty());  // nothing runs before the next frame
    Step();
    // Equal execution order falls back to tree order: the walk is A, B, C, so Early gives B before
    // C and Late gives A before B.
    EXPECT_THAT(Only("Awake"), ElementsAre("Early.Awake B", "Early.Awake C", "Plain.Awake A",
                                           "Late.Awake A", "Late.Awake B"));
    EXPECT_THAT(Only("Start"), ElementsAre("Early.Start B", "Early.Start C", "Plain.Start A",
                                           "Late.Start A", "Late.Start B"));
    EXPECT_THAT(Only("Update"), ElementsAre("Early.Update B", "Early.Update C", "Plain.Update A",
                                            "Late.Update A", "Late.Update B"));
    // Every Awake (and its OnEnable) precedes the first Start.
    size_t firstStart = 0, lastAwake = 0;
    // Zero doubles as "no Start seen yet"; that works because the log opens with an Awake, so no
    // Start sits at index 0.
    for (size_t i = 0; i < Hooks().size(); ++i) {
        if (Hooks()[i].find(".Start") != std::string::npos && !firstStart) firstStart = i;
        if (Hooks()[i].find(".Awake") != std::string::npos) lastAwake = i;
    }
    EXPECT_LT(lastAwake, firstStart);
}

TEST_F(LifecycleTest, RunTimeComponentAwakesAtOnceAndStartsBeforeItsFirstUpdate) {
    Node* n = Node::Create("N");
    // Both hooks run inside Add itself, with no frame in between; only Start waits for Step.
    n->Add<Plain>();
    EXPECT_THAT(Hooks(), ElementsAre("Plain.Awake N", "Plain.OnEnable N"));
    Step();
    EXPECT_THAT(Hooks(), ElementsAre("Plain.Awake N", "Plain.OnEnable N", "Plain.Start N",
                                     "Plain.Update N"));
    Step();
    EXPECT_EQ(Only("Start").size(), 1u);
    EXPECT_EQ(Only("Update").size(), 2u);
}

TEST_F(LifecycleTest, InactiveNodesWaitForTheirFirstActivation) {
    Node* panel = Node::Create("Panel");
    panel->SetActive(false);
    Node* label = Node::Create("Label", panel);
    // Label is active in itself, yet its hidden parent holds back even Awake.
    label->Add<Plain>();
    Step();
    EXPECT_TRUE(Hooks().empty());
    EXPECT_FALSE(label->ActiveInHierarchy());

    panel->SetActive(true);  // shown: Awake and OnEnable at once, Start on the next frame
    EXPECT_THAT(Hooks(), ElementsAre("Plain.Awake Label", "Plain.OnEnable Label"));
    Step();
    // Drops the hooks of showing, so the next check sees only those of hiding.
    Hooks().clear();
    panel->SetActive(false);  // hidden: OnDisable, no more Update
    Step();
    EXPECT_THAT(Hooks(), ElementsAre("Plain.OnDisable Label"));
    Hooks().clear();
    panel->SetActive(true);  // shown again: OnEnable only
    Step();
    EXPECT_THAT(Hooks(), ElementsAre("Plain.OnEnable Label", "Plain.Update Label"));
}

TEST_F(LifecycleTest, MovingUnderAHiddenParentHidesToo) {
    Node* hidden = Node::Create("Hidden");
    hidden->SetActive(false);
    Node* n = Node::Create("N");
    n->Add<Plain>();
    Step();
    Hooks().clear();
    // No Step follows the two moves, so OnDisable and OnEnable must come from SetParent directly.
    n->SetParent(hidden);
    EXPECT_FALSE(n->ActiveInHierarchy());
    n->SetParent(nullptr);
    EXPECT_TRUE(n->ActiveInHierarchy());
    EXPECT_THAT(Hooks(), ElementsAre("Plain.OnDisable N", "Plain.OnEnable N"));
}

TEST_F(LifecycleTest, DisabledComponentAwakesButNeitherStartsNorUpdates) {
    Write("S",
          R"({"nodes": [{"name": "N", "components": [{"type": "Plain", "enabled": false}]}]})");
    ASSERT_TRUE(SceneManager::LoadScene("S"));
    // Two frames, so that a Start merely delayed by one would be noticed.
    Step(2);
    EXPECT_THAT(Hooks(), ElementsAre("Plain.Awake N"));
    // The log is not cleared here: the single Awake in the next list is the one from loading, not
    // a second call.
    Node::Find("N")->Get<Plain>()->SetEnabled(true);
    Step();
    EXPECT_THAT(Hooks(), ElementsAre("Plain.Awake N", "Plain.OnEnable N", "Plain.Start N",
                                     "Plain.Update N"));
}

TEST_F(LifecycleTest, DestroyWaitsForTheEndOfTheFrame) {
    Node* n = Node::Create("N");
    // Weak handles are needed because the raw pointers dangle once the second Step has freed the
    // node.
    WeakRef<Plain> p = n->Add<Plain>();
    WeakRef<Node> ref = n;
    Step();
    Hooks().clear();
    Destroy(n);
    EXPECT_TRUE(ref);  // still there for the rest of the frame
    EXPECT_TRUE(n->IsDestroyPending());
    // Name lookup skips a node waiting for destruction even while handles to it still hold.
    EXPECT_EQ(Node::Find("N"), nullptr);
    Step();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(p);
    // This frame's Update still ran; the hooks of the end follow.
    EXPECT_THAT(Hooks(), ElementsAre("Plain.Update N", "Plain.OnDisable N", "Plain.OnDestroy N"));
}

TEST_F(LifecycleTest, DestroyingOneComponentKeepsTheNode) {
    Node* n = Node::Create("N");
    n->Add<Early>();
    Plain* p = n->Add<Plain>();
    // Destroyed before its first frame, so Plain has had its Awake but never reaches Start.
    Destroy(p);
    Step();
    EXPECT_EQ(n->Get<Plain>(), nullptr);
    EXPECT_NE(n->Get<Early>(), nullptr);
    EXPECT_EQ(Only("Start"), std::vector<std::string>{"Early.Start N"});
}

class PrivateHooks final : public Component {
public:
    int updates = 0;

private:
    // Private on purpose of the test below: the override must be noticed and called through the
    // base class all the same.
    void Update() override { updates++; }
};
// The counter-example: it overrides nothing, so its type must report no Update.
class NoHooks final : public Component {};

TEST_F(LifecycleTest, UpdateRunsForOverridesEvenPrivateOnes) {
    EXPECT_TRUE(TypeOf<PrivateHooks>().hasUpdate);
    EXPECT_FALSE(TypeOf<NoHooks>().hasUpdate);
    EXPECT_TRUE(TypeOf<Plain>().hasUpdate);  // overridden in a base between
    EXPECT_FALSE(TypeOf<Plain>().hasLayout);
    auto* p = Node::Create("N")->Add<PrivateHooks>();
    Step(2);
    EXPECT_EQ(p->updates, 2);
}

}  // namespace
}  // namespace qm::test
