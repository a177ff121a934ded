/*
 * Turns script text into a list of checked commands, or into one error with its line number.
 * ParseScript cuts the text into lines, Tokenize splits a line into words, and LineParser picks a
 * method by the first word, which checks the arguments and fills the ScriptCommand. Nothing is run
 * here, and the first bad line discards the commands before it, so a script is accepted whole or
 * not at all. Several commands share the same fields of ScriptCommand, so `op` must be read before
 * the others mean anything.
 */
#include "platform/app/script.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/base/float_text.h"

namespace qm {
namespace {

// One word of a line, with quotes and escapes already resolved. `quoted` keeps the one fact the
// text no longer shows, which Parse needs for the first word.
struct Token {
    std::string text;
    bool quoted = false;
};

// A message without its place; ParseScript adds the line number.
struct LineError {
    std::string message;
};

// Splits one line into words and quoted texts; '#' outside quotes ends the line.
// `length` is set to where the words end (the comment's start, or the line's end).
std::optional<LineError> Tokenize(std::string_view line, std::vector<Token>& out, size_t& length) {
    size_t i = 0;
    // Stands unless a comment is found, which shortens it to the position of the '#'.
    length = line.size();
    while (i < line.size()) {
        char c = line[i];
        // A carriage return counts as a blank, so files with Windows line ends read the same.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            length = i;
            break;
        } else if (c == '"') {
            Token token{"", true};
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q == '\\') {
                    // A backslash as the last character leaves `closed` false, so the line is
                    // reported as an unclosed text.
                    if (i >= line.size()) break;
                    char e = line[i++];
                    if (e != '"' && e != '\\')
                        return LineError{std::string("unknown escape \\") + e +
                                         " in a quoted text (only \\\" and \\\\)"};
                    // The escaped character is added below without passing the test for a closing
                    // quote, so "a\"b" gives a"b instead of ending at the second quote.
                    q = e;
                }
                token.text += q;
            }
            if (!closed) return LineError{"a quoted text is not closed"};
            // Refuses "a"b, which would otherwise split into two words without a blank between
            // them. A comment may follow the closing quote directly.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                line[i] != '#')
                return LineError{"a quoted text must be followed by a space"};
            out.push_back(std::move(token));
        } else {
            Token token;
            // A '#' ends a word even without a blank before it: dump#note is the word dump and a
            // comment. An argument that contains '#' has to be quoted.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '#') {
                if (line[i] == '"') return LineError{"a quote inside a word; quote the whole text"};
                token.text += line[i++];
            }
            out.push_back(std::move(token));
        }
    }
    return std::nullopt;
}

std::optional<double> ParseNumber(std::string_view text) { return ParseDouble(text); }

// Strict, like ParseSide in the options: the number must fill the whole text, so "12x", "1.5", a
// leading '+' and the empty text all give nullopt, as does a value beyond 64 bits.
std::optional<int64_t> ParseWhole(std::string_view text) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Reads "NNNN-NN-NN" or "NN:NN:NN" as three numbers.
std::optional<std::array<int, 3>> ParseTriple(std::string_view text, char separator) {
    std::array<int, 3> parts{};
    size_t start = 0;
    for (int k = 0; k < 3; ++k) {
        // The third piece runs to the end of the text, so a surplus part is caught: in "1:2:3:4"
        // it is "3:4", where from_chars stops at the colon. An empty piece, as in "12::30", is
        // refused below. The number of digits is not checked, so "2024-5-1" passes.
        size_t end = k < 2 ? text.find(separator, start) : text.size();
        if (end == std::string_view::npos || end == start) return std::nullopt;
        std::string_view piece = text.substr(start, end - start);
        auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), parts[k]);
        if (ec != std::errc() || p != piece.data() + piece.size()) return std::nullopt;
        start = end + 1;
    }
    return parts;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "\"" + std::string(...).
std::string Quote(std::string_view text) {
    std::string quoted(1, '"');
    quoted += text;
    quoted += '"';
    return quoted;
}

// Builds one command from its words; returns an error message for a malformed line.
class LineParser {
public:
    // Takes over the tokens but only refers to `command`, which must outlive the parser. There
    // must be at least one token, since Parse reads the first without looking.
    LineParser(std::vector<Token> tokens, ScriptCommand& command)
        : tokens_(std::move(tokens)), cmd_(command) {}

