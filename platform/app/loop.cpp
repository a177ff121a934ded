#include "platform/app/loop.h"

#include <utility>

#include "platform/base/prefs.h"
#include "platform/scene/frame.h"
#include "platform/ui/ui.h"

namespace qm {
namespace {

bool SameCommand(const DrawCommand& a, const DrawCommand& b) {
    return a.kind == b.kind && a.rect == b.rect && a.color == b.color && a.texture == b.texture &&
           a.source == b.source && a.border == b.border && a.borderScale == b.borderScale &&
           a.font == b.font && a.pixelSize == b.pixelSize && a.text == b.text;
}

}  // namespace

bool SamePicture(const DrawList& a, const DrawList& b) {
    if (a.Size() != b.Size()) return false;
    for (size_t i = 0; i < a.Size(); ++i)
        if (!SameCommand(a.Commands()[i], b.Commands()[i])) return false;
    return true;
}

bool FrameLoop::RunFrame(float deltaSeconds) {
    Ui::RunFrame(deltaSeconds);  // pointer routing, hooks, tasks, layout, key reset

    Ui::BuildDrawList(pending_);
    bool draw = force_ || Frame::NeedsRedraw() || !SamePicture(pending_, drawn_);
    if (draw) {
        std::swap(drawn_, pending_);
        backend_->Draw(drawn_, kClearColor);
        backend_->Present();
        Frame::MarkDrawn();
        force_ = false;
    }
    Prefs::Flush();
    return draw;
}

void FrameLoop::Redraw() {
    Ui::BuildDrawList(drawn_);
    backend_->Draw(drawn_, kClearColor);
    Frame::MarkDrawn();
}

}  // namespace qm
