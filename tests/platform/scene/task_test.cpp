// Step-wise tasks: waits, nesting, stopping, and above all lifetime: a task never runs after
// the component it belongs to is gone (AddressSanitizer would catch a resumed dead frame).
#include <gmock/gmock.h>

#include "platform/scene/node.h"
#include "platform/scene/task.h"
#include "scene_fixture.h"

namespace qm::test {
namespace {

using ::testing::ElementsAre;

// Sets a flag when the task's frame is destroyed: proof that its locals ended.
struct FrameGuard {
    explicit FrameGuard(bool* flag_) : flag(flag_) {}
    ~FrameGuard() { *flag = true; }
    bool* flag;
};

class Worker final : public Component {
public:
    Task Countdown(float seconds) {
        steps.push_back("begin");
        co_await WaitSeconds(seconds);
        steps.push_back("end at frame " + std::to_string(Time::FrameCount()));
    }
    Task Frames(int n, bool* frameGone) {
        FrameGuard guard(frameGone);
        for (int i = 0; i < n; ++i) {
            steps.push_back("frame " + std::to_string(Time::FrameCount()));
            co_await NextFrame();
        }
    }
    Task Inner(std::string name) {
        steps.push_back(name + " in");
        co_await NextFrame();
        steps.push_back(name + " out");
    }
    Task Outer() {
        steps.push_back("outer in");
        co_await Inner("a");
        co_await Inner("b");
        steps.push_back("outer out");
    }
    Task Until(bool* flag) {
        co_await WaitUntil([flag] { return *flag; });
        steps.push_back("flag seen at frame " + std::to_string(Time::FrameCount()));
    }
    Task StopSelf() {
        co_await NextFrame();
        StopAllTasks();
        steps.push_back("still running until the next wait");
        co_await NextFrame();
        steps.push_back("never");
    }
    // A task of this component that waits on another component's task.
    Task AwaitOther(WeakRef<Worker> other, bool* frameGone, bool* innerGone) {
        FrameGuard guard(frameGone);
        co_await other->Frames(100, innerGone);
        steps.push_back("after other");
    }

