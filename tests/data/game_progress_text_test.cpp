// The text form of the progress record and the local store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "data/game_progress.h"
#include "tests/data/fixture.h"

namespace qm {
namespace {

using TextFormTest = DataTest;

// The expected text of one level object, written out member by member.
std::string LevelText(int id, int levelId, const std::string& time, int unlock, int stars,
                      int played, int won, int lost, int best, bool gameWin, int timeLeft,
                      int gameStars, bool hard) {
    // std::to_string would turn a bool into "0" or "1"; the text form needs the JSON words.
    auto b = [](bool v) { return std::string(v ? "true" : "false"); };
    // The members are joined in the fixed order that the exact comparisons expect, without spaces.
    // The time comes in as ready text because std::to_string prints a float with six decimals:
    // 90.5f would give "90.500000" instead of the expected "90.5".
    return "{\"Id\":" + std::to_string(id) + ",\"LevelId\":" + std::to_string(levelId) +
           ",\"LevelTime\":" + time + ",\"LevelStarsToUnlock\":" + std::to_string(unlock) +
           ",\"LevelStarsCount\":" + std::to_string(stars) +
           ",\"LevelPlayedCount\":" + std::to_string(played) +
           ",\"LevelWinCount\":" + std::to_string(won) +
           ",\"LevelLoseCount\":" + std::to_string(lost) +
           ",\"LevelBestTime\":" + std::to_string(best) + ",\"GameWin\":" + b(gameWin) +
           ",\"GameTimeLeft\":" + std::to_string(timeLeft) +
           ",\"GameStarsCount\":" + std::to_string(gameStars) + ",\"HardMode\":" + b(hard) + "}";
}

// Derives a whole new level object from its position in the list. Each level owns two neighbouring
// ids, the even one hard and the odd one not. Id 59 gives level 59 / 2 + 1 = 30, the first with
// time "90", an unlock count of 29 / 6 * 15 = 60, and HardMode false.
std::string NewLevelText(int id) {
    const int level = id / 2 + 1;
    const std::string time = level < 30 ? "120" : level < 60 ? "90" : "60";
    // The integer division comes first and makes steps of six levels: levels 1 to 6 need 0 stars,
    // levels 7 to 12 need 15, and level 99 needs 98 / 6 * 15 = 240.
    const int unlock = (level - 1) / 6 * 15;
    return LevelText(id, level, time, unlock, -1, 0, 0, 0, 0, false, 0, 0, id % 2 == 0);
}

// Has no comma at either end, so the text that surrounds it must supply both.
const std::string kNoAchievements =
    "\"achFirstLevelCompleted\":false,\"achStoreModeCompleted\":false,"
    "\"achHardModeCompleted\":false,\"achStoreModeCompletedAll\":false,"
    "\"achHardModeCompletedAll\":false,\"achAllCompleted\":false";

// Builds the expected text from the rules in NewLevelText and not from a GameProgress, so a wrong
// default in the record cannot also slip into the expectation.
std::string NewRecordText() {
    std::string text = "{\"levelsCount\":99,\"progress\":[";
    // 99 levels with two records each give ids 0 to 197. Id 0 is the one that gets no comma before
    // it.
    for (int id = 0; id < 198; ++id)
        text += (id ? "," : "") + NewLevelText(id);
    return text + "]," + kNoAchievements + ",\"life\":2}";
}

// Every field that the text form carries.
void ExpectSameStoredFields(const GameProgress& a, const GameProgress& b) {
    // GameDiffs is left out of the comparison because the text form does not carry it. The other
    // differences are reported one by one, so a single run shows all the top-level fields that
    // disagree.
    EXPECT_EQ(a.levelsCount, b.levelsCount);
    EXPECT_EQ(a.achFirstLevelCompleted, b.achFirstLevelCompleted);
    EXPECT_EQ(a.achStoreModeCompleted, b.achStoreModeCompleted);
    EXPECT_EQ(a.achHardModeCompleted, b.achHardModeCompleted);
    EXPECT_EQ(a.achStoreModeCompletedAll, b.achStoreModeCompletedAll);
    EXPECT_EQ(a.achHardModeCompletedAll, b.achHardModeCompletedAll);
    EXPECT_EQ(a.achAllCompleted, b.achAllCompleted);
    EXPECT_EQ(a.life, b.life);
    // Must stop the helper on a mismatch, since the loop indexes both lists by the size of the
    // first. ASSERT_EQ leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.progress->size(), b.progress->size());
    for (size_t i = 0; i < a.progress->size(); ++i) {
        // Copies, so that clearing GameDiffs for the comparison leaves the callers' records as
        // they were.
        LevelProgress x = (*a.progress)[i], y = (*b.progress)[i];
        x.GameDiffs.clear();
        y.GameDiffs.clear();
        EXPECT_EQ(x, y) << "level record " << i;
    }
}

// Pins the text of an untouched record character by character, so a change in member order,
// spacing or a default value shows up here. The byte form must be the same characters, with no
// terminator or prefix.
TEST_F(TextFormTest, NewRecordTextIsExact) {
    const std::string expected = NewRecordText();
    const GameProgress game;
    EXPECT_EQ(game.GameToString(), expected);
    const std::vector<uint8_t> bytes = game.ToBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

// Changes two of three records and leaves the third alone, to show that values are written from
// the fields and that untouched neighbours keep their new-record text.
TEST_F(TextFormTest, PlayedRecordTextIsExact) {
    GameProgress game;
    // Keeps ids 0, 1 and 2: level 1 hard, level 1 not hard, and level 2 hard. The last is not
    // changed below, so NewLevelText(2) still describes it.
    game.progress->resize(3);
    LevelProgress& hard1 = (*game.progress)[0];
    // A fraction is written as "90.5", while the whole number 120 in the next record is written as
    // "120", without a decimal point.
    hard1.LevelTime = 90.5f;
    hard1.LevelStarsCount = 0;
    hard1.LevelPlayedCount = 2;
    hard1.LevelLoseCount = 2;
    hard1.GameTimeLeft = -7;
    LevelProgress& story1 = (*game.progress)[1];
    story1.LevelStarsCount = 3;
    story1.LevelPlayedCount = 4;
    story1.LevelWinCount = 3;
    story1.LevelLoseCount = 1;
    story1.LevelBestTime = 131;
    story1.GameWin = true;
    story1.GameTimeLeft = 127;
    story1.GameStarsCount = 2;
    story1.GameDiffs = {{.Diff = 4, .DiffFound = true}};  // never written
    game.achFirstLevelCompleted = true;
    game.achHardModeCompletedAll = true;
    game.life = 0;
    // Differs from the length of the list, which is 3 here, so the expected 98 can come only from
    // this field.
    game.levelsCount = 98;

    const std::string expected =
        "{\"levelsCount\":98,\"progress\":[" +
        LevelText(0, 1, "90.5", 0, 0, 2, 0, 2, 0, false, -7, 0, true) + "," +
        LevelText(1, 1, "120", 0, 3, 4, 3, 1, 131, true, 127, 2, false) + "," + NewLevelText(2) +
        "],\"achFirstLevelCompleted\":true,\"achStoreModeCompleted\":false,"
        "\"achHardModeCompleted\":false,\"achStoreModeCompletedAll\":false,"
        "\"achHardModeCompletedAll\":true,\"achAllCompleted\":false,\"life\":0}";
    EXPECT_EQ(game.GameToString(), expected);
}

// Fills the records with values unlike the defaults and mostly unlike each other, so a member that
// is dropped, swapped or reset while writing or reading changes the result.
TEST_F(TextFormTest, EveryFieldSurvivesTheRoundTrip) {
    GameProgress game;
    game.levelsCount = 120;
    game.life = INT_MIN;
    game.achStoreModeCompleted = game.achHardModeCompleted = game.achAllCompleted = true;
    // These need an exponent, a sign or many digits to come back as the same float; 60 covers a
    // whole number. Since n starts at 1, the first record takes 1e-7f and the sixth takes 0.1f.
    const float times[] = {0.1f, 1e-7f, 3.4e38f, -2.5f, 123456.79f, 60};
    int n = 0;
    for (LevelProgress& p : *game.progress) {
        ++n;
        // For n = 1 this gives Id 3, LevelId 999, LevelStarsCount 0 and LevelBestTime INT_MAX - 1.
        // The one GameDiffs entry is there so that finding the list empty after reading means
        // something.
        p = {.Id = n * 3,
             .LevelId = 1000 - n,
             .LevelTime = times[n % 6],
             .LevelStarsToUnlock = -n,
             .LevelStarsCount = n % 4 - 1,
             .LevelPlayedCount = n * 7,
             .LevelWinCount = n * 5,
             .LevelLoseCount = n * 2,
             .LevelBestTime = INT_MAX - n,
             .GameWin = n % 3 == 0,
             .GameTimeLeft = -n * 11,
             .GameStarsCount = n % 3,
             .GameDiffs = {{.Diff = 1}},
             .HardMode = n % 5 == 0};
    }
    // Reversing puts the highest ids first, and the resize then drops the records made for n = 48
    // down to 1. Reading must therefore keep the order and length of the text, and not sort by Id
    // or fill up to 198.
    std::reverse(game.progress->begin(), game.progress->end());
    game.progress->resize(150);

    const GameProgress back = GameProgress::GameFromString(game.GameToString());
    ExpectSameStoredFields(back, game);
    // The helper clears GameDiffs on both sides, so the entries' absence has to be checked
    // separately here.
    for (const LevelProgress& p : *back.progress)
        EXPECT_TRUE(p.GameDiffs.empty());
    // Writing the read record again must give identical text, so repeated saving and loading does
    // not make values drift.
    EXPECT_EQ(back.GameToString(), game.GameToString());
}

TEST_F(TextFormTest, AbsentAndUnknownMembers) {
    // Opened before the first read, so the zero count further down covers both texts.
    Log::Capture log;
    // No members at all: a new record.
    const GameProgress empty = GameProgress::GameFromString("{}");
    EXPECT_EQ(empty.GameToString(), GameProgress().GameToString());
    // An empty object is a successful read and has a load time. Unreadable text also yields a new
    // record, but without one; this is how the two can be told apart.
    EXPECT_TRUE(empty.LoadedTime().has_value());

    // Absent level members read as 0/false, not the new-record defaults; other names of any
    // shape are ignored at both depths.
    const GameProgress game = GameProgress::GameFromString(
        R"({"life":1,"zzz":{"a":[1,{"b":null}]},"progress":[{"LevelId":4,"x":[[]],"GameWin":true},
        {}],"Life":7,"achAllCompleted":true})");
    EXPECT_EQ(log.Entries().size(), 0u);
    // "Life" with a capital letter is another name: its 7 does not replace the 1.
    EXPECT_EQ(game.life, 1);
    // An absent top-level member keeps its new-record value, here 99, unlike the absent members
    // inside a level object.
    EXPECT_EQ(game.levelsCount, 99);
    EXPECT_TRUE(game.achAllCompleted);
    // The array in the text replaces the new record's 198 entries, and an empty object still
    // counts as an element.
    ASSERT_EQ(game.progress->size(), 2u);
    EXPECT_EQ((*game.progress)[0],
              (LevelProgress{.LevelId = 4, .LevelStarsCount = 0, .GameWin = true}));
    EXPECT_EQ((*game.progress)[1], LevelProgress{});
    // A level without "LevelStarsCount" counts as won with 0 stars.
    EXPECT_EQ(game.GetLevelProgress(4, false)->LevelStarsCount, 0);
    // The two records read from the text have 0 stars each, so nothing is added to the total.
    EXPECT_EQ(game.TotalStars(), 0);
}

// A number for an integer member may have a fraction or an exponent. The fraction is cut off
// towards zero, so 2.9 gives 2 and -2.9 gives -2, and the range applies to what remains:
// 2147483647.9 still fits because it becomes INT_MAX.
TEST_F(TextFormTest, AnyJsonNumberReadsIntoNumericMembers) {
    struct Case {
        const char* life;
        int expected;
    };
    const Case cases[] = {
        {"3.0", 3},
        {"1e2", 100},
        {"2.9", 2},
        {"-2.9", -2},
        {"-0", 0},
        {"0.0e5", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483647.9", INT_MAX},
        {"-2147483648.9", INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.life);
        // A new capture for each case keeps one case's messages out of the next case's count.
        Log::Capture log;
        const GameProgress game =
            GameProgress::GameFromString(std::string("{\"life\":") + c.life + "}");
        EXPECT_EQ(game.life, c.expected);
        EXPECT_EQ(log.Entries().size(), 0u);
    }
    // Whole, exponent, negative and fractional forms all read as times. 1e-50 is smaller than any
    // float can hold and becomes 0 instead of being refused. The sixth object uses an exponent
    // form for an integer member.
    const GameProgress game = GameProgress::GameFromString(
        R"({"progress":[{"LevelTime":90},{"LevelTime":9e1},{"LevelTime":-0.25},{"LevelTime":1e-50},)"
        R"({"LevelTime":18446744073709551615},{"LevelStarsCount":-1E0}]})");
    const float expected[] = {90, 90, -0.25f, 0, 18446744073709551615.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ((*game.progress)[i].LevelTime, expected[i]);
    EXPECT_EQ((*game.progress)[5].LevelStarsCount, -1);
}

// Tries the edges of the float range, where a number may have more digits than a float keeps yet
// still round to a finite value. The comparisons are exact, without tolerance, so a result one
// float away fails.
TEST_F(TextFormTest, EveryNumberThatRoundsToAFiniteFloatIsATime) {
    struct Case {
        const char* time;
        float expected;
    };
    constexpr float kMax = std::numeric_limits<float>::max();
    // The halfway point lies between the largest float and 2 to the power 128; below it, rounding
    // goes down to the largest float. 16777217 is 2 to the power 24 plus 1, midway between two
    // floats, and the tie goes to the even one, 16777216.
    const Case cases[] = {
        {"3.4028235e+38", kMax},  // how the largest float is written
        {"-3.4028235e38", -kMax},
        {"340282346638528859811704183484516925440", kMax},  // exactly, as an integer
        {"3.40282356779733e38", kMax},                      // just below the halfway point
        {"1.17549435e-38", std::numeric_limits<float>::min()},
        {"1e-45", std::numeric_limits<float>::denorm_min()},
        {"0.1", 0.1f},  // rounded once from the text, not through a double
        {"16777217.0", 16777216.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Log::Capture log;
        const GameProgress game = GameProgress::GameFromString(
            std::string("{\"progress\":[{\"LevelTime\":") + c.time + "}]}");
        EXPECT_EQ(log.Entries().size(), 0u);
        EXPECT_EQ((*game.progress)[0].LevelTime, c.expected);
    }

    // The largest floats write and read back, and the text stays the same.
    GameProgress game;
    (*game.progress)[0].LevelTime = kMax;
    (*game.progress)[1].LevelTime = -kMax;
    (*game.progress)[2].LevelTime = std::nextafter(kMax, 0.0f);
    // The third time is the float next below the largest. It needs text of its own, or the two
    // would read back as the same value.
    const std::string text = game.GameToString();
    EXPECT_NE(text.find("\"LevelTime\":3.4028235e+38"), std::string::npos);
    const std::optional<GameProgress> back = GameProgress::TryGameFromString(text);
    // Ends the test if the text was refused, because the lines below dereference the optional.
    ASSERT_TRUE(back.has_value());
    ExpectSameStoredFields(*back, game);
    EXPECT_EQ(back->GameToString(), text);
}

// Unreadable text: two error lines and a new record, whatever the input.
void ExpectUnreadable(const std::string& text, const std::string& error) {
    // The capture is local to this helper and the count is taken right after the first read, so
    // the TryGameFromString call at the end cannot add to it.
    Log::Capture log;
    const GameProgress game = GameProgress::GameFromString(text);
    // The entries are indexed below, so a wrong count must end the helper first. Entry 0 repeats
    // the whole rejected text and entry 1 gives the reason.
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_EQ(log.Entries()[0].text, "Failed to parse game progress from: " + text);
    const std::string& second = log.Entries()[1].text;
    if (error.starts_with("[json"))  // the parser's own description: its kind is enough
        EXPECT_TRUE(second.starts_with("Error: " + error)) << second;
    else
        EXPECT_EQ(second, "Error: " + error);
    // The fallback is a complete new record with no playing time and no load time.
    // TryGameFromString reports the same failure as an empty optional, leaving the caller to
    // choose what to use instead.
    EXPECT_EQ(game.GameToString(), GameProgress().GameToString());
    EXPECT_EQ(game.PlayingTime(), TimeSpan{});
    EXPECT_FALSE(game.LoadedTime().has_value());
    EXPECT_FALSE(GameProgress::TryGameFromString(text).has_value());
}

// Covers three stages of refusal: text the parser rejects, valid JSON that is not an object, and
// members of the wrong type or range. One bad member discards the whole text; the good members
// beside it are not kept.
TEST_F(TextFormTest, BadInputGivesTwoErrorLinesAndANewRecord) {
    // One new level object takes over 200 characters, so 5000 characters end inside the progress
    // array, far from the closing brace.
    const std::string truncated = GameProgress().GameToString().substr(0, 5000);
    struct Case {
        // A std::string and not a plain pointer, because some cases contain a NUL byte and need
        // their length given: 10 characters of object, the NUL and "garbage" make 18.
        std::string text;
        std::string error;
    };
    // Integer limits are tried one past each end: 2147483648 and -2147483649 are refused. 1e400 is
    // too large even for a double, so the parser itself rejects it, while 1e10 parses and fails on
    // the 32-bit range. Element numbers in the messages count from 0.
    const Case cases[] = {
        {"", "[json.exception.parse_error.101]"},
        {"not json", "[json.exception.parse_error.101]"},
        {"{\"life\":2,}", "[json.exception.parse_error.101]"},
        {"{\"life\":1} {}", "[json.exception.parse_error.101]"},
        {truncated, "[json.exception.parse_error.101]"},
        {"{\"life\":1e400}", "[json.exception.out_of_range.406]"},
        {"{\"life\":\"\xff\"}", "[json.exception.parse_error.101]"},
        {"[]", "the text is not a JSON object"},
        {"5", "the text is not a JSON object"},
        {"\"{}\"", "the text is not a JSON object"},
        {R"({"life":"2"})", "member \"life\" must be an integer"},
        {R"({"life":null})", "member \"life\" must be an integer"},
        {R"({"life":true})", "member \"life\" must be an integer"},
        {R"({"levelsCount":[99]})", "member \"levelsCount\" must be an integer"},
        {R"({"achAllCompleted":"true"})", "member \"achAllCompleted\" must be true or false"},
        {R"({"achFirstLevelCompleted":1})",
         "member \"achFirstLevelCompleted\" must be true or false"},
        {R"({"progress":{}})", "member \"progress\" must be an array"},
        {R"({"progress":null})", "member \"progress\" must be an array"},
        {R"({"progress":[1]})", "element 0 of \"progress\" must be an object"},
        {R"({"progress":[{},[]]})", "element 1 of \"progress\" must be an object"},
        {R"({"progress":[{"HardMode":1}]})",
         "member \"HardMode\" of element 0 of \"progress\" must be true or false"},
        {R"({"progress":[{},{"LevelTime":"90"}]})",
         "member \"LevelTime\" of element 1 of \"progress\" must be a number"},
        {R"({"progress":[{"Id":{}}]})",
         "member \"Id\" of element 0 of \"progress\" must be an integer"},
        {R"({"life":2147483648})", "member \"life\" does not fit a 32-bit integer"},
        {R"({"life":-2147483649})", "member \"life\" does not fit a 32-bit integer"},
        {R"({"life":1e10})", "member \"life\" does not fit a 32-bit integer"},
        {R"({"life":-2147483649.0})", "member \"life\" does not fit a 32-bit integer"},
        {R"({"life":18446744073709551615})", "member \"life\" does not fit a 32-bit integer"},
        {R"({"life":18446744073709551616})", "member \"life\" does not fit a 32-bit integer"},
        {R"({"progress":[{"LevelBestTime":-9223372036854775808}]})",
         "member \"LevelBestTime\" of element 0 of \"progress\" does not fit a 32-bit integer"},
        {R"({"progress":[{"LevelTime":1e39}]})",
         "member \"LevelTime\" of element 0 of \"progress\" does not fit a float"},
        {R"({"progress":[{"LevelTime":-3.4028236e38}]})",  // rounds to minus infinity
         "member \"LevelTime\" of element 0 of \"progress\" does not fit a float"},
        // The parser would stop at a NUL byte as at the end: what follows must not be lost.
        {std::string("{\"life\":1}\0garbage", 18), "a NUL byte at offset 10"},
        {std::string("{\"life\":1}\0", 11), "a NUL byte at offset 10"},
        {std::string("{\"life\":\0}", 10), "a NUL byte at offset 8"},
    };
    for (const Case& c : cases) {
        // Shortened because one of the texts is 5000 characters long.
        SCOPED_TRACE(c.text.substr(0, 80));
        ExpectUnreadable(c.text, c.error);
    }
}

TEST_F(TextFormTest, DeepAndHugeInputsAreHandled) {
    // A million levels of nesting in an ignored member: read, nothing recursed.
    const int depth = 1'000'000;
    // The brackets balance, so this is valid JSON, and "life" after them shows that reading
    // carries on past the nested part.
    std::string deep =
        "{\"extra\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"life\":1}";
    Log::Capture log;
    EXPECT_EQ(GameProgress::GameFromString(deep).life, 1);
    EXPECT_EQ(log.Entries().size(), 0u);
    // The same, never closed, and as the whole text.
    ExpectUnreadable("{\"extra\":" + std::string(depth, '['), "[json.exception.parse_error.101]");
    // Fails at the second character, since an object needs a quoted name after its opening brace.
    ExpectUnreadable(std::string(depth, '{'), "[json.exception.parse_error.101]");
    // This text is both unclosed and not an object; the message must be the one about the object.
    ExpectUnreadable(std::string(depth, '['), "the text is not a JSON object");

    // 10 MB: a played record with a large ignored member, then the same bytes broken.
    GameProgress played;
    for (LevelProgress& p : *played.progress)
        p.LevelStarsCount = 3;
    // The padding goes in at position 1, just after the opening brace, so the members that matter
    // come after 10 * 2^20 = 10,485,760 filler characters.
    std::string huge = played.GameToString();
    huge.insert(1, "\"padding\":\"" + std::string(10 << 20, 'x') + "\",");
    // Drops whatever was captured so far, so the zero count below concerns only the large text.
    log.Clear();
    const GameProgress back = GameProgress::GameFromString(huge);
    // 198 records with 3 stars each make 594; the hard ones count too.
    EXPECT_EQ(back.TotalStars(), 594);
    EXPECT_EQ(log.Entries().size(), 0u);
    // Removes the final closing brace, so the fault lies at the very end, after all the members
    // have been seen.
    huge.pop_back();
    ExpectUnreadable(huge, "[json.exception.parse_error.101]");
}

// ---- the local store

TEST_F(TextFormTest, NothingStoredGivesANewRecordSilently) {
    // The cast gives the braced list one element type: a bare nullptr next to string literals
    // would not compile in this loop. The null entry stands for a key that was never set, as
    // opposed to one set to an empty string.
    for (const char* stored : {static_cast<const char*>(nullptr), "", "   ", " \t\r\n "}) {
        SCOPED_TRACE(stored ? stored : "(no key)");
        // Clears what the previous round stored, so each round begins with an empty store.
        Prefs::Store().DeleteAll();
        if (stored) Prefs::SetString(GameProgress::SaveKey, stored);
        Log::Capture log;
        const GameProgress game = GameProgress::LoadGameFromDisk();
        EXPECT_EQ(game.GameToString(), GameProgress().GameToString());
        EXPECT_FALSE(game.LoadedTime().has_value());
        EXPECT_EQ(log.Entries().size(), 0u);
        // Blank text counts as nothing stored, not as damage, so no copy of it is put aside.
        EXPECT_FALSE(Prefs::HasKey(GameProgress::UnreadableKey));
    }
}

TEST_F(TextFormTest, SaveReachesTheDiskAtOnceAndLoadsBack) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory. Anything left under that name by an earlier run is removed first.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qm-data-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Puts in a store backed by a real file; it has to be in place before the save for the disk to
    // be reached.
    Prefs::Install(std::make_unique<PrefsStore>(dir / "prefs.json"));

    GameProgress game;
    game.GetLevelProgress(12, true)->LevelStarsCount = 2;
    game.life = 1;
    game.SaveGameToDisk();
    EXPECT_FALSE(Prefs::Store().Dirty());
    // A second store opened on the same file sees only what was written to disk, not what the
    // first holds in memory. The key is spelled out so that renaming the constant's value, which
    // would orphan existing saves, fails here.
    EXPECT_EQ(PrefsStore(dir / "prefs.json").GetString("quillmoss-game-progress"),
              game.GameToString());

    // Moves the clock between save and load, so the load time can match only if it is taken while
    // loading.
    Clock::Advance(TimeSpan::FromSeconds(3));
    const GameProgress back = GameProgress::LoadGameFromDisk();
    ExpectSameStoredFields(back, game);
    EXPECT_EQ(back.LoadedTime(), Clock::Now());

    game.DeleteGameFromDisk();
    EXPECT_FALSE(Prefs::HasKey(GameProgress::SaveKey));
    EXPECT_EQ(game.life, 1);  // the record in memory is untouched
    EXPECT_EQ(GameProgress::LoadGameFromDisk().GameToString(), GameProgress().GameToString());
    // The store is taken out before the directory holding its file is deleted.
    Prefs::Install(nullptr);
    std::filesystem::remove_all(dir);
}

// Walks through the places for unreadable text in order: the plain key, then the suffixes -2 to
// -5, five in all. The steps build on each other, since each relies on what earlier loads have
// kept.
TEST_F(TextFormTest, UnreadableStoredTextIsKeptAsideBeforeTheNextSave) {
    const std::string damaged = GameProgress().GameToString().substr(0, 3000);
    Prefs::SetString(GameProgress::SaveKey, damaged);
    {
        Log::Capture log;
        const GameProgress game = GameProgress::LoadGameFromDisk();
        EXPECT_EQ(game.GameToString(), GameProgress().GameToString());
        // Two error lines come from the failed parse; the third, a warning, names the key that
        // holds the copy.
        ASSERT_EQ(log.Entries().size(), 3u);
        EXPECT_EQ(log.Entries()[0].text, "Failed to parse game progress from: " + damaged);
        EXPECT_EQ(log.Entries()[2].level, LogLevel::Warning);
        EXPECT_EQ(log.Entries()[2].text,
                  "Unreadable game progress kept under quillmoss-game-progress-unreadable");
        game.SaveGameToDisk();  // the damaged text is replaced, not lost
    }
    // The copy was made during the load, so it survives the save that has since overwritten the
    // main key with a new record.
    EXPECT_EQ(Prefs::GetString("quillmoss-game-progress-unreadable"), damaged);
    EXPECT_EQ(Prefs::GetString(GameProgress::SaveKey), GameProgress().GameToString());

    // The same text again is not kept twice; a different one takes the next key; when every
    // key is taken the log says the text was not kept, and nothing kept is replaced.
    Prefs::SetString(GameProgress::SaveKey, damaged);
    {
        Log::Capture log;
        GameProgress::LoadGameFromDisk();
        // Only the two parse errors: without the warning, no further copy was made of text that is
        // already kept.
        EXPECT_EQ(log.Entries().size(), 2u);
    }
    // Each text differs from those already kept, so each takes a fresh key; n is both the suffix
    // and the part that makes the text differ.
    for (int n = 2; n <= 5; ++n) {
        const std::string other = "damaged " + std::to_string(n);
        Prefs::SetString(GameProgress::SaveKey, other);
        Log::Capture log;
        GameProgress::LoadGameFromDisk();
        EXPECT_TRUE(
            log.Contains("Unreadable game progress kept under "
                         "quillmoss-game-progress-unreadable-" +
                         std::to_string(n)));
        EXPECT_EQ(Prefs::GetString("quillmoss-game-progress-unreadable-" + std::to_string(n)),
                  other);
    }
    // A sixth different text finds all five keys taken.
    Prefs::SetString(GameProgress::SaveKey, "damaged 6");
    Log::Capture log;
    GameProgress::LoadGameFromDisk();
    EXPECT_TRUE(
        log.Contains("Unreadable game progress not kept: "
                     "quillmoss-game-progress-unreadable to "
                     "quillmoss-game-progress-unreadable-5 are all in use"));
    EXPECT_EQ(Prefs::GetString("quillmoss-game-progress-unreadable"), damaged);
    EXPECT_FALSE(Prefs::HasKey("quillmoss-game-progress-unreadable-6"));
}

TEST_F(TextFormTest, CloudTextIsNeverKeptAside) {
    // Only the local store keeps unreadable text; reading other text leaves the store alone.
    Log::Capture log;
    GameProgress::GameFromString("garbage");
    // The whole store is checked, so neither the save key nor any key for kept text may have
    // appeared.
    EXPECT_TRUE(Prefs::Store().All().empty());
}

}  // namespace
}  // namespace qm
