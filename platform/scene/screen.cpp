/*
 * Keeps one screen size per engine context, 1280 by 720 until set, and requests a redraw only when
 * SetSize receives a different width or height.
 */
#include "platform/scene/screen.h"

#include "platform/base/engine.h"
#include "platform/scene/frame.h"

namespace qm::Screen {
namespace {
struct Size {
    int width = 1280, height = 720;
};
Size& S() { return Engine::Current().Get<Size>(); }
}  // namespace
int Width() { return S().width; }
int Height() { return S().height; }
void SetSize(int width, int height) {
    Size& s = S();
    if (width == s.width && height == s.height) return;
    s.width = width;
    s.height = height;
    Frame::RequestRedraw();
}
}  // namespace qm::Screen
