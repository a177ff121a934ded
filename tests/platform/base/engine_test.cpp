// The engine context: states made on first use and shared, a reset that stops everything
// before destroying anything and destroys in the reverse order of creation, contexts that
// see nothing of each other, and the invariant check in its two build flavours.
#include "platform/base/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/check.h"
#include "platform/base/log.h"
#include "tests/platform/browser_skip.h"

namespace qm {
namespace {

// What the states below did, in order, whichever context they live in.
std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

struct Counter {
    int value = 0;
};

struct Store {
    ~Store() { Events().push_back("~Store " + std::to_string(writes)); }
    int writes = 0;
};

// Like the world: its Stop runs the last hooks, which still write the store.
struct Scenes {
    void Stop() {
        Events().push_back("Stop Scenes");
        Engine::Current().Get<Store>().writes++;
    }
    ~Scenes() { Events().push_back("~Scenes"); }
};

// Needs the store while it exists, so it makes the store first.
struct Owner {
    Owner() { Engine::Current().Get<Store>(); }
    ~Owner() { Events().push_back("~Owner"); }
};

// A destructor that reaches for a state already destroyed.
struct Late {
    ~Late() { Engine::Current().Get<Counter>().value = 7; }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Events().clear();
        previous_ = Engine::MakeCurrent(&engine_);
    }
    void TearDown() override {
        Engine::MakeCurrent(previous_);
        Events().clear();
    }
    Engine engine_;
    Engine* previous_ = nullptr;
};

TEST_F(EngineTest, StatesAreMadeOnFirstUseAndSharedUntilReset) {
    EXPECT_EQ(engine_.Find<Counter>(), nullptr);
    engine_.Get<Counter>().value = 3;
    EXPECT_EQ(Engine::Current().Get<Counter>().value, 3);
    ASSERT_NE(engine_.Find<Counter>(), nullptr);
    EXPECT_EQ(engine_.Find<Counter>()->value, 3);

    engine_.Reset();
    EXPECT_EQ(engine_.Find<Counter>(), nullptr);
    EXPECT_EQ(engine_.Get<Counter>().value, 0);
}

TEST_F(EngineTest, ContextsSeeNothingOfEachOther) {
    engine_.Get<Counter>().value = 5;
    {
        Engine fresh;  // a fresh context starts clean
        EXPECT_EQ(fresh.Find<Counter>(), nullptr);
        Engine* before = Engine::MakeCurrent(&fresh);
        EXPECT_EQ(before, &engine_);
        EXPECT_EQ(Engine::Current().Get<Counter>().value, 0);
        Engine::Current().Get<Counter>().value = 9;
        Engine::MakeCurrent(before);
        EXPECT_EQ(fresh.Find<Counter>()->value, 9);
    }
    EXPECT_EQ(engine_.Get<Counter>().value, 5);
}

TEST_F(EngineTest, DestroyingTheCurrentContextFallsBackToTheProcessOne) {
    auto* temporary = new Engine;
    Engine::MakeCurrent(temporary);
    EXPECT_EQ(&Engine::Current(), temporary);
    delete temporary;
    EXPECT_NE(&Engine::Current(), temporary);
    EXPECT_NE(&Engine::Current(), &engine_);
}

TEST_F(EngineTest, ResetStopsEverythingBeforeDestroyingNewestFirst) {
    // Created in the order: Store (by Owner's constructor), Owner, Scenes.
    engine_.Get<Owner>();
    engine_.Get<Scenes>();
    engine_.Reset();
    // The store outlives Scenes' hooks and its owner, so the last write is still counted.
    EXPECT_EQ(Events(), (std::vector<std::string>{"Stop Scenes", "~Scenes", "~Owner", "~Store 1"}));
}

TEST_F(EngineTest, ResetRunsWithTheResetContextCurrent) {
    engine_.Get<Scenes>();
    Engine::MakeCurrent(previous_);  // another context is current meanwhile
    engine_.Reset();
    // The store Scenes' Stop wrote was made in the engine being reset (newest, so first to go).
    EXPECT_EQ(Events(), (std::vector<std::string>{"Stop Scenes", "~Store 1", "~Scenes"}));
    EXPECT_EQ(Engine::Current().Find<Store>(), previous_ ? previous_->Find<Store>() : nullptr);
    Engine::MakeCurrent(&engine_);
}

TEST_F(EngineTest, AStateRemadeDuringResetIsDestroyedToo) {
    engine_.Get<Counter>();
    engine_.Get<Late>();
    engine_.Reset();  // the Counter Late's destructor makes again goes as well (no leak)
    EXPECT_EQ(engine_.Find<Counter>(), nullptr);
    EXPECT_EQ(engine_.Find<Late>(), nullptr);
}

std::atomic<int> g_made{0};
struct Made {
    Made() { g_made++; }
};

TEST_F(EngineTest, ThreadsGettingOneNewStateShareOneObject) {
    QM_SKIP_WITHOUT_PROCESSES();
    std::vector<Made*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot, this] { slot = &engine_.Get<Made>(); });
    for (auto& t : threads)
        t.join();
    for (Made* m : seen)
        EXPECT_EQ(m, &engine_.Get<Made>());
    EXPECT_EQ(g_made.load(), 1);
}

