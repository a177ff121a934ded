// Fonts opened, measured and drawn by SDL_ttf, each size from the font file's bytes in memory.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/log.h"
#include "platform/resources/font_face.h"
#include "platform/sdl/sdl_decoders.h"

namespace qm {
namespace {

bool StartTtf(std::string& error) {
    static const bool ok = TTF_WasInit() || TTF_Init() == 0;
    if (!ok) error = std::string("could not start the font renderer: ") + TTF_GetError();
    return ok;
}

// Light hinting: FreeType's automatic hinter snaps the glyphs to the pixel rows only, which
// keeps the shapes of the font at the sizes a phone screen shows, and runs far faster than the
// font's own TrueType hinting program, which would otherwise run for every glyph and size.
constexpr int kHinting = TTF_HINTING_LIGHT;

// One font file opened once, whatever the sizes it is used at: each size sets the font's size
// before it measures or draws (SDL_ttf then keeps the glyphs of one size at a time). Opening the
// file again for each size would parse it, set up its shaping and analyse its outlines for the
// automatic hinter once per size.
struct OpenFont {
    OpenFont(TTF_Font* f, std::shared_ptr<const std::vector<uint8_t>> b)
        : font(f), bytes(std::move(b)) {}
    ~OpenFont() { TTF_CloseFont(font); }
    OpenFont(const OpenFont&) = delete;
    OpenFont& operator=(const OpenFont&) = delete;
    TTF_Font* font;
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // SDL_ttf reads from them while open
    int size = 0;                                       // the size set now
};

class SdlFontFace final : public FontFace {
public:
    SdlFontFace(std::shared_ptr<OpenFont> open, int size) : open_(std::move(open)), size_(size) {
        TTF_Font* font = At();
        ascent_ = TTF_FontAscent(font);
        lineSkip_ = TTF_FontLineSkip(font);
    }

    int Ascent() const override { return ascent_; }
    int LineSkip() const override { return lineSkip_; }

    bool Measure(std::string_view text, int& width) override {
        int h = 0;
        return TTF_SizeUTF8(At(), std::string(text).c_str(), &width, &h) == 0;
    }

    bool Rasterise(std::string_view text, LineBitmap& out, std::string& error) override {
        SDL_Surface* line =
            TTF_RenderUTF8_Blended(At(), std::string(text).c_str(), SDL_Color{255, 255, 255, 255});
        SDL_Surface* rgba =
            line ? SDL_ConvertSurfaceFormat(line, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
        if (line) SDL_FreeSurface(line);
        if (!rgba) {
            error = line ? SDL_GetError() : TTF_GetError();
            return false;
        }
        out.width = rgba->w;
        out.height = rgba->h;
        out.rgba.resize(static_cast<size_t>(rgba->w) * rgba->h * 4);
        SDL_LockSurface(rgba);
        for (int row = 0; row < rgba->h; ++row) {
            const auto* src = static_cast<const uint8_t*>(rgba->pixels) +
                              static_cast<ptrdiff_t>(row) * rgba->pitch;
            std::copy(src, src + static_cast<ptrdiff_t>(rgba->w) * 4,
                      out.rgba.begin() + static_cast<ptrdiff_t>(row) * rgba->w * 4);
        }
        SDL_UnlockSurface(rgba);
        SDL_FreeSurface(rgba);
        return true;
    }

private:
    // The shared font at this face's size.
    TTF_Font* At() {
        if (open_->size != size_ && TTF_SetFontSize(open_->font, size_) == 0) open_->size = size_;
        return open_->font;
    }

    std::shared_ptr<OpenFont> open_;
    int size_;
    int ascent_ = 0;
    int lineSkip_ = 0;
};

class SdlFontEngine final : public FontEngine {
public:
    std::unique_ptr<FontFace> Open(std::shared_ptr<const std::vector<uint8_t>> bytes, int pixelSize,
                                   std::string& error) override {
        if (!StartTtf(error)) return nullptr;
        if (!bytes || bytes->empty() || bytes->size() > static_cast<size_t>(INT32_MAX)) {
            error = "not a font file";
            return nullptr;
        }
        // The file's bytes stand for the file: every size of one font shares them.
        std::lock_guard lock(mutex_);
        std::shared_ptr<OpenFont> open;
        std::erase_if(opened_, [](const auto& entry) { return entry.second.expired(); });
        for (const auto& [key, weak] : opened_)
            if (key == bytes.get() && (open = weak.lock())) break;
        if (!open) {
            SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
            TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr;
            if (!font) {
                error = TTF_GetError();
                return nullptr;
            }
            TTF_SetFontHinting(font, kHinting);
            open = std::make_shared<OpenFont>(font, bytes);
            open->size = pixelSize;
            opened_.emplace_back(bytes.get(), open);
        }
        return std::make_unique<SdlFontFace>(std::move(open), pixelSize);
    }

private:
    // Fonts open now, by their bytes; an entry lives as long as a face of it does.
    std::vector<std::pair<const void*, std::weak_ptr<OpenFont>>> opened_;
    std::mutex mutex_;
};

}  // namespace

void InstallSdlFontEngine() {
    static SdlFontEngine engine;
    SetFontEngine(&engine);
}

}  // namespace qm
