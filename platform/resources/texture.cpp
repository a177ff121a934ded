#include "platform/resources/texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <atomic>

#include "platform/base/log.h"

namespace qm {
namespace {
uint64_t NextId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

// Copies a decoded surface into tightly packed RGBA bytes, top row first.
TexturePtr FromSurface(SDL_Surface* decoded, std::string name) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) {
        Log::Error("Could not convert image: " + name + ": " + SDL_GetError());
        return Texture::Placeholder();
    }
    int w = rgba->w, h = rgba->h;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    SDL_LockSurface(rgba);
    for (int row = 0; row < h; ++row) {
        const auto* src = static_cast<const uint8_t*>(rgba->pixels) + row * rgba->pitch;
        std::copy(src, src + w * 4, pixels.begin() + static_cast<ptrdiff_t>(row) * w * 4);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return std::make_shared<Texture>(w, h, RectI{0, 0, w, h}, std::move(pixels), std::move(name),
                                     false);
}
}  // namespace

Texture::Texture(int width, int height, RectI region, std::vector<uint8_t> pixels, std::string name,
                 bool placeholder)
    : width_(width),
      height_(height),
      region_(region),
      pixels_(std::move(pixels)),
      name_(std::move(name)),
      placeholder_(placeholder),
      id_(NextId()) {}

TexturePtr Texture::FromRgba(int width, int height, std::vector<uint8_t> rgba, std::string name) {
    return FromRgbaRegion(width, height, RectI{0, 0, width, height}, std::move(rgba),
                          std::move(name));
}

TexturePtr Texture::FromRgbaRegion(int width, int height, RectI region, std::vector<uint8_t> rgba,
                                   std::string name) {
    bool inside = width > 0 && height > 0 && region.w > 0 && region.h > 0 && region.x >= 0 &&
                  region.y >= 0 && region.x + region.w <= width && region.y + region.h <= height;
    if (!inside || rgba.size() != static_cast<size_t>(region.w) * region.h * 4) {
        Log::Error("Invalid texture pixels: " + name);
        return Placeholder();
    }
    return std::make_shared<Texture>(width, height, region, std::move(rgba), std::move(name),
                                     false);
}

TexturePtr Texture::LoadFile(const std::filesystem::path& file) {
    SDL_Surface* decoded = IMG_Load(file.string().c_str());
    if (!decoded) {
        Log::Error("Could not load image: " + file.string() + ": " + IMG_GetError());
        return Placeholder();
    }
    TexturePtr texture = FromSurface(decoded, file.stem().string());
    SDL_FreeSurface(decoded);
    return texture;
}

TexturePtr Texture::Decode(std::span<const uint8_t> bytes, std::string name) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* decoded = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!decoded) {
        Log::Error("Could not decode image: " + name + ": " + IMG_GetError());
        return Placeholder();
    }
    TexturePtr texture = FromSurface(decoded, std::move(name));
    SDL_FreeSurface(decoded);
    return texture;
}

TexturePtr Texture::Placeholder() {
    // Shared: it is immutable, and one upload serves every failed picture.
    static const TexturePtr placeholder = [] {
        constexpr int kSize = 8;
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                bool magenta = ((x / 4) + (y / 4)) % 2 == 0;
                uint8_t* p = &pixels[(y * kSize + x) * 4];
                p[0] = 255, p[1] = magenta ? 0 : 255, p[2] = 255, p[3] = 255;
            }
        return std::make_shared<Texture>(kSize, kSize, RectI{0, 0, kSize, kSize}, std::move(pixels),
                                         "placeholder", true);
    }();
    return placeholder;
}

Color Texture::PixelAt(int x, int y) const {
    int lx = x - region_.x, ly = y - region_.y;
    if (lx < 0 || ly < 0 || lx >= region_.w || ly >= region_.h) return Color::Clear();
    int row = region_.h - 1 - ly;  // stored top row first
    const uint8_t* p = &pixels_[(static_cast<size_t>(row) * region_.w + lx) * 4];
    return ColorFromBytes(p[0], p[1], p[2], p[3]);
}

}  // namespace qm