// --- the check macro -------------------------------------------------------------------

TEST(Check, ATrueConditionIsEvaluatedOnceAndSaysNothing) {
    Log::Capture log;
    int evaluated = 0;
    EXPECT_TRUE(QM_CHECK(++evaluated == 1, "never shown"));
    EXPECT_EQ(evaluated, 1);
    EXPECT_TRUE(log.Entries().empty());
}

#undef QM_CHECK_STOPS
#define QM_CHECK_STOPS 0  // as in release builds

TEST(Check, InReleaseBuildsAFailureIsLoggedAndTheCallerCarriesOn) {
    Log::SetEcho(false);
    Log::Capture log;
    int evaluated = 0;
    const int line = __LINE__ + 1;
    const bool ok = QM_CHECK(++evaluated == 2, "the count is off");
    EXPECT_FALSE(ok);
    EXPECT_EQ(evaluated, 1);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, LogLevel::Error);
    EXPECT_EQ(log.Entries()[0].text, "Check failed: ++evaluated == 2 (" + std::string(__FILE__) +
                                         ":" + std::to_string(line) + "): the count is off");
    Log::SetEcho(true);
}

struct Reentrant {
    void Stop() { Engine::Current().Reset(); }  // a fault: refused, the outer reset goes on
};

// The engine's own check has the build's flavour: release builds log and go on, development
// builds stop there.
void ResetAnEngineWhoseStateResetsIt() {
    Engine engine;
    Engine* before = Engine::MakeCurrent(&engine);
    engine.Get<Reentrant>();
    engine.Get<Counter>().value = 4;
    engine.Reset();
    EXPECT_EQ(engine.Find<Counter>(), nullptr);
    Engine::MakeCurrent(before);
}

#ifdef NDEBUG
TEST(Check, ResettingAnEngineFromItsOwnResetIsRefused) {
    Log::SetEcho(false);
    Log::Capture log;
    ResetAnEngineWhoseStateResetsIt();
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    Log::SetEcho(true);
}
#else
TEST(CheckDeathTest, ResettingAnEngineFromItsOwnResetStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH_IF_SUPPORTED(
        ResetAnEngineWhoseStateResetsIt(),
        "Check failed: !resetting_ .*: a state's Stop or destructor reset its own engine");
}
#endif

#undef QM_CHECK_STOPS
#define QM_CHECK_STOPS 1  // as in development builds

TEST(CheckDeathTest, InDevelopmentBuildsAFailureStopsTheProgramWithItsLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH_IF_SUPPORTED(
        (void)QM_CHECK(1 + 1 == 3, "arithmetic"),
        "Check failed: 1 \\+ 1 == 3 \\(.*engine_test.cpp:[0-9]+\\): arithmetic");
}

}  // namespace
}  // namespace qm
