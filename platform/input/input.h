#pragma once
// Raw input of one frame: pointer presses and releases, keys and typed text. The platform's
// back end (platform/sdl/sdl_input.h) turns window events into the calls below, the app runs
// the frame (the UI's event system takes the pointer and key events first and delivers them,
// then Update hooks may still poll the keys nobody took), and calls EndFrame afterwards.
// Tests and the scripted driver call Press / Release / Key / Type directly.
//
// Several pointers may be held at once, each by its id: the mouse (and the driver) is
// pointer 0, touches count from 1 in the order fingers land. Ids outside 0..kMaxPointers-1
// are ignored.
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
// Wheel: the mouse wheel turned over `position`, by `wheel` notches (held buttons or not).
// Middle: the mouse's middle button went down at `position` (held buttons or not).
enum class PointerPhase { Press, Move, Release, Hover, Cancel, Wheel, Middle };

struct PointerInput {
    PointerPhase phase = PointerPhase::Press;
    Vec2 position;
    int pointer = 0;
    // A Wheel: notches turned, y above 0 away from the player (up), x above 0 to the right;
    // fractions where the wheel or touchpad reports them.
    Vec2 wheel;
};

inline constexpr int kMaxPointers = 10;

// A key that went down or text that was typed, in the order they happened, as the event
// system delivers them (a Text input carries `text`, a Key input `key`).
struct KeyInput {
    enum class Kind { Key, Text };
    Kind kind = Kind::Key;
    KeyCode key = KeyCode::Back;
    std::string text;
};

namespace Input {

// After the frame: forgets this frame's keys and text (pointer events are drained by the UI).
void EndFrame();
// Forgets everything, held pointer included (tests).
void Reset();

// Direct input (tests, the scripted driver). A Release or Move without a press is ignored; a
// Press while that pointer is held cancels its held gesture first, so a lost release never
// leaves a pointer stuck. The calls without a pointer id are pointer 0's.
void Press(int pointer, float x, float y);
void Move(int pointer, float x, float y);
void Release(int pointer, float x, float y);
void Cancel(int pointer);  // ends that pointer's held gesture without a click
void Press(float x, float y);
void Move(float x, float y);
void Release(float x, float y);
// The mouse moved with no button held (ignored while pointer 0 is held: that is a Move).
void Hover(float x, float y);
void Tap(float x, float y);  // Press and Release at one place
void Cancel();               // ends every held gesture without a click
void Key(KeyCode key);       // the key went down this frame (editing keys also reach TextEdits)
// The mouse wheel turned by (dx, dy) notches with the mouse at (x, y): see PointerInput.
void Wheel(float x, float y, float dx, float dy);
// The mouse's middle button went down with the mouse at (x, y).
void MiddleButton(float x, float y);
void Type(std::string_view utf8);
// A file was dropped on the window (its path), kept for this frame.
void Drop(std::string path);

// Reading, during the frame.
bool KeyDown(KeyCode key);  // went down this frame and no handler took it
inline bool BackPressed() { return KeyDown(KeyCode::Back); }
const std::string& TypedText();                  // everything typed this frame
const std::vector<TextEdit>& TextEdits();        // typing and editing keys, in order
const std::vector<std::string>& DroppedFiles();  // dropped on the window this frame
bool PointerHeld();                              // any pointer
bool PointerHeld(int pointer);
Vec2 PointerPosition();  // the last known position of the last pointer that moved
Vec2 PointerPosition(int pointer);

// The event system takes the pointer events queued since it last looked, in order.
std::vector<PointerInput> TakePointerEvents();
// Likewise the keys and typing; a handler that takes a key calls KeyTaken, after which
// KeyDown no longer reports that press.
std::vector<KeyInput> TakeKeyEvents();
void KeyTaken(KeyCode key);

// Whether the platform's on-screen keyboard / text input is wanted (a text field has focus).
// Passed on to the hook the platform's back end installs; nothing happens without one
// (headless, tests).
void SetTextInputActive(bool active);
void SetTextInputHook(std::function<void(bool active)> hook);

}  // namespace Input
}  // namespace qm
