// Fonts opened, measured and drawn by SDL_ttf, each size from the font file's bytes in memory.
#include <SDL.h>
#include <SDL_ttf.h>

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

class SdlFontFace final : public FontFace {
public:
    SdlFontFace(TTF_Font* font, std::shared_ptr<const std::vector<uint8_t>> bytes)
        : font_(font), bytes_(std::move(bytes)) {}
    ~SdlFontFace() override { TTF_CloseFont(font_); }
    SdlFontFace(const SdlFontFace&) = delete;
    SdlFontFace& operator=(const SdlFontFace&) = delete;

    int Ascent() const override { return TTF_FontAscent(font_); }
    int LineSkip() const override { return TTF_FontLineSkip(font_); }

    bool Measure(std::string_view text, int& width) override {
        int h = 0;
        return TTF_SizeUTF8(font_, std::string(text).c_str(), &width, &h) == 0;
    }

    bool Rasterise(std::string_view text, LineBitmap& out, std::string& error) override {
        SDL_Surface* line =
            TTF_RenderUTF8_Blended(font_, std::string(text).c_str(), SDL_Color{255, 255, 255, 255});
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
    TTF_Font* font_;
    std::shared_ptr<const std::vector<uint8_t>> bytes_;  // SDL_ttf reads from them while open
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
        SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
        TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr;
        if (!font) {
            error = TTF_GetError();
            return nullptr;
        }
        TTF_SetFontHinting(font, kHinting);
        return std::make_unique<SdlFontFace>(font, std::move(bytes));
    }
};

}  // namespace

void InstallSdlFontEngine() {
    static SdlFontEngine engine;
    SetFontEngine(&engine);
}

}  // namespace qm
