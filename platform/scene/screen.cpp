#include "platform/scene/screen.h"

#include "platform/scene/frame.h"

namespace qm::Screen {
namespace {
int width_ = 1280, height_ = 720;
}
int Width() { return width_; }
int Height() { return height_; }
void SetSize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    Frame::RequestRedraw();
}
}  // namespace qm::Screen
