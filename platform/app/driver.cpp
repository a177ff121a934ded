/*
 * Runs a parsed script against a Harness, one command at a time in script order, and turns the
 * outcome into an exit code. A file is read and parsed before the harness is made, so a malformed
 * script runs no command at all. Each command either drives the harness or compares its state with
 * what the script expects. The first failure is written to the error stream with the script's name
 * and line, and ends the run.
 */
#include "platform/app/driver.h"

#include <charconv>
#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

#include "platform/app/dump.h"
#include "platform/app/expect.h"
#include "platform/base/files.h"
#include "platform/base/float_text.h"
#include "platform/base/log.h"
#include "platform/scene/node.h"

namespace qm {
namespace {

// Writes `text` to the named file (a plain path, relative to the current folder) or, with no
// name, to `out`. Returns "" or what went wrong.
std::string WriteOut(const std::string& file, const std::string& text, std::ostream& out) {
    // Both ways out end the text with one newline, so a dump to a file and a dump to the stream
    // have the same content.
    if (file.empty()) {
        out << text << '\n';
        return "";
    }
    if (auto written = WriteDurable(file, text + '\n'); !written)
        return "cannot write " + Quoted(file) + " (" + written.error() + ")";
    return "";
}

// Holds references and a view of the script's name, so the harness, the streams and the name's
// string must all outlive it. It keeps no state between commands; whatever carries over lives in
// the harness.
class Runner {
public:
    Runner(Harness& harness, std::string_view scriptName, std::ostream& out, std::ostream& err)
        : h_(harness), name_(scriptName), out_(out), err_(err) {}

    // Returns false after printing why the command failed.
    bool Run(const ScriptCommand& c) {
        // Each case returns by itself and there is no default, so the failure after the switch is
        // reached only by an op that has no case here.
        switch (c.op) {
            case ScriptOp::Screen:
                h_.SetScreen(static_cast<int>(c.x), static_cast<int>(c.y));
                return true;
            case ScriptOp::PrefInt: h_.Prefs().SetInt(c.name, std::stoi(c.text)); return true;
            case ScriptOp::PrefFloat: h_.Prefs().SetFloat(c.name, ToFloat(c.text)); return true;
            case ScriptOp::PrefString: h_.Prefs().SetString(c.name, c.text); return true;
            case ScriptOp::PrefDelete: h_.Prefs().DeleteKey(c.name); return true;
            case ScriptOp::Seed: h_.Seed(static_cast<uint64_t>(c.count)); return true;
            case ScriptOp::Now: h_.SetNow(c.now); return true;
            case ScriptOp::Scene:
                if (!h_.LoadScene(c.name)) return Fail(c, "cannot load scene " + Quoted(c.name));
                return true;
            case ScriptOp::Frames: h_.Step(static_cast<int>(c.count)); return true;
            case ScriptOp::Wait: h_.Wait(c.seconds); return true;
            // Measured in real time on the steady clock, with a 2 ms sleep after each step, so the
            // number of frames varies from run to run. With 0 seconds no frame is stepped.
            case ScriptOp::RunFor: {
                const auto end =
                    std::chrono::steady_clock::now() + std::chrono::duration<double>(c.seconds);
                while (std::chrono::steady_clock::now() < end) {
                    h_.Step();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                return true;
            }
            case ScriptOp::WaitFor: {
                const auto end =
                    std::chrono::steady_clock::now() + std::chrono::duration<double>(c.seconds);
                // A node that doesn't exist and one that isn't active both count as not shown yet.
                // The test comes before the first step, so a node already active passes without a
                // frame, and one that appears in the last step passes even if the time has just
                // run out.
                while (!h_.Active(c.name).value_or(false)) {
                    if (std::chrono::steady_clock::now() > end)
                        return Fail(c, "no node " + Quoted(c.name) + " shown after " +
                                           FloatText(float(c.seconds)) + " s");
                    h_.Step();
                    // The frames are not paced: let the worker threads have the processor.
                    std::this_thread::yield();
                }
                return true;
            }
            case ScriptOp::Clock: h_.AdvanceClock(c.seconds); return true;
            case ScriptOp::Tap:
                h_.Tap(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.rx),
                       static_cast<float>(c.ry));
                return true;
            case ScriptOp::Wheel:
                h_.Wheel(static_cast<float>(c.x), static_cast<float>(c.y),
                         static_cast<float>(c.steps));
                return true;
            case ScriptOp::Pinch:
                h_.Pinch(static_cast<float>(c.x), static_cast<float>(c.y),
                         static_cast<float>(c.steps));
                return true;
            case ScriptOp::Drag:
                h_.Drag(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.rx),
                        static_cast<float>(c.ry));
                return true;
            case ScriptOp::TapNode:
                if (!h_.TapNode(c.name)) return Fail(c, "no node " + Quoted(c.name));
                return true;
            case ScriptOp::Key:
                // Any name other than "escape" is sent as Return.
                h_.Key(c.name == "escape" ? HarnessKey::Escape : HarnessKey::Return);
                return true;
            case ScriptOp::Type: h_.Type(c.text); return true;
            case ScriptOp::ExpectText: {
                // Chosen before the comparison so that a failure can tell a node that isn't there
                // from one that has no label.
                std::string missing = h_.Find(c.name) ? "(the node has no text label)"
                                                      : "(no node " + Quoted(c.name) + ")";
                return Check(c, CompareText(h_.Text(c.name), c.text, missing));
            }
            case ScriptOp::ExpectActive:
                return Check(c, CompareActive(h_.Active(c.name), c.flag,
                                              "(no node " + Quoted(c.name) + ")"));
            case ScriptOp::ExpectPref: return Check(c, ComparePref(h_.Prefs(), c.name, c.text));
            case ScriptOp::ExpectField: {
                Node* node = h_.Find(c.name);
                std::string missing = "(no node " + Quoted(c.name) + ")";
                std::optional<nlohmann::json> value;
                // Without a node `value` stays empty, and `missing` still says that the node was
                // not found.
                if (node) value = DumpField(*node, c.field, missing);
                return Check(c, CompareField(value, c.text, missing));
            }
            case ScriptOp::ExpectLog: return Check(c, CompareLog(h_.Log().Entries(), c.text));
            // Here `name` is the output file, not a node; when it is empty the JSON goes to `out`.
            case ScriptOp::Dump: return Written(c, WriteOut(c.name, h_.Dump().dump(2), out_));
            case ScriptOp::Prefs: return Written(c, WriteOut(c.name, PrefsJson(h_.Prefs()), out_));
            case ScriptOp::Screenshot:
                if (!h_.Screenshot(c.name)) return Fail(c, "cannot write " + Quoted(c.name));
                return true;
        }
        return Fail(c, "unknown command");
    }

private:
    static float ToFloat(const std::string& text) {  // checked by the parser
        return ParseFloatLoose(text).value_or(0.0f);
    }

