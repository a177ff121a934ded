/*
 * Collects key, text, drop and pointer input in the current Engine's State and hands it to
 * readers. Keys, typed text, edits and drops last until EndFrame clears them, though TakeKeyEvents
 * may empty the key events earlier. Pointer events instead wait until TakePointerEvents, and held
 * flags and positions outlast the frame, so a press can end many frames later. Move, Release and
 * Cancel do nothing unless their pointer is held, which keeps each pointer's events in order.
 */
#include "platform/input/input.h"

#include <utility>

#include "platform/base/engine.h"

namespace qm::Input {
namespace {

struct KeyPress {
    KeyCode key;
    bool taken = false;
};

struct State {
    std::vector<KeyPress> keys;
    std::string typed;
    std::vector<std::string> dropped;
    // Keeps the order that typed loses: "ab", Backspace, "c" leaves "abc" in typed, but insert,
    // backspace, insert here.
    std::vector<TextEdit> edits;
    std::vector<KeyInput> keyEvents;
    std::vector<PointerInput> pointer;
    bool held[kMaxPointers] = {};
    Vec2 position[kMaxPointers];
    // The latest position from any pointer; Cancel and Wheel leave it alone.
    Vec2 lastPosition;
};

bool Valid(int pointer) { return pointer >= 0 && pointer < kMaxPointers; }

State& S() { return Engine::Current().Get<State>(); }

// Set by the platform (the SDL host) for the context it runs; a reset clears it with the rest
// of the input.
struct TextInput {
    std::function<void(bool)> hook;
};

std::function<void(bool)>& TextInputHook() { return Engine::Current().Get<TextInput>().hook; }

}  // namespace

void EndFrame() {
    State& s = S();
    s.keys.clear();
    s.typed.clear();
    s.dropped.clear();
    s.edits.clear();
    s.keyEvents.clear();
}

void Reset() { S() = State{}; }

void Press(int pointer, float x, float y) {
    if (!Valid(pointer)) return;
    State& s = S();
    // A second press without a release ends the first one, so readers see Press, Cancel, Press.
    // This has to come before the position is overwritten, because Cancel reports the old one.
    if (s.held[pointer]) Cancel(pointer);
    s.held[pointer] = true;
    s.position[pointer] = s.lastPosition = {x, y};
    s.pointer.push_back({PointerPhase::Press, {x, y}, pointer});
}

void Move(int pointer, float x, float y) {
    if (!Valid(pointer)) return;
    State& s = S();
    if (!s.held[pointer]) return;
    s.position[pointer] = s.lastPosition = {x, y};
    s.pointer.push_back({PointerPhase::Move, {x, y}, pointer});
}

void Release(int pointer, float x, float y) {
    if (!Valid(pointer)) return;
    State& s = S();
    if (!s.held[pointer]) return;
    s.held[pointer] = false;
    s.position[pointer] = s.lastPosition = {x, y};
    s.pointer.push_back({PointerPhase::Release, {x, y}, pointer});
}

void Cancel(int pointer) {
    if (!Valid(pointer)) return;
    State& s = S();
    if (!s.held[pointer]) return;
    s.held[pointer] = false;
    s.pointer.push_back({PointerPhase::Cancel, s.position[pointer], pointer});
}

void Press(float x, float y) { Press(0, x, y); }
void Move(float x, float y) { Move(0, x, y); }
void Release(float x, float y) { Release(0, x, y); }

void Hover(float x, float y) {
    State& s = S();
    // While pointer 0 is held a hover is dropped, so none lands between its Press and its Release.
    if (s.held[0]) return;
    s.position[0] = s.lastPosition = {x, y};
    s.pointer.push_back({PointerPhase::Hover, {x, y}, 0});
}

void Cancel() {
    for (int i = 0; i < kMaxPointers; ++i)
        Cancel(i);
}

// Both events are queued at once, so PointerHeld does not show the tap afterwards; it is seen
// through TakePointerEvents.
void Tap(float x, float y) {
    Press(x, y);
    Release(x, y);
}

void Wheel(float x, float y, float dx, float dy) {
    if (dx == 0 && dy == 0) return;
    State& s = S();
    PointerInput in{PointerPhase::Wheel, {x, y}, 0};
    in.wheel = {dx, dy};
    s.pointer.push_back(in);
}

void MiddleButton(float x, float y) { S().pointer.push_back({PointerPhase::Middle, {x, y}, 0}); }

void Key(KeyCode key) {
    State& s = S();
    s.keys.push_back({key});
    s.keyEvents.push_back({KeyInput::Kind::Key, key, {}});
    switch (key) {
        case KeyCode::Return: s.edits.push_back({TextEdit::Kind::Return, {}}); break;
        case KeyCode::Backspace: s.edits.push_back({TextEdit::Kind::Backspace, {}}); break;
        case KeyCode::Delete: s.edits.push_back({TextEdit::Kind::Delete, {}}); break;
        default: break;
    }
}

void Type(std::string_view utf8) {
    if (utf8.empty()) return;
    State& s = S();
    s.typed += utf8;
    s.edits.push_back({TextEdit::Kind::Insert, std::string(utf8)});
    s.keyEvents.push_back({KeyInput::Kind::Text, KeyCode::Back, std::string(utf8)});
}

void Drop(std::string path) { S().dropped.push_back(std::move(path)); }

bool KeyDown(KeyCode key) {
    for (const KeyPress& k : S().keys)
        if (k.key == key && !k.taken) return true;
    return false;
}

// Takes one press per call: after two presses of the same key in a frame, KeyDown stays true until
// a second call.
void KeyTaken(KeyCode key) {
    for (KeyPress& k : S().keys)
        if (k.key == key && !k.taken) {
            k.taken = true;
            return;
        }
}

const std::string& TypedText() { return S().typed; }
const std::vector<TextEdit>& TextEdits() { return S().edits; }
const std::vector<std::string>& DroppedFiles() { return S().dropped; }

bool PointerHeld() {
    for (bool held : S().held)
        if (held) return true;
    return false;
}
bool PointerHeld(int pointer) { return Valid(pointer) && S().held[pointer]; }
Vec2 PointerPosition() { return S().lastPosition; }
Vec2 PointerPosition(int pointer) { return Valid(pointer) ? S().position[pointer] : Vec2{}; }

std::vector<PointerInput> TakePointerEvents() {
    std::vector<PointerInput> out;
    // The swap empties the queue, so each event is handed out once, and events that arrive while
    // the caller works through the list wait for the next call.
    out.swap(S().pointer);
    return out;
}

std::vector<KeyInput> TakeKeyEvents() {
    std::vector<KeyInput> out;
    out.swap(S().keyEvents);
    return out;
}

void SetTextInputActive(bool active) {
    // Without a hook the request is dropped; calling an empty std::function would throw.
    if (TextInputHook()) TextInputHook()(active);
}

void SetTextInputHook(std::function<void(bool)> hook) { TextInputHook() = std::move(hook); }

}  // namespace qm::Input
