#pragma once
// The driver's script language: one command a line, '#' starts a comment, arguments are
// words separated by spaces or double-quoted texts ("Clicked 1", with \" and \\ inside).
//
//   screen W H                      pref int|float|string KEY VALUE     pref delete KEY
//   seed N                          now YYYY-MM-DD HH:MM:SS             scene NAME
//   frames N                        wait SECONDS                        clock SECONDS
//   wait-for PATH SECONDS           (frames until the node is shown; SECONDS of real time at
//                                    most: downloads and other work off the frame thread)
//   run-for SECONDS                 (frames for SECONDS of real time: a download under way)
//   tap X Y [RX RY]                 tap-node PATH                       key escape|return
//   wheel X Y STEPS                 (the mouse wheel over X Y, STEPS notches, above 0 away
//                                    from the player: up; one a frame)
//   pinch X Y SCALE                 (two fingers across X Y move apart or together until
//                                    SCALE times as far apart, over a few frames)
//   drag X1 Y1 X2 Y2                (the mouse pressed at X1 Y1, moved over a few frames and
//                                    let go at X2 Y2)
//   type TEXT                       expect text PATH "VALUE"            expect active PATH
//   true|false expect pref KEY VALUE           expect log "LINE"                   dump [FILE]
//   prefs [FILE]                    screenshot FILE     expect field PATH TYPE.FIELD VALUE
//
// Parsing turns the text into a plain list of commands; running them is the driver's job.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"

namespace qm {

enum class ScriptOp {
    Screen,        // x, y: the new screen size in pixels
    PrefInt,       // name = key, text = value (checked to be a whole number)
    PrefFloat,     // name = key, text = value (checked to be a number)
    PrefString,    // name = key, text = value
    PrefDelete,    // name = key
    Seed,          // count = seed
    Now,           // now = the local clock's new time
    Scene,         // name = scene
    Frames,        // count = frames
    Wait,          // seconds: game time and local clock, frame by frame
    WaitFor,       // name = node path, seconds = real-time limit
    RunFor,        // seconds of real time
    Clock,         // seconds: the local clock only (may be negative)
    Tap,           // press at x y, release at rx ry (screen pixels, origin lower left)
    TapNode,       // name = node path
    Wheel,         // x y: where, steps: notches (signed)
    Pinch,         // x y: the point between the fingers, steps: how much farther apart
    Drag,          // press at x y, moves to rx ry and is let go there
    Key,           // name = "escape" or "return"
    Type,          // text
    ExpectText,    // name = node path, text = wanted label
    ExpectActive,  // name = node path, flag = wanted
    ExpectPref,    // name = key, text = wanted value
    ExpectLog,     // text = wanted line
    ExpectField,   // name = node path, field = "Type.field", text = wanted value
    Dump,          // name = file, empty: standard output
    Prefs,         // name = file, empty: standard output
    Screenshot,    // name = file
};

struct ScriptCommand {
    int line = 0;  // 1-based line in the script file
    ScriptOp op = ScriptOp::Frames;
    std::string name;
    std::string text;
    std::string field;
    double x = 0, y = 0, rx = 0, ry = 0;
    double seconds = 0;
    double steps = 0;  // wheel notches
    int64_t count = 0;
    bool flag = false;
    DateTime now;
    std::string source;  // the line as written, without its comment (for messages)
};

struct ScriptError {
    int line = 0;
    std::string message;
};

struct Script {
    std::vector<ScriptCommand> commands;
    std::optional<ScriptError> error;  // the first malformed line; commands is empty then
};

Script ParseScript(std::string_view text);

// "showcase.qms:12: message"
std::string FormatScriptError(std::string_view scriptName, const ScriptError& error);

}  // namespace qm