    // Chooses the method by the command word; commands of the same shape share One, Seconds or
    // OptionalFile and pass their op, usage line and target field. On an error the command may be
    // partly filled, so the caller must not use it.
    std::optional<LineError> Parse() {
        const std::string& word = tokens_[0].text;
        if (tokens_[0].quoted) return LineError{"a line must start with a command word"};
        if (word == "screen") return Screen();
        if (word == "pref") return Pref();
        if (word == "seed") return Seed();
        if (word == "now") return Now();
        if (word == "scene") return One(ScriptOp::Scene, "scene NAME", cmd_.name);
        if (word == "frames") return Frames();
        if (word == "wait") return Seconds(ScriptOp::Wait, "wait SECONDS", false);
        if (word == "wait-for") return WaitFor();
        if (word == "run-for") return Seconds(ScriptOp::RunFor, "run-for SECONDS", false);
        // The only one of the three Seconds commands that accepts a negative number.
        if (word == "clock") return Seconds(ScriptOp::Clock, "clock SECONDS", true);
        if (word == "tap") return Tap();
        if (word == "tap-node") return One(ScriptOp::TapNode, "tap-node PATH", cmd_.name);
        if (word == "wheel") return Wheel();
        if (word == "pinch") return Pinch();
        if (word == "drag") return Drag();
        if (word == "key") return Key();
        if (word == "type") return One(ScriptOp::Type, "type TEXT", cmd_.text);
        if (word == "expect") return Expect();
        if (word == "dump") return OptionalFile(ScriptOp::Dump, "dump [FILE]");
        if (word == "prefs") return OptionalFile(ScriptOp::Prefs, "prefs [FILE]");
        if (word == "screenshot") return One(ScriptOp::Screenshot, "screenshot FILE", cmd_.name);
        return LineError{"unknown command " + Quote(word)};
    }

private:
    // Leaves out the command word, so "tap 10 20" has two arguments.
    size_t Args() const { return tokens_.size() - 1; }
    // Does not check `k`: each method has to compare Args() first. Arg(0) is the word after the
    // command word.
    const std::string& Arg(size_t k) const { return tokens_[k + 1].text; }
    // Without a problem only the form is shown; with one the message reads, for example, "usage:
    // seed N (a whole number from 0)".
    static LineError Usage(std::string_view usage, std::string_view problem = {}) {
        std::string message = "usage: " + std::string(usage);
        if (!problem.empty()) message += " (" + std::string(problem) + ")";
        return LineError{message};
    }

    // For commands with a single text argument. `into` is a field of the command being built, so
    // the caller decides whether the text lands in `name` or `text`.
    std::optional<LineError> One(ScriptOp op, std::string_view usage, std::string& into) {
        if (Args() != 1) return Usage(usage);
        // Typing an empty text is allowed; an empty scene, node path or file name is not.
        if (Arg(0).empty() && op != ScriptOp::Type) return Usage(usage, "empty argument");
        cmd_.op = op;
        into = Arg(0);
        return std::nullopt;
    }

    std::optional<LineError> OptionalFile(ScriptOp op, std::string_view usage) {
        if (Args() > 1) return Usage(usage);
        cmd_.op = op;
        if (Args() == 1) {
            // An empty `name` is how a command without a file looks, so an explicit "" is refused
            // rather than taken for that.
            if (Arg(0).empty()) return Usage(usage, "empty file name");
            cmd_.name = Arg(0);
        }
        return std::nullopt;
    }

    std::optional<LineError> Screen() {
        constexpr std::string_view usage = "screen W H";
        if (Args() != 2) return Usage(usage);
        auto w = ParseWhole(Arg(0)), h = ParseWhole(Arg(1));
        // Compared while still 64 bits wide, so a huge number fails here instead of wrapping; the
        // values that pass convert to double exactly.
        if (!w || !h || *w < 1 || *h < 1 || *w > 16384 || *h > 16384)
            return Usage(usage, "whole numbers of pixels from 1 to 16384");
        cmd_.op = ScriptOp::Screen;
        cmd_.x = static_cast<double>(*w);
        cmd_.y = static_cast<double>(*h);
        return std::nullopt;
    }

