// The showcase's list: the scene says how many items it holds, within a bound.
#include "app/dev/showcase_controller.h"
#include "platform/scene/node.h"
#include "platform/scene/registry.h"
#include "tests/platform/scene/scene_fixture.h"

namespace qm::test {
namespace {

// Loads a small scene whose ShowcaseController names one template item and a count, then checks
// the resulting children or the logged error. SetUp registers the component type before a scene is
// loaded, and WriteList writes that scene with the count pasted in unquoted, so it arrives as a
// JSON number.
class ShowcaseTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Registry::Register<ShowcaseController>();
    }
    void WriteList(const std::string& count) {
        Write("List", R"({"nodes": [{"name": "Content", "children": [{"name": "Item1"}]},
            {"name": "Showcase", "components": [{"type": "ShowcaseController",
                                                 "listItem": "Content/Item1",
                                                 "listCount": )" +
                          count + "}]}]}");
    }
};

TEST_F(ShowcaseTest, ListHoldsTheItemsTheSceneAsksFor) {
    WriteList("3");
    ASSERT_TRUE(SceneManager::LoadScene("List"));
    Step();
    Node* content = Node::Find("Content");
    ASSERT_EQ(content->ChildCount(), 3);
    // Child indexes start at 0, so this is the third item; the scene file itself holds only Item1.
    EXPECT_EQ(content->Child(2)->Name(), "Item3");
}

TEST_F(ShowcaseTest, ListCountBeyondTheBoundIsASceneError) {
    // 0 and 1001 lie just outside the two ends of the range.
    for (const char* count : {"2000000000", "0", "1001"}) {
        SCOPED_TRACE(count);
        WriteList(count);
        Log::Capture log;
        EXPECT_FALSE(SceneManager::LoadScene("List"));
        EXPECT_TRUE(log.Contains(FileOf("List") +
                                 ": /nodes/1/components/0/listCount: expected a whole number "
                                 "from 1 to 1000"));
    }
}

}  // namespace
}  // namespace qm::test
