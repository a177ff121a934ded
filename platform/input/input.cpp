#include "platform/input/input.h"

#include <SDL.h>

#include <algorithm>

#include "platform/base/engine.h"
#include "platform/scene/screen.h"

namespace qm::Input {
namespace {

struct State {
    std::vector<KeyCode> keys;
    std::string typed;
    std::vector<TextEdit> edits;
    std::vector<PointerInput> pointer;
    bool held = false;
    Vec2 position;
    // The finger that owns the pointer while held; other fingers are ignored.
    SDL_FingerID finger = 0;
    bool fingerDown = false;
};

State& S() { return Engine::Current().Get<State>(); }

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

void HandleSdlEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            // Touches also arrive as mouse events; the finger events below handle them.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            if (S().fingerDown) return;  // a finger has the pointer
            {
                Vec2 p = MousePoint(e.button.windowID, e.button.x, e.button.y);
                Press(p.x, p.y);
            }
            return;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            if (S().fingerDown) return;
            {
                Vec2 p = MousePoint(e.button.windowID, e.button.x, e.button.y);
                Release(p.x, p.y);
            }
            return;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            {
                Vec2 p = MousePoint(e.motion.windowID, e.motion.x, e.motion.y);
                if (S().held) {
                    Move(p.x, p.y);
                } else {
                    S().position = p;
                    S().pointer.push_back({PointerPhase::Hover, p});
                }
            }
            return;
        case SDL_FINGERDOWN:
            if (S().held) return;
            S().finger = e.tfinger.fingerId;
            S().fingerDown = true;
            {
                Vec2 p = FingerPoint(e.tfinger.x, e.tfinger.y);
                Press(p.x, p.y);
            }
            return;
        case SDL_FINGERMOTION:
            if (!S().fingerDown || e.tfinger.fingerId != S().finger) return;
            {
                Vec2 p = FingerPoint(e.tfinger.x, e.tfinger.y);
                Move(p.x, p.y);
            }
            return;
        case SDL_FINGERUP:
            if (!S().fingerDown || e.tfinger.fingerId != S().finger) return;
            S().fingerDown = false;
            {
                Vec2 p = FingerPoint(e.tfinger.x, e.tfinger.y);
                Release(p.x, p.y);
            }
            return;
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

void Cancel() {
    State& s = S();
    if (!s.held) return;
    s.held = false;
    s.fingerDown = false;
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
    // Without a video device (headless) there is no text input to switch.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (active && !SDL_IsTextInputActive()) SDL_StartTextInput();
    if (!active && SDL_IsTextInputActive()) SDL_StopTextInput();
}

}  // namespace qm::Input
