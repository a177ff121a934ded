// Pictures decoded by SDL_image. Its formats start on the first picture decoded, and only the
// one that picture needs, so a screen without pictures pays nothing for them.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

#include "platform/resources/image_decoder.h"
#include "platform/sdl/sdl_decoders.h"

namespace qm {
namespace {

// Starts the format of `bytes` when it is one SDL_image loads through a library of its own.
void StartFormatFor(std::span<const uint8_t> bytes) {
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
    static const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    auto starts = [&](std::span<const uint8_t> magic) {
        return bytes.size() >= magic.size() &&
               std::equal(magic.begin(), magic.end(), bytes.begin());
    };
    static bool png = false, jpeg = false;
    if (!png && starts(kPng)) png = IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG;
    if (!jpeg && starts(kJpeg)) jpeg = IMG_Init(IMG_INIT_JPG) & IMG_INIT_JPG;
}

class SdlImageDecoder final : public ImageDecoder {
public:
    bool Decode(std::span<const uint8_t> bytes, DecodedImage& out, std::string& error) override {
        if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) {
            error = bytes.empty() ? "no bytes" : "too large";
            return false;
        }
        StartFormatFor(bytes);
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        SDL_Surface* decoded = rw ? IMG_Load_RW(rw, 1) : nullptr;
        if (!decoded) {
            error = IMG_GetError();
            return false;
        }
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(decoded);
        if (!rgba) {
            error = std::string("cannot convert: ") + SDL_GetError();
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
};

}  // namespace

void InstallSdlImageDecoder() {
    static SdlImageDecoder decoder;
    SetImageDecoder(&decoder);
}

}  // namespace qm
