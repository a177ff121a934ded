#pragma once
// Measuring and rasterising text. A FontEngine opens a font's file bytes at one pixel size as
// a FontFace; the platform back end installs the engine at start-up (the SDL one in
// platform/sdl). Without one, fonts measure with a fixed advance and draw nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One line of text drawn white: width × height × 4 bytes (R, G, B, A), top row first; the
// alpha is the glyphs' coverage, so a tint colours it.
struct LineBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// One font at one pixel size.
class FontFace {
public:
    virtual ~FontFace() = default;
    virtual int Ascent() const = 0;
    virtual int LineSkip() const = 0;
    // Width in pixels of one line of UTF-8 text; false when it cannot be measured.
    virtual bool Measure(std::string_view text, int& width) = 0;
    // The line's pixels; false, with what went wrong in `error`, when it cannot be drawn.
    virtual bool Rasterise(std::string_view text, LineBitmap& out, std::string& error) = 0;
};

class FontEngine {
public:
    virtual ~FontEngine() = default;
    // Opens the font file held in `bytes` (kept alive by the face) at `pixelSize`; nullptr, with
    // the reason in `error`, when the bytes are no font.
    virtual std::unique_ptr<FontFace> Open(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                           int pixelSize, std::string& error) = 0;
};

// The engine Font uses (nullptr: none installed). The engine must outlive its use.
void SetFontEngine(FontEngine* engine);
FontEngine* CurrentFontEngine();

}  // namespace qm
