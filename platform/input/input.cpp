#include "platform/input/input.h"

#include <SDL.h>

#include "platform/scene/screen.h"

namespace qm::Input {
namespace {

struct KeyPress {
    KeyCode key;
    bool taken = false;
};

struct State {
    std::vector<KeyPress> keys;
    std::string typed;
    std::vector<TextEdit> edits;
    std::vector<KeyInput> keyEvents;
    std::vector<PointerInput> pointer;
    bool held[kMaxPointers] = {};
    Vec2 position[kMaxPointers];
    Vec2 lastPosition;
    // The SDL finger holding each touch pointer (1 and up).
    SDL_FingerID finger[kMaxPointers] = {};
};

bool Valid(int pointer) { return pointer >= 0 && pointer < kMaxPointers; }

State& S() {
    static State state;
    return state;
}

// Window pixels to renderer pixels: they differ on high-density displays.
Vec2 WindowScale(uint32_t windowId) {
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    SDL_Renderer* renderer = window ? SDL_GetRenderer(window) : nullptr;
    int ww = 0, wh = 0, rw = 0, rh = 0;
    if (!window || !renderer) return {1, 1};
    SDL_GetWindowSize(window, &ww, &wh);
    if (SDL_GetRendererOutputSize(renderer, &rw, &rh) != 0 || ww <= 0 || wh <= 0) return {1, 1};
    return {float(rw) / float(ww), float(rh) / float(wh)};
}

Vec2 MousePoint(uint32_t windowId, int x, int y) {
    Vec2 k = WindowScale(windowId);
    return ScreenPointFromSdl(x * k.x, y * k.y, Screen::Height());
}

// Touch positions are fractions of the window.
Vec2 FingerPoint(float fx, float fy) {
    return ScreenPointFromSdl(fx * Screen::Width(), fy * Screen::Height(), Screen::Height());
}

void UpdateScreenSize(uint32_t windowId) {
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    if (!window) return;
    int w = 0, h = 0;
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    if (!renderer || SDL_GetRendererOutputSize(renderer, &w, &h) != 0)
        SDL_GetWindowSize(window, &w, &h);
    if (w > 0 && h > 0) Screen::SetSize(w, h);
}

void OnKey(SDL_Keycode sym, bool repeat) {
    switch (sym) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            if (!repeat) Key(KeyCode::Back);
            return;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
            if (!repeat) Key(KeyCode::Return);
            return;
        // Held editing keys repeat, as in any text field.
        case SDLK_BACKSPACE: Key(KeyCode::Backspace); return;
        case SDLK_DELETE: Key(KeyCode::Delete); return;
        case SDLK_TAB:
            if (!repeat) Key(KeyCode::Tab);
            return;
        default: return;
    }
}

}  // namespace

Vec2 ScreenPointFromSdl(float x, float y, int height) {
    // Row 0 of the window is the top row: pixel row r from the top is row height-1-r from
    // the bottom, so a whole-pixel position stays a whole pixel.
    return {x, static_cast<float>(height - 1) - y};
}

namespace {
// The touch pointer a finger holds, or -1.
int PointerOfFinger(SDL_FingerID id) {
    for (int i = 1; i < kMaxPointers; ++i)
        if (S().held[i] && S().finger[i] == id) return i;
    return -1;
}
}  // namespace

void HandleSdlEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            // Touches also arrive as mouse events; the finger events below handle them.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            {
                Vec2 p = MousePoint(e.button.windowID, e.button.x, e.button.y);
                Press(0, p.x, p.y);
            }
            return;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            {
                Vec2 p = MousePoint(e.button.windowID, e.button.x, e.button.y);
                Release(0, p.x, p.y);
            }
            return;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            {
                Vec2 p = MousePoint(e.motion.windowID, e.motion.x, e.motion.y);
                if (S().held[0])
                    Move(0, p.x, p.y);
                else
                    Hover(p.x, p.y);
            }
            return;
        case SDL_FINGERDOWN: {
            // A finger already down (a lost release) starts over on its pointer.
            int id = PointerOfFinger(e.tfinger.fingerId);
            for (int i = 1; id < 0 && i < kMaxPointers; ++i)
                if (!S().held[i]) id = i;
            if (id < 0) return;  // more fingers than pointers: the extra ones are ignored
            Vec2 p = FingerPoint(e.tfinger.x, e.tfinger.y);
            Press(id, p.x, p.y);
            S().finger[id] = e.tfinger.fingerId;
            return;
        }
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int id = PointerOfFinger(e.tfinger.fingerId);
            if (id < 0) return;
            Vec2 p = FingerPoint(e.tfinger.x, e.tfinger.y);
            if (e.type == SDL_FINGERMOTION)
                Move(id, p.x, p.y);
            else
                Release(id, p.x, p.y);
            return;
        }
        case SDL_KEYDOWN: OnKey(e.key.keysym.sym, e.key.repeat != 0); return;
        case SDL_TEXTINPUT: Type(e.text.text); return;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_RESIZED)
                UpdateScreenSize(e.window.windowID);
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Cancel();
            return;
        default: return;
    }
}

void EndFrame() {
    State& s = S();
    s.keys.clear();
    s.typed.clear();
    s.edits.clear();
    s.keyEvents.clear();
}

void Reset() { S() = State{}; }

void Press(int pointer, float x, float y) {
    if (!Valid(pointer)) return;
    State& s = S();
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
    if (s.held[0]) return;
    s.position[0] = s.lastPosition = {x, y};
    s.pointer.push_back({PointerPhase::Hover, {x, y}, 0});
}

void Cancel() {
    for (int i = 0; i < kMaxPointers; ++i)
        Cancel(i);
}

void Tap(float x, float y) {
    Press(x, y);
    Release(x, y);
}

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

bool KeyDown(KeyCode key) {
    for (const KeyPress& k : S().keys)
        if (k.key == key && !k.taken) return true;
    return false;
}

void KeyTaken(KeyCode key) {
    for (KeyPress& k : S().keys)
        if (k.key == key && !k.taken) {
            k.taken = true;
            return;
        }
}

const std::string& TypedText() { return S().typed; }
const std::vector<TextEdit>& TextEdits() { return S().edits; }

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
    out.swap(S().pointer);
    return out;
}

std::vector<KeyInput> TakeKeyEvents() {
    std::vector<KeyInput> out;
    out.swap(S().keyEvents);
    return out;
}

void SetTextInputActive(bool active) {
    // Without a video device (headless) there is no text input to switch.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (active && !SDL_IsTextInputActive()) SDL_StartTextInput();
    if (!active && SDL_IsTextInputActive()) SDL_StopTextInput();
}

}  // namespace qm::Input
