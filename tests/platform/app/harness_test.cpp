// The harness end to end on a small scene: taps reach the bound operation, the back key
// reaches Update hooks, preferences reach the disk every frame, and the dump tells a test
// where things are.
#include "platform/app/harness.h"

#include <gtest/gtest.h>

#include "platform/base/clock.h"

#include "platform/scene/node.h"
#include "tests/platform/app/harness_probe.h"

namespace qm {

namespace {

class HarnessTest : public testing::Test {
protected:
    static std::filesystem::path DataDir() {
        auto* info = testing::UnitTest::GetInstance()->current_test_info();
        return std::filesystem::path(testing::TempDir()) / "qm-harness" / info->name();
    }
    void SetUp() override {
        Registry::Register<HarnessProbe>();
        std::filesystem::remove_all(DataDir());
    }
    HarnessConfig Config() const {
        HarnessConfig c;
        c.dataDir = DataDir();
        c.width = 400;
        c.height = 800;
        c.assetsDir = std::filesystem::path(QM_SOURCE_DIR) / "tests/platform/app/assets";
        return c;
    }
};

TEST_F(HarnessTest, TapsReachTheBoundOperationOnlyWhenPressAndReleaseMeet) {
    Harness h(Config());
    ASSERT_TRUE(h.LoadScene("Tests/Scenes/Harness"));
    EXPECT_EQ(h.Text("Label"), "Ready");

    ASSERT_TRUE(h.TapNode("Button"));
    EXPECT_EQ(h.Text("Label"), "Bumped 1");
    EXPECT_EQ(h.SoundsPlayed(), std::vector<std::string>{"Sounds/click"});

    // The button is 200 × 100 pixels centred 100 pixels above the middle (400 × 800 screen,
    // lower-left origin): (200, 500) is on it, (200, 100) is not.
    h.Tap(200, 500);
    EXPECT_EQ(h.Text("Label"), "Bumped 2");
    h.Tap(200, 100);
    EXPECT_EQ(h.Text("Label"), "Bumped 2");
    h.Tap(200, 500, 200, 100);  // pressed on the button, released off it: no click
    EXPECT_EQ(h.Text("Label"), "Bumped 2");

    EXPECT_FALSE(h.TapNode("NoSuchNode"));
}

TEST_F(HarnessTest, BackKeyReachesUpdateAndPreferencesReachTheDiskEachFrame) {
    {
        Harness h(Config());
        ASSERT_TRUE(h.LoadScene("Tests/Scenes/Harness"));
        h.Key(HarnessKey::Escape);
        EXPECT_EQ(h.Text("Label"), "Back");
        EXPECT_EQ(h.Prefs().GetInt("BackPresses"), 1);
        // Handed to the writer at the end of that frame: another store reading the file sees
        // it once that write is done.
        h.Prefs().WaitForWrites();
        PrefsStore onDisk(DataDir() / "prefs.json");
        EXPECT_EQ(onDisk.GetInt("BackPresses"), 1);
        h.Key(HarnessKey::Return);  // not the back key
        EXPECT_EQ(h.Prefs().GetInt("BackPresses"), 1);
    }
    Harness again(Config());  // a later run reads what the first one left
    EXPECT_EQ(again.Prefs().GetInt("BackPresses"), 1);
}

TEST_F(HarnessTest, FindTextAndActiveFollowPaths) {
    Harness h(Config());
    ASSERT_TRUE(h.LoadScene("Tests/Scenes/Harness"));
    EXPECT_NE(h.Find("Button"), nullptr);              // a name anywhere
    EXPECT_NE(h.Find("Panel/Hidden/Inner"), nullptr);  // a path below a named node
    EXPECT_EQ(h.Find("Panel/Inner"), nullptr);         // paths name every step
    EXPECT_EQ(h.Active("Panel/Hidden/Inner"), false);  // its parent is inactive
    EXPECT_EQ(h.Active("Label"), true);
    EXPECT_EQ(h.Active("Nothing"), std::nullopt);
    EXPECT_EQ(h.Text("Hidden"), std::nullopt);  // no label there
}

TEST_F(HarnessTest, DumpHoldsPathsActiveFlagsRectsAndComponentFacts) {
    Harness h(Config());
    ASSERT_TRUE(h.LoadScene("Tests/Scenes/Harness"));
    nlohmann::json dump = h.Dump();
    EXPECT_EQ(dump["scene"], "Tests/Scenes/Harness");
    EXPECT_EQ(dump["screen"], nlohmann::json::array({400, 800}));
    auto node = [&](const std::string& path) {
        for (const auto& n : dump["nodes"])
            if (n["path"] == path) return n;
        ADD_FAILURE() << "no " << path << " in the dump";
        return nlohmann::json();
    };
    nlohmann::json button = node("Canvas/Panel/Button");
    EXPECT_EQ(button["rect"], nlohmann::json::array({100, 450, 200, 100}));
    EXPECT_EQ(button["activeInHierarchy"], true);
    EXPECT_EQ(button["components"][0]["type"], "Image");
    EXPECT_EQ(button["components"][0]["color"], "#336699FF");
    EXPECT_EQ(button["components"][1]["interactable"], true);
    EXPECT_EQ(node("Canvas/Panel/Label")["components"][0]["text"], "Ready");
    nlohmann::json inner = node("Canvas/Panel/Hidden/Inner");
    EXPECT_EQ(inner["activeSelf"], true);
    EXPECT_EQ(inner["activeInHierarchy"], false);
    EXPECT_EQ(node("Canvas")["components"][1]["referenceResolution"],
              nlohmann::json::array({400, 800}));
}

TEST_F(HarnessTest, TheCultureIsTheConfiguredOneAndAResetGoesBackToTheDefault) {
    Culture::Set("ja-JP");  // left by whatever ran before: the harness's reset clears it
    {
        Harness h(Config());
        EXPECT_EQ(Culture::Current(), "en-US");
    }
    HarnessConfig german = Config();
    german.culture = "de-DE";
    Harness h(german);
    EXPECT_EQ(Culture::Current(), "de-DE");
    EXPECT_EQ(Culture::FormatGeneral(Harness::StartDate()), "15.01.2024 10:00:00");
}

TEST_F(HarnessTest, AMissingSceneIsReportedAndChangesNothing) {
    Harness h(Config());
    ASSERT_TRUE(h.LoadScene("Tests/Scenes/Harness"));
    EXPECT_FALSE(h.LoadScene("Tests/Scenes/Nowhere"));
    EXPECT_GE(h.Log().Count(LogLevel::Error), 1);
    EXPECT_EQ(h.Text("Label"), "Ready");  // the scene that was there stays
}

TEST_F(HarnessTest, WaitRunsWholeFramesOfOneSixtiethAndMovesTheLocalClock) {
    Harness h(Config());
    DateTime start = Clock::Now();
    h.Wait(1.0);  // 60 frames, not 61
    EXPECT_EQ((Clock::Now() - start).ticks, 60 * TimeSpan::FromSeconds(1.0 / 60).ticks);
    h.AdvanceClock(3600);
    EXPECT_EQ(Clock::Now().Hour(), Harness::StartDate().Hour() + 1);
}

}  // namespace
}  // namespace qm
