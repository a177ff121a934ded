#pragma once
// The frame loop. FrameLoop::RunFrame is one whole frame on the frame thread:
//   input (fed before the call) → every-frame hooks → tasks → layout → draw → present →
//   preferences flushed.
// It never blocks and starts no threads, so the desktop loop (app.cpp) and, later, a browser's
// animation callback can both drive it.
//
// Drawing is skipped when the frame would show exactly what the last one showed: the UI builds
// the draw list once every frame (cheap) and compares it with the one before, so a label
// changed by code, a tint fading or a rect moving all count as changes without any bookkeeping.
#include "platform/render/backend.h"
#include "platform/render/draw_list.h"

namespace qm {

// Behind every scene: the colour where no canvas draws.
inline constexpr Color kClearColor{0.09f, 0.11f, 0.10f, 1.0f};

class FrameLoop {
public:
    explicit FrameLoop(RenderBackend& backend) : backend_(&backend) {}

    // Runs one frame of `deltaSeconds` real time. Returns whether it drew (the picture changed,
    // or a redraw was forced).
    bool RunFrame(float deltaSeconds);
    // The next frame draws even if nothing changed (window exposed, resized, back end new).
    void ForceRedraw() { force_ = true; }
    void SetBackend(RenderBackend& backend) {
        backend_ = &backend;
        force_ = true;
    }
    // Draws the current scene now, without running a frame (screenshots).
    void Redraw();

private:
    RenderBackend* backend_;
    DrawList drawn_;  // what Redraw drew
    bool force_ = true;
};

}  // namespace qm
