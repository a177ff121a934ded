// The main loop as a callback: the pacing rules (how long to sleep, how much game time a frame
// counts, when the loop falls idle), Tick on a recording back end with a scripted host and
// clock, and the desktop runner's sleeps over a stretch of idle time.
#include "platform/app/runner.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/app/loop.h"
#include "platform/base/assets.h"
#include "platform/base/system.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/scene/time.h"
#include "platform/ui/text.h"
#include "platform/ui/ui.h"
#include "tests/platform/app/harness_probe.h"

namespace qm {
namespace {

using Pacing::kFrameSeconds;
using Pacing::kIdleWakeSeconds;
using Pacing::kSettleFrames;

TEST(Pacing, HowLongTheLoopSleeps) {
    struct Case {
        const char* what;
        int busyFrames;
        double sinceLast;
        std::optional<double> deadline;
        double wait;
    };
    const Case cases[] = {
        {"busy: a whole frame", 5, 0, std::nullopt, kFrameSeconds},
        {"busy: the rest of the frame", 5, 0.01, std::nullopt, kFrameSeconds - 0.01},
        {"busy and late: no sleep", 5, 0.05, std::nullopt, 0},
        {"busy: a task deadline does not shorten the frame", 1, 0, 0.001, kFrameSeconds},
        {"idle, nothing waits: the idle wake", 0, 3, std::nullopt, kIdleWakeSeconds},
        {"idle: until the task's deadline", 0, 3, 0.1, 0.1},
        {"idle: a far deadline still wakes for the clocks", 0, 3, 60, kIdleWakeSeconds},
        {"idle: a task due now", 0, 3, 0, 0},
        {"idle: a task overdue", 0, 3, -0.5, -0.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Pacing::WaitSeconds(c.busyFrames, c.sinceLast, c.deadline), c.wait)
            << c.what;
}

TEST(Pacing, FrameDeltaIsTheRealTimeCappedAfterAStall) {
    const std::pair<double, float> cases[] = {
        {1.0 / 60, 1.0f / 60}, {0.2, 0.2f}, {0.5, 0.5f}, {10, 0.5f}, {0, 0}};
    for (auto [since, delta] : cases)
        EXPECT_FLOAT_EQ(Pacing::FrameDelta(since), delta) << since;
}

TEST(Pacing, WhatKeepsTheLoopBusy) {
    struct Case {
        const char* what;
        PumpResult events;
        bool drew, redraw;
        std::optional<double> deadline;
        bool moving;
    };
    const Case cases[] = {
        {"nothing", {}, false, false, std::nullopt, false},
        {"a window exposure alone", {false, true}, false, false, std::nullopt, false},
        {"input", {true, false}, false, false, std::nullopt, true},
        {"a frame that drew", {}, true, false, std::nullopt, true},
        {"a redraw asked for", {}, false, true, std::nullopt, true},
        {"a task due now", {}, false, false, 0, true},
        {"a task due later", {}, false, false, 0.5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pacing::Moving(c.events, c.drew, c.redraw, c.deadline), c.moving) << c.what;
}

// A host whose events and clock the test scripts. Sleeping moves the clock on by the time
// slept, or to the next scripted event, whichever is sooner.
class ScriptedHost final : public Host {
public:
    struct Pending {
        double at;  // clock time the event arrives
        PumpResult result;
        bool quit = false;
    };
    PumpResult PollEvents() override {
        ++polls;
        PumpResult out;
        while (!pending.empty() && pending.front().at <= now) {
            out.input |= pending.front().result.input;
            out.redraw |= pending.front().result.redraw;
            if (pending.front().quit) System::Quit();
            pending.pop_front();
        }
        return out;
    }
    void WaitForEvent(double seconds) override {
        sleeps.push_back(seconds);
        if (seconds <= 0) return;
        double until = now + seconds;
        if (!pending.empty() && pending.front().at < until)
            until = std::max(now, pending.front().at);
        now = until;
    }
    bool EventsPending() override { return !pending.empty() && pending.front().at <= now; }
    double now = 100;
    std::deque<Pending> pending;
    std::vector<double> sleeps;
    int polls = 0;
};

class RunnerTest : public testing::Test {
protected:
    void SetUp() override {
        Assets::SetRoot(std::filesystem::path(QM_SOURCE_DIR) / "tests/platform/app/assets");
        Ui::RegisterComponents();
        Registry::Register<HarnessProbe>();
        SceneManager::Reset();
        Time::Reset();
        System::ClearQuit();
        Screen::SetSize(400, 800);
        ASSERT_TRUE(SceneManager::LoadScene("Tests/Scenes/Harness"));
    }
    void TearDown() override {
        SceneManager::Reset();
        System::ClearQuit();
        Assets::SetRoot(Assets::DefaultRoot());
    }
    // Ticks, moving the clock on by one frame each time, until the loop falls idle.
    void Settle() {
        for (int i = 0; i < 4 * kSettleFrames && runner.BusyFrames() > 0; ++i) {
            host.now += kFrameSeconds;
            ASSERT_TRUE(runner.Tick());
        }
        ASSERT_EQ(runner.BusyFrames(), 0) << "the test scene never settles";
    }

    RecordingBackend backend{400, 800};
    FrameLoop loop{backend};
    ScriptedHost host;
    Runner runner{host, loop, [this] { return host.now; }};
};

TEST_F(RunnerTest, TickRunsOneFrameAndTheLoopFallsIdleWhenNothingMoves) {
    EXPECT_EQ(runner.BusyFrames(), kSettleFrames);
    host.now += kFrameSeconds;
    ASSERT_TRUE(runner.Tick());
    EXPECT_EQ(host.polls, 1);
    EXPECT_EQ(Time::FrameCount(), 1);
    EXPECT_EQ(backend.Frames(), 1);  // the first frame draws
    EXPECT_FLOAT_EQ(Time::UnscaledDelta(), static_cast<float>(kFrameSeconds));

    Settle();
    EXPECT_DOUBLE_EQ(runner.WaitSeconds(), kIdleWakeSeconds);

    // Input wakes it for a full settle again; a changed label draws.
    host.pending.push_back({host.now, {true, false}});
    Node::Find("Label")->Get<Text>()->text = "Changed";
    const int drawn = backend.Frames();
    ASSERT_TRUE(runner.Tick());
    EXPECT_EQ(backend.Frames(), drawn + 1);
    EXPECT_EQ(runner.BusyFrames(), kSettleFrames);
}

TEST_F(RunnerTest, AnExposedWindowIsDrawnAgain) {
    Settle();
    const int drawn = backend.Frames();
    host.pending.push_back({host.now, {false, true}});
    ASSERT_TRUE(runner.Tick());
    EXPECT_EQ(backend.Frames(), drawn + 1);
    // The forced draw counts as a frame that drew, so the loop stays awake a while after it.
    EXPECT_EQ(runner.BusyFrames(), kSettleFrames);
}

TEST_F(RunnerTest, AFrameAfterAStallCountsAtMostHalfASecond) {
    host.now += 30;  // the machine was suspended
    ASSERT_TRUE(runner.Tick());
    EXPECT_FLOAT_EQ(Time::UnscaledDelta(), Pacing::kMaxFrameDelta);
}

TEST_F(RunnerTest, QuittingStopsBeforeTheFrameAndForGood) {
    host.now += kFrameSeconds;
    ASSERT_TRUE(runner.Tick());
    host.pending.push_back({host.now, {true, false}, true});  // the window was closed
    EXPECT_FALSE(runner.Tick());
    EXPECT_TRUE(runner.Done());
    EXPECT_EQ(Time::FrameCount(), 1);  // no frame after the quit
    System::ClearQuit();
    EXPECT_FALSE(runner.Tick());  // stopped is stopped
    EXPECT_EQ(Time::FrameCount(), 1);

    // The browser's callback is the same Tick: nothing more runs.
    BrowserFrame(&runner);
    EXPECT_EQ(Time::FrameCount(), 1);
}

TEST_F(RunnerTest, BrowserCallbackRunsEveryAnimationFrameWhileBusyAndFewWhenIdle) {
    BrowserFrame(&runner);
    BrowserFrame(&runner);
    EXPECT_EQ(Time::FrameCount(), 2);  // busy: one frame a call

    // Idle, a second of animation frames runs only the idle wakes.
    Settle();
    int64_t before = Time::FrameCount();
    for (int i = 0; i < 60; ++i) {
        host.now += kFrameSeconds;
        BrowserFrame(&runner);
    }
    EXPECT_GE(Time::FrameCount() - before, 3);  // four wakes, give or take the rounding
    EXPECT_LE(Time::FrameCount() - before, 4);

    // A queued event is handled at the next animation frame, and the loop is busy again.
    before = Time::FrameCount();
    host.now += kFrameSeconds;
    host.pending.push_back({host.now, {true, false}});
    BrowserFrame(&runner);
    EXPECT_EQ(Time::FrameCount() - before, 1);
    EXPECT_EQ(runner.BusyFrames(), kSettleFrames);
    EXPECT_EQ(host.sleeps.size(), 0u);  // a browser never sleeps in the loop
}

TEST_F(RunnerTest, DesktopRunnerSleepsThroughIdleTimeAndWakesForInput) {
    // Ten idle seconds, a tap, then the window is closed two seconds later.
    const double start = host.now;
    host.pending.push_back({start + 10, {true, false}});
    host.pending.push_back({start + 12, {}, true});
    RunDesktop(runner, host);
    EXPECT_TRUE(runner.Done());

    // At 60 frames a second this would be 720 frames; idle it is the settle frames around the
    // tap and four wakes a second.
    const int64_t frames = Time::FrameCount();
    EXPECT_LT(frames, 2 * kSettleFrames + 12 * 4 + 10) << frames;
    EXPECT_GT(frames, 2 * kSettleFrames);
    // Busy frames sleep what is left of a frame; idle ones at most the idle wake; never longer.
    for (double s : host.sleeps)
        EXPECT_LE(s, kIdleWakeSeconds);
    EXPECT_DOUBLE_EQ(host.sleeps.front(), kFrameSeconds);
    EXPECT_GE(host.now, start + 12);
}

}  // namespace
}  // namespace qm
