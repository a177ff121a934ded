#include "platform/input/input.h"

#include <algorithm>
#include <utility>

namespace qm::Input {
namespace {

struct State {
    std::vector<KeyCode> keys;
    std::string typed;
    std::vector<TextEdit> edits;
    std::vector<PointerInput> pointer;
    bool held = false;
    Vec2 position;
};

State& S() {
    static State state;
    return state;
}

std::function<void(bool)>& TextInputHook() {
    static std::function<void(bool)> hook;
    return hook;
}

}  // namespace

void EndFrame() {
    State& s = S();
    s.keys.clear();
    s.typed.clear();
    s.edits.clear();
}

void Reset() { S() = State{}; }

void Press(float x, float y) {
    State& s = S();
    if (s.held) Cancel();
    s.held = true;
    s.position = {x, y};
    s.pointer.push_back({PointerPhase::Press, {x, y}});
}

void Move(float x, float y) {
    State& s = S();
    if (!s.held) return;
    s.position = {x, y};
    s.pointer.push_back({PointerPhase::Move, {x, y}});
}

void Release(float x, float y) {
    State& s = S();
    if (!s.held) return;
    s.held = false;
    s.position = {x, y};
    s.pointer.push_back({PointerPhase::Release, {x, y}});
}

void Hover(float x, float y) {
    State& s = S();
    if (s.held) return;
    s.position = {x, y};
    s.pointer.push_back({PointerPhase::Hover, {x, y}});
}

void Cancel() {
    State& s = S();
    if (!s.held) return;
    s.held = false;
    s.pointer.push_back({PointerPhase::Cancel, s.position});
}

void Tap(float x, float y) {
    Press(x, y);
    Release(x, y);
}

void Key(KeyCode key) {
    State& s = S();
    s.keys.push_back(key);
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
}

bool KeyDown(KeyCode key) {
    const auto& keys = S().keys;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

const std::string& TypedText() { return S().typed; }
const std::vector<TextEdit>& TextEdits() { return S().edits; }
bool PointerHeld() { return S().held; }
Vec2 PointerPosition() { return S().position; }

std::vector<PointerInput> TakePointerEvents() {
    std::vector<PointerInput> out;
    out.swap(S().pointer);
    return out;
}

void SetTextInputActive(bool active) {
    if (TextInputHook()) TextInputHook()(active);
}

void SetTextInputHook(std::function<void(bool)> hook) { TextInputHook() = std::move(hook); }

}  // namespace qm::Input
