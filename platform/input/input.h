#pragma once
// Raw input of one frame: pointer presses and releases, keys and typed text. The platform's
// back end (platform/sdl/sdl_input.h) turns window events into the calls below, the app runs
// the frame (the UI's event system drains the pointer events first, then Update hooks read
// the keys), and calls EndFrame afterwards. Tests and the scripted driver call Press /
// Release / Key / Type directly.
//
// Positions are screen pixels with the origin at the lower-left corner (the back end converts
// a window's upper-left origin before it calls in here).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"

namespace qm {

enum class KeyCode {
    Back,    // Escape, or the platform's back button
    Return,  // Return, or the keypad's Enter
    Backspace,
    Delete,
    Tab,
};

// Typing and the editing keys, in the order they happened this frame.
struct TextEdit {
    enum class Kind { Insert, Backspace, Delete, Return };
    Kind kind = Kind::Insert;
    std::string text;  // Insert: UTF-8
};

// Hover: the mouse moved with no button held (touch screens never hover).
// Cancel: the gesture ended without a release (the window lost the focus, a release was
// missed): no click follows it.
enum class PointerPhase { Press, Move, Release, Hover, Cancel };

struct PointerInput {
    PointerPhase phase = PointerPhase::Press;
    Vec2 position;
};

namespace Input {

// After the frame: forgets this frame's keys and text (pointer events are drained by the UI).
void EndFrame();
// Forgets everything, held pointer included (tests).
void Reset();

// Direct input (tests, the scripted driver). A Release or Move without a press is ignored; a
// Press while the pointer is held cancels the held gesture first, so a lost release never
// leaves the pointer stuck.
void Press(float x, float y);
void Move(float x, float y);
void Release(float x, float y);
// The mouse moved with no button held (ignored while the pointer is held: that is a Move).
void Hover(float x, float y);
void Tap(float x, float y);  // Press and Release at one place
void Cancel();               // ends a held gesture without a click
void Key(KeyCode key);       // the key went down this frame (editing keys also reach TextEdits)
void Type(std::string_view utf8);

// Reading, during the frame.
bool KeyDown(KeyCode key);  // went down this frame
inline bool BackPressed() { return KeyDown(KeyCode::Back); }
const std::string& TypedText();            // everything typed this frame
const std::vector<TextEdit>& TextEdits();  // typing and editing keys, in order
bool PointerHeld();
Vec2 PointerPosition();  // the last known position

// The event system takes the pointer events queued since it last looked, in order.
std::vector<PointerInput> TakePointerEvents();

// Whether the platform's on-screen keyboard / text input is wanted (a text field has focus).
// Passed on to the hook the platform's back end installs; nothing happens without one
// (headless, tests).
void SetTextInputActive(bool active);
void SetTextInputHook(std::function<void(bool active)> hook);

}  // namespace Input
}  // namespace qm
