// The driver on the harness: a failed expectation prints its line, wanted and actual and
// fails the run; malformed and missing scripts are refused before anything runs.
#include "platform/app/driver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/platform/app/harness_probe.h"

namespace qm {
namespace {

// Writes short scripts into a folder of the running test's own, runs them with RunScriptFile and
// checks the returned code, the text in out and err, and the preferences left on disk. SetUp
// registers HarnessProbe and empties the folder before a test starts. Run clears both streams
// first, so what they hold afterwards comes from the latest run alone. The data folder is not
// emptied between runs, so several runs in one test share one prefs.json.
class DriverTest : public testing::Test {
protected:
    // The test's name is part of the path, so the remove_all in SetUp leaves the other tests'
    // files alone.
    std::filesystem::path Dir() const {
        auto* info = testing::UnitTest::GetInstance()->current_test_info();
        return std::filesystem::path(testing::TempDir()) / "qm-driver" / info->name();
    }
    void SetUp() override {
        Registry::Register<HarnessProbe>();
        std::filesystem::remove_all(Dir());
        std::filesystem::create_directories(Dir());
    }
    HarnessConfig Config() const {
        HarnessConfig c;
        c.dataDir = Dir() / "data";
        c.assetsDir = std::filesystem::path(QM_SOURCE_DIR) / "tests/platform/app/assets";
        return c;
    }
    int Run(const std::string& text, std::string_view startScene = "") {
        std::filesystem::path file = Dir() / "t.qms";
        // The stream is a temporary that closes at the end of this statement, so the whole script
        // is on disk before RunScriptFile reads it.
        std::ofstream(file) << text;
        out.str("");
        err.str("");
        return RunScriptFile(file, Config(), out, err, startScene);
    }
    std::ostringstream out, err;
};

TEST_F(DriverTest, PassingScriptWritesWhatItIsAskedTo) {
    // The script below puts these paths in quotes, so a temporary folder with a space in its name
    // still reads as one argument.
    std::string prefs = (Dir() / "prefs-out.json").string();
    std::string dump = (Dir() / "dump-out.json").string();
    EXPECT_EQ(Run("pref int Lives 2\npref float T 90.5\npref string Name \"a b\"\n"
                  "pref int Gone 1\npref delete Gone\n"
                  "expect pref Lives 2\nexpect pref T 90.5\nexpect pref Name \"a b\"\n"
                  "expect pref Gone \"\"\n"
                  "scene Tests/Scenes/Harness\nwait-for Button 5\ntap-node Button\n"
                  "expect text Label \"Bumped 1\"\n"
                  "prefs \"" +
                  prefs + "\"\ndump \"" + dump + "\"\nprefs\n"),
              kScriptPassed)
        << err.str();
    std::ifstream written(prefs);
    // Comparing parsed JSON ignores key order and spacing. Gone must be absent altogether, which
    // shows that the delete reached the file.
    EXPECT_EQ(nlohmann::json::parse(written),
              nlohmann::json::parse(R"({"Lives": 2, "T": 90.5, "Name": "a b"})"));
    std::ifstream dumped(dump);
    EXPECT_EQ(nlohmann::json::parse(dumped)["scene"], "Tests/Scenes/Harness");
    EXPECT_NE(out.str().find("\"Lives\": 2"), std::string::npos);  // `prefs` alone prints
}

TEST_F(DriverTest, FailuresStopTheRunNamingLineWantedAndActual) {
    struct Case {
        std::string script;
        std::string printed;  // a part of what the run prints
    };
    // The first case pins the full shape: script name and line number, the line itself, then
    // wanted and actual. The others check just the part that differs, such as the stored kind in
    // "int 3".
    const Case cases[] = {
        {"scene Tests/Scenes/Harness\nexpect text Label \"Bumped 1\"\n",
         "t.qms:2: expect text Label \"Bumped 1\"\n  wanted: \"Bumped 1\"\n  actual: \"Ready\""},
        {"scene Tests/Scenes/Harness\nexpect text Nowhere \"x\"\n",
         "actual: (no node \"Nowhere\")"},
        {"scene Tests/Scenes/Harness\nexpect active Hidden true\n",
         "wanted: true\n  actual: false"},
        {"pref int A 3\nexpect pref A 4\n", "wanted: 4\n  actual: int 3"},
        {"expect log \"Bundle is null\"\n", "wanted: \"Bundle is null\""},
        {"scene Tests/Scenes/Nowhere\n",
         "t.qms:1: scene Tests/Scenes/Nowhere\n  cannot load scene"},
        {"scene Tests/Scenes/Harness\ntap-node Nowhere\n", "t.qms:2: tap-node Nowhere\n  no node"},
        {"scene Tests/Scenes/Harness\nwait-for Hidden 0.2\n",
         "t.qms:2: wait-for Hidden 0.2\n  no node \"Hidden\" shown after 0.2 s"},
        {"dump /nonexistent-folder/x.json\n", "cannot write \"/nonexistent-folder/x.json\""},
    };
    for (const Case& c : cases) {
        // Every case ends with a newline, so the appended command stands on its own line, right
        // after the one that fails.
        EXPECT_EQ(Run(c.script + "pref int After 1\n"), kScriptFailed) << c.script;
        EXPECT_NE(err.str().find(c.printed), std::string::npos) << err.str();
    }
    // The run stopped at the failure: the line after it never ran.
    PrefsStore left(Dir() / "data" / "prefs.json");
    // The runs shared this file, so one look after the loop covers them all: a single run that
    // went on would have left the key here.
    EXPECT_FALSE(left.HasKey("After"));
}

TEST_F(DriverTest, MalformedOrMissingScriptsRunNothing) {
    EXPECT_EQ(Run("pref int Ran 1\nframes many\n"), kScriptMalformed);
    EXPECT_NE(err.str().find("t.qms:2: usage: frames N"), std::string::npos) << err.str();
    EXPECT_FALSE(PrefsStore(Dir() / "data" / "prefs.json").HasKey("Ran"));

    // RunScriptFile is called directly here because Run would first create the script file.
    std::ostringstream o, e;
    EXPECT_EQ(RunScriptFile(Dir() / "missing.qms", Config(), o, e), kScriptMalformed);
    EXPECT_NE(e.str().find("cannot read script"), std::string::npos);
    EXPECT_EQ(RunScriptFile(Dir(), Config(), o, e), kScriptMalformed);  // a folder
}

TEST_F(DriverTest, StartSceneIsLoadedBeforeTheFirstLine) {
    // The script has no scene command, so the tap can only find Button if the start scene is
    // already loaded.
    EXPECT_EQ(Run("tap-node Button\nexpect text Label \"Bumped 1\"\n", "Tests/Scenes/Harness"),
              kScriptPassed)
        << err.str();
    EXPECT_EQ(Run("pref int Ran 1\n", "Tests/Scenes/Nowhere"), kScriptFailed);
    EXPECT_NE(err.str().find("cannot load the start scene"), std::string::npos) << err.str();
    EXPECT_FALSE(PrefsStore(Dir() / "data" / "prefs.json").HasKey("Ran"));
}

}  // namespace
}  // namespace qm
