// The script language: every command's accepted forms, and malformed lines rejected with
// an error that names the line.
#include "platform/app/script.h"

#include <gtest/gtest.h>

#include <array>

namespace qm {
namespace {

// One accepted line and the fields it must fill. The fields a command does not use are compared
// too, so an empty name or text here asserts that the parser left it empty. Values kept elsewhere
// in the command, such as seconds, steps, count and flag, have no place here and are checked by
// hand in the tests.
struct Valid {
    const char* line;
    ScriptOp op;
    const char* name;
    const char* text;
    // An initializer of {} makes all four zero, which asserts that the command sets no
    // coordinates.
    std::array<double, 4> numbers;  // x y rx ry
};

// Parses the line as a whole script of its own. A failed ASSERT leaves only this helper, so the
// caller's loop goes on to the next case, and the trace names the line that failed.
void ExpectParsesTo(const Valid& v) {
    SCOPED_TRACE(v.line);
    Script script = ParseScript(v.line);
    ASSERT_FALSE(script.error) << script.error->message;
    ASSERT_EQ(script.commands.size(), 1u);
    const ScriptCommand& c = script.commands[0];
    EXPECT_EQ(c.line, 1);
    EXPECT_EQ(c.op, v.op);
    EXPECT_EQ(c.name, v.name);
    EXPECT_EQ(c.text, v.text);
    // Exact comparison is fine for these doubles: the fractions used in the cases, such as 10.5
    // and 700.5, are all halves, which binary holds exactly.
    EXPECT_EQ(c.x, v.numbers[0]);
    EXPECT_EQ(c.y, v.numbers[1]);
    EXPECT_EQ(c.rx, v.numbers[2]);
    EXPECT_EQ(c.ry, v.numbers[3]);
}

TEST(Script, EveryCommandParsesToItsFields) {
    // Preference values stay text whatever their kind, so "90.5" is compared as a string. A tap
    // with one point repeats it as the second, so "tap 10 20" gives 10, 20, 10, 20, while a drag
    // puts its end point in rx and ry. The last number of wheel and pinch goes to steps and that
    // of wait-for to seconds, which is why those rows show zeros for it. A # starts a comment only
    // outside quotes.
    const Valid cases[] = {
        {"screen 1080 2340", ScriptOp::Screen, "", "", {1080, 2340, 0, 0}},
        {"pref int GameMode 1", ScriptOp::PrefInt, "GameMode", "1", {}},
        {"pref int Lives -2", ScriptOp::PrefInt, "Lives", "-2", {}},
        {"pref float StartLevelTime 90.5", ScriptOp::PrefFloat, "StartLevelTime", "90.5", {}},
        {"pref string GameOver \"1/2/2024 3:04:05 PM\"",
         ScriptOp::PrefString,
         "GameOver",
         "1/2/2024 3:04:05 PM",
         {}},
        {"pref string Empty \"\"", ScriptOp::PrefString, "Empty", "", {}},
        {"pref delete Hint", ScriptOp::PrefDelete, "Hint", "", {}},
        {"scene Game/Scenes/MainMenu", ScriptOp::Scene, "Game/Scenes/MainMenu", "", {}},
        {"tap 10 20", ScriptOp::Tap, "", "", {10, 20, 10, 20}},
        {"tap 10.5 20 300 20", ScriptOp::Tap, "", "", {10.5, 20, 300, 20}},
        {"tap-node Canvas/Panel/Button", ScriptOp::TapNode, "Canvas/Panel/Button", "", {}},
        {"tap-node \"Play Button\"", ScriptOp::TapNode, "Play Button", "", {}},
        {"wheel 540 1200 -3", ScriptOp::Wheel, "", "", {540, 1200, 0, 0}},
        {"pinch 540 700.5 3", ScriptOp::Pinch, "", "", {540, 700.5, 0, 0}},
        {"drag 10 20 -30 40.5", ScriptOp::Drag, "", "", {10, 20, -30, 40.5}},
        {"wait-for Canvas/Dialog 20", ScriptOp::WaitFor, "Canvas/Dialog", "", {}},
        {"key escape", ScriptOp::Key, "escape", "", {}},
        {"key return", ScriptOp::Key, "return", "", {}},
        {"type hello", ScriptOp::Type, "", "hello", {}},
        {"type \"two words\"", ScriptOp::Type, "", "two words", {}},
        {"expect text Label \"Clicked 1\"", ScriptOp::ExpectText, "Label", "Clicked 1", {}},
        {"expect text Label \"say \\\"hi\\\" \\\\ bye\"",
         ScriptOp::ExpectText,
         "Label",
         "say \"hi\" \\ bye",
         {}},
        {"expect pref HintCount 7", ScriptOp::ExpectPref, "HintCount", "7", {}},
        {"expect log \"Hash is Invalid\"", ScriptOp::ExpectLog, "", "Hash is Invalid", {}},
        {"expect field Slider Slider.value 0.5", ScriptOp::ExpectField, "Slider", "0.5", {}},
        {"dump", ScriptOp::Dump, "", "", {}},
        {"dump out/scene.json", ScriptOp::Dump, "out/scene.json", "", {}},
        {"prefs", ScriptOp::Prefs, "", "", {}},
        {"prefs prefs.json # after the win", ScriptOp::Prefs, "prefs.json", "", {}},
        {"screenshot \"shots/a b.png\"", ScriptOp::Screenshot, "shots/a b.png", "", {}},
        {"  expect text Hash \"#1\"   # quoted '#' is text",
         ScriptOp::ExpectText,
         "Hash",
         "#1",
         {}},
    };
    for (const Valid& v : cases)
        ExpectParsesTo(v);
    // These read the fields that Valid cannot hold. The at(0) call throws if the line was rejected
    // and left no command, so the test fails instead of reading past the end.
    EXPECT_EQ(ParseScript("expect field Slider Slider.value 0.5").commands.at(0).field,
              "Slider.value");
    EXPECT_EQ(ParseScript("wait-for MainMenu 2.5").commands.at(0).seconds, 2.5);
    EXPECT_EQ(ParseScript("run-for 0.5").commands.at(0).op, ScriptOp::RunFor);
    EXPECT_EQ(ParseScript("wheel 1 2 -2.5").commands.at(0).steps, -2.5);
    EXPECT_EQ(ParseScript("pinch 1 2 0.5").commands.at(0).steps, 0.5);
}

TEST(Script, NumbersFlagsAndTimes) {
    // Seven commands in one text; the newline at the end must not add an eighth.
    Script script = ParseScript(
        "seed 42\nframes 0\nwait 2.5\nclock -3600\nexpect active Panel false\n"
        "expect active Panel true\nnow 2024-02-29 23:59:58\n");
    ASSERT_FALSE(script.error) << script.error->message;
    ASSERT_EQ(script.commands.size(), 7u);
    EXPECT_EQ(script.commands[0].count, 42);
    // Zero frames is a valid count, not an error.
    EXPECT_EQ(script.commands[1].count, 0);
    EXPECT_EQ(script.commands[2].seconds, 2.5);
    // The clock may be moved backwards, while a negative wait is rejected in the malformed cases
    // below.
    EXPECT_EQ(script.commands[3].seconds, -3600);
    EXPECT_FALSE(script.commands[4].flag);
    EXPECT_TRUE(script.commands[5].flag);
    // 29 February is accepted because 2024 is a leap year; the malformed cases try the same day in
    // 2023.
    EXPECT_EQ(script.commands[6].now, DateTime::FromParts(2024, 2, 29, 23, 59, 58));
}

TEST(Script, LineNumbersCountCommentsAndBlankLines) {
    Script script = ParseScript("# a comment\n\n   \nframes 1\r\n# another\nwait 1 # trailing\n");
    ASSERT_FALSE(script.error) << script.error->message;
    ASSERT_EQ(script.commands.size(), 2u);
    EXPECT_EQ(script.commands[0].line, 4);
    EXPECT_EQ(script.commands[1].line, 6);
    // The space before the # is dropped as well.
    EXPECT_EQ(script.commands[1].source, "wait 1");  // the comment is not part of the command
}

// A line that must be refused, with enough of the error text to tell which check refused it.
struct Malformed {
    const char* line;
    const char* message;  // a part of the error text
};

// Wraps the bad line in a script whose other lines are valid, so any error can come only from the
// case itself.
void ExpectRejected(const Malformed& m) {
    // Good lines around the bad one: the error must name line 3, and nothing runs.
    Script script = ParseScript(std::string("frames 1\n# fine so far\n") + m.line + "\nframes 2\n");
    // Has to stop the helper here, since the checks below dereference the error.
    ASSERT_TRUE(script.error) << m.line;
    EXPECT_EQ(script.error->line, 3) << m.line;
    EXPECT_NE(script.error->message.find(m.message), std::string::npos)
        << m.line << " -> " << script.error->message;
    // Parsing is all or nothing: "frames 1" was well formed and came first, yet it is not kept.
    EXPECT_TRUE(script.commands.empty());
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // formatted error begins with the file name and line number.
    EXPECT_EQ(FormatScriptError("t.qms", *script.error).rfind("t.qms:3: ", 0), 0u);
}

TEST(Script, MalformedLinesAreRejectedNamingTheLine) {
    // Several rows sit just past a limit. 99999999999 is whole but too large for a 32-bit integer,
    // "nan" is a word that number parsers commonly accept, and 1e9 shows that wheel steps have an
    // upper bound. "tap 1 2 3" gives half of a second point, and "Slider." has a type but no field
    // name. The usage text is often cut short here because only a part has to match.
    const Malformed cases[] = {
        {"jump 1", "unknown command \"jump\""},
        {"\"frames\" 1", "must start with a command"},
        {"screen 1080", "usage: screen W H"},
        {"screen 0 100", "usage: screen W H"},
        {"screen 10.5 100", "usage: screen W H"},
        {"pref int Key 1.5", "not a whole number"},
        {"pref int Key 99999999999", "not a whole number"},
        {"pref float Key abc", "not a number"},
        {"pref bool Key 1", "unknown kind \"bool\""},
        {"pref string Key", "usage: pref string KEY VALUE"},
        {"pref delete", "usage: pref delete KEY"},
        {"seed -1", "usage: seed N"},
        {"now 2023-02-29 10:00:00", "no such date"},
        {"now 2024-01-01", "usage: now"},
        {"now 2024-01-01 25:00:00", "no such date"},
        {"frames", "usage: frames N"},
        {"frames 1.5", "usage: frames N"},
        {"wait -1", "usage: wait SECONDS"},
        {"wait nan", "usage: wait SECONDS"},
        {"wait-for MainMenu", "usage: wait-for PATH SECONDS"},
        {"wait-for MainMenu 0", "usage: wait-for PATH SECONDS"},
        {"wait-for MainMenu soon", "usage: wait-for PATH SECONDS"},
        {"run-for", "usage: run-for SECONDS"},
        {"run-for -1", "usage: run-for SECONDS"},
        {"clock soon", "usage: clock SECONDS"},
        {"tap 1 2 3", "usage: tap X Y [RX RY]"},
        {"tap x 2", "\"x\" is not a number"},
        {"tap-node", "usage: tap-node PATH"},
        {"wheel 1 2", "usage: wheel X Y STEPS"},
        {"wheel 1 2 up", "\"up\" is not a number"},
        {"wheel 1 2 0", "usage: wheel X Y STEPS"},
        {"wheel 1 2 1e9", "usage: wheel X Y STEPS"},
        {"pinch 1 2", "usage: pinch X Y SCALE"},
        {"pinch 1 2 big", "\"big\" is not a number"},
        {"pinch 1 2 0", "usage: pinch X Y SCALE"},
        {"pinch 1 2 -2", "usage: pinch X Y SCALE"},
        {"drag 1 2 3", "usage: drag X1 Y1 X2 Y2"},
        {"drag 1 2 3 four", "\"four\" is not a number"},
        {"key space", "usage: key escape|return"},
        {"type two words", "usage: type TEXT"},
        {"expect text Label", "usage: expect text"},
        {"expect active Panel yes", "usage: expect active"},
        {"expect visible Panel true", "unknown expectation \"visible\""},
        {"expect log", "usage: expect log"},
        {"expect field Slider value 0.5", "usage: expect field PATH TYPE.FIELD VALUE"},
        {"expect field Slider Slider. 0.5", "usage: expect field"},
        {"expect field Slider Slider.value", "usage: expect field"},
        {"dump a b", "usage: dump [FILE]"},
        {"screenshot", "usage: screenshot FILE"},
        {"type \"open", "not closed"},
        {"type \"bad \\n escape\"", "unknown escape"},
        {"type \"a\"b", "followed by a space"},
        {"type a\"b\"", "quote inside a word"},
    };
    // Each case gets a fresh script, so one rejection cannot hide another.
    for (const Malformed& m : cases)
        ExpectRejected(m);
}

}  // namespace
}  // namespace qm