    // A passed check prints nothing; a failed one writes the formatted outcome and gives the false
    // that ends the script.
    bool Check(const ScriptCommand& c, const ExpectOutcome& outcome) {
        if (outcome.ok) return true;
        err_ << FormatFailure(name_, c, outcome);
        return false;
    }
    bool Written(const ScriptCommand& c, const std::string& error) {
        // An empty error is success. Otherwise the right side runs, which prints the reason and
        // gives false.
        return error.empty() || Fail(c, error);
    }
    bool Fail(const ScriptCommand& c, const std::string& why) {
        err_ << name_ << ":" << c.line << ": " << c.source << "\n  " << why << "\n";
        return false;
    }

    Harness& h_;
    std::string_view name_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace

int RunScript(Harness& harness, const Script& script, std::string_view scriptName,
              std::ostream& out, std::ostream& err) {
    Runner runner(harness, scriptName, out, err);
    for (const ScriptCommand& command : script.commands) {
        if (!runner.Run(command)) return kScriptFailed;
        // Looked at after each command that succeeded, so closing the window fails the script even
        // when it happens during the last command.
        if (harness.WindowClosed()) {
            err << scriptName << ":" << command.line << ": stopped: the window was closed\n";
            return kScriptFailed;
        }
    }
    return kScriptPassed;
}

// An unreadable file and a parse error share one exit code, kScriptMalformed, while a start scene
// that won't load gives kScriptFailed, as a failed command does.
int RunScriptFile(const std::filesystem::path& file, const HarnessConfig& config, std::ostream& out,
                  std::ostream& err, std::string_view startScene) {
    const auto bytes = Files::Current().Read(file);
    if (!bytes) {
        err << "quillmoss: cannot read script " << file << " (" << bytes.error() << ")\n";
        return kScriptMalformed;
    }
    // Kept in a local because the runner holds only a view of it, which must stay valid until
    // RunScript returns.
    std::string name = file.string();
    Script script = ParseScript(std::string(bytes->begin(), bytes->end()));
    if (script.error) {
        err << FormatScriptError(name, *script.error) << "\n";
        return kScriptMalformed;
    }
    Harness harness(config);
    if (!startScene.empty() && !harness.LoadScene(startScene)) {
        err << "quillmoss: cannot load the start scene " << startScene << "\n";
        return kScriptFailed;
    }
    return RunScript(harness, script, name, out, err);
}

}  // namespace qm
