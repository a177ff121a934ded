/*
 * Creates textures from raw pixels, files or encoded bytes, and reads single pixels back. LoadFile
 * and Decode both go through DecodeBytes to the installed decoder, then through FromRgba to
 * FromRgbaRegion, which checks sizes. Each failure on that path logs and returns the one shared
 * placeholder, so callers get a texture either way. The decoder has to be installed before the
 * first picture is loaded, since earlier ones come back as placeholders.
 */
#include "platform/resources/texture.h"

#include <atomic>

#include "platform/base/log.h"
#include "platform/resources/file_bytes.h"
#include "platform/resources/image_decoder.h"

namespace qm {
namespace {
// Atomic, so textures made on different threads still get different ids. Counting starts at 1.
uint64_t NextId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

ImageDecoder*& Decoder() {
    static ImageDecoder* decoder = nullptr;
    return decoder;
}

// Decodes with the installed decoder; `what` names the picture in the log line.
TexturePtr DecodeBytes(std::span<const uint8_t> bytes, std::string name, const std::string& what,
                       const char* failure) {
    ImageDecoder* decoder = Decoder();
    DecodedImage image;
    // This text is logged when no decoder is installed, because the test below then stops before
    // calling Decode.
    std::string error = "no image decoder";
    if (!decoder || !decoder->Decode(bytes, image, error)) {
        Log::Error(std::string(failure) + what + ": " + error);
        return Texture::Placeholder();
    }
    return Texture::FromRgba(image.width, image.height, std::move(image.rgba), std::move(name));
}
}  // namespace

void SetImageDecoder(ImageDecoder* decoder) { Decoder() = decoder; }
ImageDecoder* CurrentImageDecoder() { return Decoder(); }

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
    // The region may touch the far edges but not pass them: in a width of 100, x 60 with w 40 fits
    // and w 41 does not.
    bool inside = width > 0 && height > 0 && region.w > 0 && region.h > 0 && region.x >= 0 &&
                  region.y >= 0 && region.x + region.w <= width && region.y + region.h <= height;
    // The sides are known to be positive here, and the cast makes the product a size_t rather than
    // an int. A 10 × 5 region needs exactly 200 bytes.
    if (!inside || rgba.size() != static_cast<size_t>(region.w) * region.h * 4) {
        Log::Error("Invalid texture pixels: " + name);
        return Placeholder();
    }
    return std::make_shared<Texture>(width, height, region, std::move(rgba), std::move(name),
                                     false);
}

TexturePtr Texture::LoadFile(const std::filesystem::path& file) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadFileBytes(file, bytes, error)) {
        Log::Error("Could not load image: " + file.string() + ": " + error);
        return Placeholder();
    }
    return DecodeBytes(bytes, file.stem().string(), file.string(), "Could not load image: ");
}

TexturePtr Texture::Decode(std::span<const uint8_t> bytes, std::string name) {
    // Copied first because name is moved away in the same call that needs it for the log line.
    std::string what = name;
    return DecodeBytes(bytes, std::move(name), what, "Could not decode image: ");
}

TexturePtr Texture::Placeholder() {
    // Shared: it is immutable, and one upload serves every failed picture.
    static const TexturePtr placeholder = [] {
        constexpr int kSize = 8;
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Squares of 4 pixels: (0, 0) gives 0 and is magenta, (4, 0) gives 1 and is white,
                // (4, 4) gives 2 and is magenta again.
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
    // Shifts to region coordinates, then flips y. For a region at y 10 with height 5, y 10 reads
    // stored row 4, the last, and y 14 reads row 0.
    int lx = x - region_.x, ly = y - region_.y;
    if (lx < 0 || ly < 0 || lx >= region_.w || ly >= region_.h) return Color::Clear();
    int row = region_.h - 1 - ly;  // stored top row first
    const uint8_t* p = &pixels_[(static_cast<size_t>(row) * region_.w + lx) * 4];
    return ColorFromBytes(p[0], p[1], p[2], p[3]);
}

}  // namespace qm