    // The value stays in `text` for all three kinds. Parsing it here only proves that it can be
    // read as that kind, so a bad value is reported with its script line; `op` tells the kind
    // later.
    std::optional<LineError> Pref() {
        constexpr std::string_view usage = "pref int|float|string KEY VALUE or pref delete KEY";
        if (Args() < 1) return Usage(usage);
        const std::string& kind = Arg(0);
        if (kind == "delete") {
            if (Args() != 2) return Usage("pref delete KEY");
            cmd_.op = ScriptOp::PrefDelete;
            cmd_.name = Arg(1);
            return std::nullopt;
        }
        if (kind != "int" && kind != "float" && kind != "string")
            return Usage(usage, "unknown kind " + Quote(kind));
        if (Args() != 3) return Usage("pref " + kind + " KEY VALUE");
        cmd_.name = Arg(1);
        cmd_.text = Arg(2);
        if (kind == "int") {
            auto v = ParseWhole(cmd_.text);
            // ParseWhole reads 64 bits, so the range of int needs its own test: 3000000000 parses,
            // but is too big for a 32-bit int.
            if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
                return Usage("pref int KEY VALUE", Quote(cmd_.text) + " is not a whole number");
            cmd_.op = ScriptOp::PrefInt;
        } else if (kind == "float") {
            if (!ParseNumber(cmd_.text))
                return Usage("pref float KEY VALUE", Quote(cmd_.text) + " is not a number");
            cmd_.op = ScriptOp::PrefFloat;
        } else {
            cmd_.op = ScriptOp::PrefString;
        }
        if (cmd_.name.empty()) return Usage(usage, "empty key");
        return std::nullopt;
    }

    std::optional<LineError> Seed() {
        if (Args() != 1) return Usage("seed N");
        auto v = ParseWhole(Arg(0));
        if (!v || *v < 0) return Usage("seed N", "a whole number from 0");
        cmd_.op = ScriptOp::Seed;
        cmd_.count = *v;
        return std::nullopt;
    }

    // Date and time are two separate arguments; quoted together they would count as one and be
    // refused.
    std::optional<LineError> Now() {
        constexpr std::string_view usage = "now YYYY-MM-DD HH:MM:SS";
        if (Args() != 2) return Usage(usage);
        auto date = ParseTriple(Arg(0), '-');
        auto time = ParseTriple(Arg(1), ':');
        if (!date || !time) return Usage(usage);
        // ParseTriple only vouches for three numbers each; whether they name a real date and time
        // is decided here, and a refusal becomes the error below.
        auto when = DateTime::FromParts((*date)[0], (*date)[1], (*date)[2], (*time)[0], (*time)[1],
                                        (*time)[2]);
        if (!when) return Usage(usage, "no such date or time");
        cmd_.op = ScriptOp::Now;
        cmd_.now = *when;
        return std::nullopt;
    }

    std::optional<LineError> Frames() {
        if (Args() != 1) return Usage("frames N");
        auto v = ParseWhole(Arg(0));
        if (!v || *v < 0) return Usage("frames N", "a whole number from 0");
        cmd_.op = ScriptOp::Frames;
        cmd_.count = *v;
        return std::nullopt;
    }

    // Shared by wait, run-for and clock. Fractions are accepted, and 0 passes for all three.
    std::optional<LineError> Seconds(ScriptOp op, std::string_view usage, bool negativeAllowed) {
        if (Args() != 1) return Usage(usage);
        auto v = ParseNumber(Arg(0));
        if (!v || (!negativeAllowed && *v < 0))
            return Usage(usage, negativeAllowed ? "a number of seconds" : "seconds from 0");
        cmd_.op = op;
        cmd_.seconds = *v;
        return std::nullopt;
    }

    std::optional<LineError> WaitFor() {
        constexpr std::string_view usage = "wait-for PATH SECONDS";
        if (Args() != 2 || Arg(0).empty()) return Usage(usage);
        auto v = ParseNumber(Arg(1));
        // Unlike wait, a limit of 0 is refused.
        if (!v || *v <= 0) return Usage(usage, "seconds above 0");
        cmd_.op = ScriptOp::WaitFor;
        cmd_.name = Arg(0);
        cmd_.seconds = *v;
        return std::nullopt;
    }