    std::vector<std::string> steps;
};

class TaskTest : public SceneTest {};

TEST_F(TaskTest, RunsToItsFirstWaitAtOnceThenOnLaterFrames) {
    auto* w = Node::Create("W")->Add<Worker>();
    bool gone = false;
    w->StartTask(w->Frames(3, &gone));
    EXPECT_THAT(w->steps, ElementsAre("frame 0"));
    Step(3);
    EXPECT_THAT(w->steps, ElementsAre("frame 0", "frame 1", "frame 2"));
    EXPECT_TRUE(gone);  // finished tasks free their frame
}

TEST_F(TaskTest, WaitSecondsCountsGameTime) {
    auto* w = Node::Create("W")->Add<Worker>();
    w->StartTask(w->Countdown(1.5f));
    Step(14);
    EXPECT_THAT(w->steps, ElementsAre("begin"));
    Step();
    EXPECT_THAT(w->steps, ElementsAre("begin", "end at frame 15"));

    // Paused game time holds the wait.
    w->steps.clear();
    w->StartTask(w->Countdown(0.2f));
    Time::SetScale(0);
    Step(10);
    EXPECT_THAT(w->steps, ElementsAre("begin"));
    EXPECT_FALSE(Frame::NextDeadline().has_value());
    Time::SetScale(1);
    ASSERT_TRUE(Frame::NextDeadline().has_value());
    EXPECT_NEAR(*Frame::NextDeadline(), 0.2, 1e-6);
    Step(2);
    EXPECT_EQ(w->steps.size(), 2u);
}

TEST_F(TaskTest, OwnerDestroyedMidWaitNeverResumes) {
    Node* n = Node::Create("W");
    auto* w = n->Add<Worker>();
    bool gone = false;
    w->StartTask(w->Frames(100, &gone));
    Step(2);
    Destroy(n);
    EXPECT_FALSE(gone);
    Step();  // the task still resumes this frame; the node dies at its end, and the task with it
    EXPECT_TRUE(gone);
    Step(5);  // nothing left to resume; ASan reports any use of the freed frame
    EXPECT_FALSE(Frame::NextDeadline().has_value());
}

TEST_F(TaskTest, NestedTasksRunAsStepsOfTheOuterOne) {
    auto* w = Node::Create("W")->Add<Worker>();
    w->StartTask(w->Outer());
    Step(3);
    EXPECT_THAT(w->steps, ElementsAre("outer in", "a in", "a out", "b in", "b out", "outer out"));
}

TEST_F(TaskTest, AwaitedTaskOfAnotherComponentDiesWithThatComponent) {
    auto* runner = Node::Create("Runner")->Add<Worker>();
    Node* otherNode = Node::Create("Other");
    auto* other = otherNode->Add<Worker>();
    bool gone = false, innerGone = false;
    runner->StartTask(runner->AwaitOther(other, &gone, &innerGone));
    EXPECT_THAT(other->steps, ElementsAre("frame 0"));
    Destroy(otherNode);
    Step();
    // The whole task ended with both frames; "after other" never came.
    EXPECT_TRUE(gone);
    EXPECT_TRUE(innerGone);
    EXPECT_TRUE(runner->steps.empty());
    Step(3);
    EXPECT_TRUE(runner->steps.empty());
}

TEST_F(TaskTest, TaskStartedOnAnotherComponentDiesWithEither) {
    Node* a = Node::Create("A");
    auto* owner = a->Add<Worker>();
    auto* runner = Node::Create("B")->Add<Worker>();
    bool gone = false;
    // owner's member function, run under runner: gone when the owner is.
    runner->StartTask(owner->Frames(100, &gone));
    Destroy(a);
    Step();
    EXPECT_TRUE(gone);
}

TEST_F(TaskTest, StoppingTasks) {
    auto* w = Node::Create("W")->Add<Worker>();
    bool gone1 = false, gone2 = false;
    TaskHandle one = w->StartTask(w->Frames(100, &gone1));
    TaskHandle two = w->StartTask(w->Frames(100, &gone2));
    EXPECT_TRUE(w->IsRunning(one));
    w->StopTask(one);
    EXPECT_TRUE(gone1);
    EXPECT_FALSE(w->IsRunning(one));
    EXPECT_TRUE(w->IsRunning(two));
    w->StopAllTasks();
    EXPECT_TRUE(gone2);

    // A task that stops itself runs on to its next wait, then ends.
    w->steps.clear();
    w->StartTask(w->StopSelf());
    Step(3);
    EXPECT_THAT(w->steps, ElementsAre("still running until the next wait"));
}

TEST_F(TaskTest, WaitUntilTestsAtOnceThenEveryFrame) {
    auto* w = Node::Create("W")->Add<Worker>();
    bool flag = true;
    w->StartTask(w->Until(&flag));
    EXPECT_THAT(w->steps, ElementsAre("flag seen at frame 0"));  // held already: no wait
    flag = false;
    w->StartTask(w->Until(&flag));
    Step(3);
    EXPECT_EQ(w->steps.size(), 1u);
    EXPECT_EQ(Frame::NextDeadline(), 0.0);  // polling: the loop must keep running frames
    flag = true;
    Step();
    EXPECT_THAT(w->steps, ElementsAre("flag seen at frame 0", "flag seen at frame 4"));
}

TEST_F(TaskTest, SceneChangeEndsTheScenesTasks) {
    Write("Empty", R"({"nodes": []})");
    auto* w = Node::Create("W")->Add<Worker>();
    bool gone = false;
    w->StartTask(w->Frames(100, &gone));
    ASSERT_TRUE(SceneManager::LoadScene("Empty"));
    Step();
    EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace qm::test
