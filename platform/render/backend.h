#pragma once
// A render back end executes a frame's draw list. Three exist: SdlBackend in a window (the
// game), SdlBackend on a memory surface (headless: the same pixels with no display at all),
// and RecordingBackend, which only keeps the commands (tests of what is drawn).
#include <filesystem>

#include "platform/render/draw_list.h"

namespace qm {

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    // The drawing area in pixels.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Clears to `clear` and draws the list in order.
    virtual void Draw(const DrawList& list, Color clear) = 0;
    // Shows what Draw drew (a window flips its buffers; others do nothing).
    virtual void Present() {}
    // Writes the last drawn frame as a PNG; false (and a log line) when it cannot.
    virtual bool SaveScreenshot(const std::filesystem::path& file) = 0;
};

class RecordingBackend final : public RenderBackend {
public:
    RecordingBackend(int width, int height) : width_(width), height_(height) {}
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void Resize(int width, int height) { width_ = width, height_ = height; }
    void Draw(const DrawList& list, Color clear) override {
        last_ = list;
        clear_ = clear;
        ++frames_;
    }
    bool SaveScreenshot(const std::filesystem::path&) override { return false; }

    const DrawList& Last() const { return last_; }
    Color LastClear() const { return clear_; }
    int Frames() const { return frames_; }

private:
    int width_, height_;
    DrawList last_;
    Color clear_;
    int frames_ = 0;
};

}  // namespace qm
