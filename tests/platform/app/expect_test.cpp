// What `expect` lines compare and how a failure reads.
#include "platform/app/expect.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qm {
namespace {

// Calls the comparison functions directly, without a harness or a scene, and checks the
// ExpectOutcome they return: whether the value matched, and how the wanted and actual values are
// written. FormatFailure then joins such an outcome to the parsed script command it belongs to,
// giving the message a failed run prints. The tables check the actual text on matching rows too,
// so it must be filled in whether or not the comparison succeeds.
TEST(Expect, PreferencesCompareByTheirStoredKind) {
    PrefsStore store;
    store.SetInt("HintCount", 7);
    store.SetFloat("StartLevelTime", 90.5f);
    // 0.1f widened to double is about 0.1000000015, so comparing it with 0.1 in double precision
    // would fail.
    store.SetFloat("Tenth", 0.1f);
    store.SetString("GameOver", "1/2/2024 3:04:05 PM");
    store.SetString("Number", "7");
    struct Case {
        const char* key;
        const char* wanted;
        bool ok;
        const char* actual;
    };
    // Numbers compare by value, so 7.0 matches the int 7, while a word such as "seven" is a plain
    // mismatch. A missing key matches the empty text and not 0, which lets a script check that a
    // key is gone.
    const Case cases[] = {
        {"HintCount", "7", true, "int 7"},
        {"HintCount", "7.0", true, "int 7"},
        {"HintCount", "8", false, "int 7"},
        {"HintCount", "seven", false, "int 7"},
        {"StartLevelTime", "90.5", true, "float 90.5"},
        {"Tenth", "0.1", true, "float 0.1"},  // single precision: 0.1 reads back as 0.1
        {"Tenth", "0.11", false, "float 0.1"},
        {"GameOver", "1/2/2024 3:04:05 PM", true, "string \"1/2/2024 3:04:05 PM\""},
        {"GameOver", "1/2/2024", false, "string \"1/2/2024 3:04:05 PM\""},
        {"Number", "7.0", false, "string \"7\""},  // texts are not numbers
        {"Missing", "0", false, "(no such key)"},
        {"Missing", "", true, "(no such key)"},
    };
    for (const Case& c : cases) {
        ExpectOutcome o = ComparePref(store, c.key, c.wanted);
        EXPECT_EQ(o.ok, c.ok) << c.key << " " << c.wanted;
        EXPECT_EQ(o.actual, c.actual) << c.key << " " << c.wanted;
    }
}

TEST(Expect, TextActiveAndLog) {
    EXPECT_TRUE(CompareText(std::string("Clicked 1"), "Clicked 1", "").ok);
    ExpectOutcome text = CompareText(std::string("Click me"), "Clicked 1", "");
    EXPECT_FALSE(text.ok);
    EXPECT_EQ(text.wanted, "\"Clicked 1\"");
    EXPECT_EQ(text.actual, "\"Click me\"");
    // With no value to compare, the third argument, which says why there is none, becomes the
    // actual text.
    ExpectOutcome gone = CompareText(std::nullopt, "", "no node \"Label\"");
    EXPECT_FALSE(gone.ok);  // a missing label never equals even the empty text
    EXPECT_EQ(gone.actual, "no node \"Label\"");

    EXPECT_TRUE(CompareActive(false, false, "").ok);
    // A missing node fails even when false is wanted: being absent is not the same as being
    // inactive.
    EXPECT_FALSE(CompareActive(std::nullopt, false, "no node").ok);
    EXPECT_EQ(CompareActive(true, false, "").actual, "true");

    std::vector<LogEntry> log = {{LogLevel::Info, "Loading"}, {LogLevel::Error, "Hash is Invalid"}};
    // The match is the second entry, so the search must go past the first.
    EXPECT_TRUE(CompareLog(log, "Hash is Invalid").ok);
    EXPECT_FALSE(CompareLog(log, "Hash is").ok);  // whole lines only
    ExpectOutcome missing = CompareLog(log, "Bundle is null");
    // A miss shows the logged lines as the actual value, so the reader can see what was logged
    // instead.
    EXPECT_NE(missing.actual.find("\"Hash is Invalid\""), std::string::npos);
    EXPECT_EQ(CompareLog({}, "x").actual, "(the log is empty)");
}

TEST(Expect, FieldsCompareByTheirWrittenKind) {
    struct Case {
        nlohmann::json actual;
        const char* wanted;
        bool ok;
        const char* shown;
    };
    // The kind of the actual value decides how the wanted text is read. A text matches either bare
    // or as quoted JSON, and numbers match by value, so 14.0 equals 14. Arrays compare as JSON, so
    // the space in "[12, 0]" does not matter, though the value is shown as "[12,0]".
    const Case cases[] = {
        {"Clicked 1", "Clicked 1", true, "\"Clicked 1\""},
        {"Clicked 1", "\"Clicked 1\"", true, "\"Clicked 1\""},  // quoted JSON text too
        {"7", "7", true, "\"7\""},                              // a text stays a text
        {"Clicked 1", "Clicked", false, "\"Clicked 1\""},
        {0.1, "0.1", true, "0.1"},  // single precision, as preferences
        {0.5, "0.50001", false, "0.5"},
        {14, "14.0", true, "14"},
        {14, "fourteen", false, "14"},
        {true, "true", true, "true"},
        {nlohmann::json::array({12, 0}), "[12, 0]", true, "[12,0]"},
        {nlohmann::json::array({12, 0}), "[12]", false, "[12,0]"},
        {nullptr, "null", true, "null"},
    };
    for (const Case& c : cases) {
        ExpectOutcome o = CompareField(c.actual, c.wanted, "");
        EXPECT_EQ(o.ok, c.ok) << c.actual << " " << c.wanted;
        EXPECT_EQ(o.actual, c.shown) << c.actual << " " << c.wanted;
    }
    ExpectOutcome gone = CompareField(std::nullopt, "null", "(the node has no Text)");
    EXPECT_FALSE(gone.ok);  // a missing field is not null
    EXPECT_EQ(gone.actual, "(the node has no Text)");
}

TEST(Expect, FailureNamesTheLineWantedAndActual) {
    Script script = ParseScript("frames 1\nexpect text Label \"Clicked 1\"  # after the tap\n");
    // An assertion, since commands[1] below would be out of bounds on a shorter list.
    ASSERT_EQ(script.commands.size(), 2u);
    std::string message = FormatFailure("showcase.qms", script.commands[1],
                                        CompareText(std::string("Click me"), "Clicked 1", ""));
    // The whole message is pinned, final newline included. The script's trailing # comment is not
    // echoed, while the quotes around the argument are kept.
    EXPECT_EQ(message,
              "showcase.qms:2: expect text Label \"Clicked 1\"\n"
              "  wanted: \"Clicked 1\"\n"
              "  actual: \"Click me\"\n");
}

TEST(Expect, PrefsJsonHoldsEveryKeyWithItsKind) {
    PrefsStore store;
    store.SetInt("b", 3);
    store.SetFloat("a", 0.1f);
    store.SetString("c", "x\"y");
    // The keys were set as b, a, c and come out sorted. The float is written as 0.1 rather than
    // its longer double form, and the quote inside x"y is escaped.
    EXPECT_EQ(PrefsJson(store), "{\n  \"a\": 0.1,\n  \"b\": 3,\n  \"c\": \"x\\\"y\"\n}");
}

}  // namespace
}  // namespace qm
