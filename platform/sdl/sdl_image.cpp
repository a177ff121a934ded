// Pictures decoded by SDL_image. The library is looked up when the first picture is decoded
// (or a screenshot saved), and each format starts with the first picture that needs it: linking
// SDL_image would load it and every image library it depends on (PNG, JPEG, TIFF, WebP) at
// start-up, before the first frame, whether the screen shows a picture or not.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

#include "platform/resources/image_decoder.h"
#include "platform/sdl/sdl_decoders.h"

namespace qm {
namespace {

struct ImageLibrary {
    decltype(&IMG_Init) Init = nullptr;
    decltype(&IMG_Load_RW) Load_RW = nullptr;
    decltype(&IMG_SavePNG) SavePNG = nullptr;
};

#ifdef __EMSCRIPTEN__
// The browser build links SDL_image (a page loads no libraries of its own).
const ImageLibrary* LoadImageLibrary() {
    static const ImageLibrary image{&IMG_Init, &IMG_Load_RW, &IMG_SavePNG};
    return &image;
}
#else
#if defined(_WIN32)
constexpr const char* kImageLibrary = "SDL2_image.dll";
#elif defined(__APPLE__)
constexpr const char* kImageLibrary = "libSDL2_image-2.0.0.dylib";
#else
constexpr const char* kImageLibrary = "libSDL2_image-2.0.so.0";
#endif

template <typename F>
bool Find(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(SDL_LoadFunction(library, name));
    return function != nullptr;
}

// Loaded once and kept; nullptr, with SDL's error set, when it cannot be loaded (asked again
// next time, so the error reaches every caller).
const ImageLibrary* LoadImageLibrary() {
    static ImageLibrary image;
    static bool loaded = false;
    if (loaded) return &image;
    void* library = SDL_LoadObject(kImageLibrary);
    if (!library) return nullptr;
    ImageLibrary m;
    if (!Find(library, "IMG_Init", m.Init) || !Find(library, "IMG_Load_RW", m.Load_RW) ||
        !Find(library, "IMG_SavePNG", m.SavePNG)) {
        SDL_UnloadObject(library);
        SDL_SetError("%s lacks a function this game uses", kImageLibrary);
        return nullptr;
    }
    image = m;
    loaded = true;
    return &image;
}
#endif

// Starts the format of `bytes` when it is one SDL_image loads through a library of its own.
void StartFormatFor(const ImageLibrary& image, std::span<const uint8_t> bytes) {
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
    static const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    auto starts = [&](std::span<const uint8_t> magic) {
        return bytes.size() >= magic.size() &&
               std::equal(magic.begin(), magic.end(), bytes.begin());
    };
    static bool png = false, jpeg = false;
    if (!png && starts(kPng)) png = image.Init(IMG_INIT_PNG) & IMG_INIT_PNG;
    if (!jpeg && starts(kJpeg)) jpeg = image.Init(IMG_INIT_JPG) & IMG_INIT_JPG;
}

class SdlImageDecoder final : public ImageDecoder {
public:
    bool Decode(std::span<const uint8_t> bytes, DecodedImage& out, std::string& error) override {
        if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) {
            error = bytes.empty() ? "no bytes" : "too large";
            return false;
        }
        const ImageLibrary* image = LoadImageLibrary();
        if (!image) {
            error = std::string("no image library: ") + SDL_GetError();
            return false;
        }
        StartFormatFor(*image, bytes);
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        SDL_Surface* decoded = rw ? image->Load_RW(rw, 1) : nullptr;
        if (!decoded) {
            error = SDL_GetError();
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

bool SavePngWithSdlImage(SDL_Surface* surface, const char* file) {
    const ImageLibrary* image = LoadImageLibrary();
    if (!image) return false;
    image->Init(IMG_INIT_PNG);
    return image->SavePNG(surface, file) == 0;
}

void InstallSdlImageDecoder() {
    static SdlImageDecoder decoder;
    SetImageDecoder(&decoder);
}

}  // namespace qm