    // Takes one point or two. Any count other than 2 or 4 is refused before the loop, which keeps
    // `k` within `v`.
    std::optional<LineError> Tap() {
        constexpr std::string_view usage = "tap X Y [RX RY]";
        if (Args() != 2 && Args() != 4) return Usage(usage);
        double v[4];
        for (size_t k = 0; k < Args(); ++k) {
            auto n = ParseNumber(Arg(k));
            if (!n) return Usage(usage, Quote(Arg(k)) + " is not a number");
            v[k] = *n;
        }
        cmd_.op = ScriptOp::Tap;
        cmd_.x = v[0];
        cmd_.y = v[1];
        // With two numbers the second point repeats the first: "tap 10 20" gives rx 10 and ry 20.
        // The test also keeps v[2] and v[3] from being read when they were not set.
        cmd_.rx = Args() == 4 ? v[2] : v[0];
        cmd_.ry = Args() == 4 ? v[3] : v[1];
        return std::nullopt;
    }

    std::optional<LineError> Wheel() {
        constexpr std::string_view usage = "wheel X Y STEPS";
        if (Args() != 3) return Usage(usage);
        double v[3];
        for (size_t k = 0; k < 3; ++k) {
            auto n = ParseNumber(Arg(k));
            if (!n) return Usage(usage, Quote(Arg(k)) + " is not a number");
            v[k] = *n;
        }
        // The sign survives into `steps`, and fractions such as 0.5 pass.
        if (v[2] == 0 || std::abs(v[2]) > 1000)
            return Usage(usage, "STEPS from -1000 to 1000, not 0");
        cmd_.op = ScriptOp::Wheel;
        cmd_.x = v[0];
        cmd_.y = v[1];
        cmd_.steps = v[2];
        return std::nullopt;
    }

    // Reads Args() numbers into v; an error for any that is not one.
    std::optional<LineError> Numbers(std::string_view usage, size_t count, double* v) {
        // The caller's array must hold `count` numbers. After an error part of it may be unset, so
        // callers return at once.
        if (Args() != count) return Usage(usage);
        for (size_t k = 0; k < count; ++k) {
            auto n = ParseNumber(Arg(k));
            if (!n) return Usage(usage, Quote(Arg(k)) + " is not a number");
            v[k] = *n;
        }
        return std::nullopt;
    }

    std::optional<LineError> Pinch() {
        constexpr std::string_view usage = "pinch X Y SCALE";
        double v[3];
        if (auto error = Numbers(usage, 3, v)) return error;
        // Written as a negated range so that a NaN, for which both comparisons are false, is
        // refused too. The scale then travels in `steps`, the field that holds the wheel's step
        // count.
        if (!(v[2] >= 0.05 && v[2] <= 20)) return Usage(usage, "SCALE from 0.05 to 20");
        cmd_.op = ScriptOp::Pinch;
        cmd_.x = v[0];
        cmd_.y = v[1];
        cmd_.steps = v[2];
        return std::nullopt;
    }

    // The start goes into x and y, the end into rx and ry, the same pair that holds the second
    // point of a tap.
    std::optional<LineError> Drag() {
        double v[4];
        if (auto error = Numbers("drag X1 Y1 X2 Y2", 4, v)) return error;
        cmd_.op = ScriptOp::Drag;
        cmd_.x = v[0];
        cmd_.y = v[1];
        cmd_.rx = v[2];
        cmd_.ry = v[3];
        return std::nullopt;
    }

    std::optional<LineError> Key() {
        if (Args() != 1 || (Arg(0) != "escape" && Arg(0) != "return"))
            return Usage("key escape|return");
        cmd_.op = ScriptOp::Key;
        cmd_.name = Arg(0);
        return std::nullopt;
    }

