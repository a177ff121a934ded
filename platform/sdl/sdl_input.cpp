#include "platform/sdl/sdl_input.h"

#include "platform/base/engine.h"
#include "platform/input/input.h"
#include "platform/scene/screen.h"

namespace qm::SdlInput {
namespace {

// The fingers holding touch pointers (1 and up; the mouse is pointer 0), kept with the rest of
// the input in the engine context, so a reset forgets them with the pointers. The input system
// may end a gesture on its own (a cancel), so a claim counts only while its pointer is still
// held.
struct FingerClaims {
    SDL_FingerID id[kMaxPointers] = {};
};

FingerClaims& Claims() { return Engine::Current().Get<FingerClaims>(); }

// The touch pointer `finger` holds, or -1.
int PointerOfFinger(SDL_FingerID finger) {
    for (int i = 1; i < kMaxPointers; ++i)
        if (Input::PointerHeld(i) && Claims().id[i] == finger) return i;
    return -1;
}

bool FingerHoldsPointer() {
    for (int i = 1; i < kMaxPointers; ++i)
        if (Input::PointerHeld(i)) return true;
    return false;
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
    return ScreenPoint(x * k.x, y * k.y, Screen::Height());
}

// Touch positions are fractions of the window.
Vec2 FingerPoint(float fx, float fy) {
    return ScreenPoint(fx * Screen::Width(), fy * Screen::Height(), Screen::Height());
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
            if (!repeat) Input::Key(KeyCode::Back);
            return;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
            if (!repeat) Input::Key(KeyCode::Return);
            return;
        // Held editing keys repeat, as in any text field.
        case SDLK_BACKSPACE: Input::Key(KeyCode::Backspace); return;
        case SDLK_DELETE: Input::Key(KeyCode::Delete); return;
        case SDLK_TAB:
            if (!repeat) Input::Key(KeyCode::Tab);
            return;
        default: return;
    }
}

bool IsTouchCopy(uint32_t which) { return which == SDL_TOUCH_MOUSEID; }

// The wheel in notches, turned away from the player as y above 0 whatever the system's
// "natural scrolling" setting, with the fractions of smooth wheels and touchpads.
Vec2 WheelNotches(const SDL_MouseWheelEvent& w) {
#if SDL_VERSION_ATLEAST(2, 0, 18)
    Vec2 notches{w.preciseX, w.preciseY};
#else
    Vec2 notches{float(w.x), float(w.y)};
#endif
    if (w.direction == SDL_MOUSEWHEEL_FLIPPED) notches = notches * -1.0f;
    return notches;
}

// Where the mouse is at a wheel event, in window pixels.
Vec2 WheelWindowPoint(const SDL_MouseWheelEvent& w) {
#if SDL_VERSION_ATLEAST(2, 26, 0)
    return {float(w.mouseX), float(w.mouseY)};
#else
    (void)w;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    return {float(x), float(y)};
#endif
}

}  // namespace

Vec2 ScreenPoint(float x, float y, int height) {
    // Row 0 of the window is the top row: pixel row r from the top is row height-1-r from
    // the bottom, so a whole-pixel position stays a whole pixel.
    return {x, static_cast<float>(height - 1) - y};
}

void HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Touches also arrive as mouse events; the finger events below handle them.
            if (IsTouchCopy(e.button.which)) return;
            if (e.button.button == SDL_BUTTON_MIDDLE && e.type == SDL_MOUSEBUTTONDOWN) {
                Vec2 m = MousePoint(e.button.windowID, e.button.x, e.button.y);
                Input::MiddleButton(m.x, m.y);
                return;
            }
            if (e.button.button != SDL_BUTTON_LEFT) return;
            if (FingerHoldsPointer()) return;  // the fingers have the screen
            Vec2 p = MousePoint(e.button.windowID, e.button.x, e.button.y);
            e.type == SDL_MOUSEBUTTONDOWN ? Input::Press(p.x, p.y) : Input::Release(p.x, p.y);
            return;
        }
        case SDL_MOUSEMOTION: {
            if (IsTouchCopy(e.motion.which) || FingerHoldsPointer()) return;
            Vec2 p = MousePoint(e.motion.windowID, e.motion.x, e.motion.y);
            Input::PointerHeld(0) ? Input::Move(p.x, p.y) : Input::Hover(p.x, p.y);
            return;
        }
        case SDL_FINGERDOWN: {
            if (Input::PointerHeld(0)) return;  // the mouse has the screen
            // A finger already down (its release was lost) starts over on its own pointer.
            int id = PointerOfFinger(e.tfinger.fingerId);
            for (int i = 1; id < 0 && i < kMaxPointers; ++i)
                if (!Input::PointerHeld(i)) id = i;
            if (id < 0) return;  // more fingers than pointers: the extra ones are ignored
            Claims().id[id] = e.tfinger.fingerId;
            Vec2 p = FingerPoint(e.tfinger.x, e.tfinger.y);
            Input::Press(id, p.x, p.y);
            return;
        }
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int id = PointerOfFinger(e.tfinger.fingerId);
            if (id < 0) return;
            Vec2 p = FingerPoint(e.tfinger.x, e.tfinger.y);
            if (e.type == SDL_FINGERMOTION)
                Input::Move(id, p.x, p.y);
            else
                Input::Release(id, p.x, p.y);
            return;
        }
        case SDL_MOUSEWHEEL: {
            if (IsTouchCopy(e.wheel.which)) return;
            Vec2 at = WheelWindowPoint(e.wheel);
            Vec2 p = MousePoint(e.wheel.windowID, int(at.x), int(at.y));
            Vec2 n = WheelNotches(e.wheel);
            Input::Wheel(p.x, p.y, n.x, n.y);
            return;
        }
        case SDL_KEYDOWN: OnKey(e.key.keysym.sym, e.key.repeat != 0); return;
        case SDL_TEXTINPUT: Input::Type(e.text.text); return;
        case SDL_DROPFILE:
            if (e.drop.file) {
                Input::Drop(e.drop.file);
                SDL_free(e.drop.file);
            }
            return;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_RESIZED)
                UpdateScreenSize(e.window.windowID);
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Input::Cancel();
            return;
        default: return;
    }
}

void SetTextInput(bool active) {
    // Without a video device (headless) there is no text input to switch.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (active && !SDL_IsTextInputActive()) SDL_StartTextInput();
    if (!active && SDL_IsTextInputActive()) SDL_StopTextInput();
}

}  // namespace qm::SdlInput
