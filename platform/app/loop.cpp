#include "platform/app/loop.h"

#include <utility>

#include "platform/base/prefs.h"
#include "platform/net/web_request.h"
#include "platform/scene/frame.h"
#include "platform/services/game_services.h"
#include "platform/ui/ui.h"

namespace qm {
bool FrameLoop::RunFrame(float deltaSeconds) {
    // Game-service answers arrive here, on the frame thread, before the hooks that react to them.
    GameServices::Client().Update();
    Web::Update();               // web requests likewise: their progress and answers, once a frame
    Ui::RunFrame(deltaSeconds);  // pointer routing, hooks, tasks, layout, key reset

    // Ui::RunFrame built the frame's draw list and asked for a redraw when it differs from the
    // frame before's, so the list is neither built nor compared again here.
    bool draw = force_ || Frame::NeedsRedraw();
    if (draw) {
        backend_->Draw(Ui::FrameDrawList(), kClearColor);
        backend_->Present();
        Frame::MarkDrawn();
        force_ = false;
    }
    Prefs::FlushSoon();  // written by the store's own thread: no disk wait in the frame
    return draw;
}

void FrameLoop::Redraw() {
    Ui::BuildDrawList(drawn_);
    backend_->Draw(drawn_, kClearColor);
    Frame::MarkDrawn();
}

}  // namespace qm