    // The word after expect picks the form, and from then on an error shows only that form's
    // usage. Expected values are kept as text and may be empty, so expect text PATH "" is a valid
    // line.
    std::optional<LineError> Expect() {
        constexpr std::string_view usage =
            "expect text PATH \"VALUE\" | active PATH true|false | pref KEY VALUE | log \"LINE\" "
            "| field PATH TYPE.FIELD VALUE";
        if (Args() < 1) return Usage(usage);
        const std::string& what = Arg(0);
        if (what == "text") {
            if (Args() != 3 || Arg(1).empty()) return Usage("expect text PATH \"VALUE\"");
            cmd_.op = ScriptOp::ExpectText;
            cmd_.name = Arg(1);
            cmd_.text = Arg(2);
        } else if (what == "active") {
            if (Args() != 3 || Arg(1).empty() || (Arg(2) != "true" && Arg(2) != "false"))
                return Usage("expect active PATH true|false");
            cmd_.op = ScriptOp::ExpectActive;
            cmd_.name = Arg(1);
            // The test above let only these two words through, so anything but "true" is "false"
            // here.
            cmd_.flag = Arg(2) == "true";
        } else if (what == "pref") {
            if (Args() != 3 || Arg(1).empty()) return Usage("expect pref KEY VALUE");
            cmd_.op = ScriptOp::ExpectPref;
            cmd_.name = Arg(1);
            cmd_.text = Arg(2);
        } else if (what == "field") {
            // Arg(2) may be touched only when there are four arguments; otherwise npos stands in,
            // and the count test below reports the error. Both sides of the first dot must be
            // non-empty: "Label.text" passes with the dot at 5, while ".text" and "Label." fail.
            const size_t dot = Args() == 4 ? Arg(2).find('.') : std::string::npos;
            if (Args() != 4 || Arg(1).empty() || dot == std::string::npos || dot == 0 ||
                dot + 1 == Arg(2).size())
                return Usage("expect field PATH TYPE.FIELD VALUE");
            cmd_.op = ScriptOp::ExpectField;
            cmd_.name = Arg(1);
            cmd_.field = Arg(2);
            cmd_.text = Arg(3);
        } else if (what == "log") {
            // The line must arrive as one argument, so one with blanks in it has to be quoted.
            if (Args() != 2) return Usage("expect log \"LINE\"");
            cmd_.op = ScriptOp::ExpectLog;
            cmd_.text = Arg(1);
        } else {
            return Usage(usage, "unknown expectation " + Quote(what));
        }
        return std::nullopt;
    }

    std::vector<Token> tokens_;
    ScriptCommand& cmd_;
};

// The line without its comment and surrounding blanks, for messages.
std::string_view Trim(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    // Only the end can lose a carriage return, the one left over when a line ends in CR LF.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

}  // namespace

// Goes line by line, counting from 1. An empty script, or one with nothing but comments, gives no
// commands and no error.
Script ParseScript(std::string_view text) {
    Script script;
    int lineNumber = 0;
    size_t start = 0;
    // The test includes text.size() so that a last line without a newline is handled like the
    // others. For "a\n" the second round starts at 2, finds an empty line and skips it; `start`
    // then becomes 3 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        ++lineNumber;
        start = end + 1;

        std::vector<Token> tokens;
        size_t length = 0;
        if (auto error = Tokenize(line, tokens, length)) {
            // A caller that looks at the commands after an error finds none, rather than the first
            // part of a broken script.
            script.commands.clear();
            script.error = ScriptError{lineNumber, error->message};
            return script;
        }
        // Blank and comment lines are skipped only after being counted, so the numbers in messages
        // match the file.
        if (tokens.empty()) continue;
        ScriptCommand command;
        command.line = lineNumber;
        // `length` comes from Tokenize, so a '#' inside quotes stays in the source and a real
        // comment does not.
        command.source = std::string(Trim(line.substr(0, length)));
        if (auto error = LineParser(std::move(tokens), command).Parse()) {
            script.commands.clear();
            script.error = ScriptError{lineNumber, error->message};
            return script;
        }
        // The parser that referred to `command` is gone by now, so the command can be moved away.
        script.commands.push_back(std::move(command));
    }
    return script;
}

// Gives the form name:line: message, for example "intro.txt:12: usage: seed N".
std::string FormatScriptError(std::string_view scriptName, const ScriptError& error) {
    return std::string(scriptName) + ":" + std::to_string(error.line) + ": " + error.message;
}

}  // namespace qm
