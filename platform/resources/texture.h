#pragma once
// A texture: RGBA pixels in memory, 8 bits a component, not premultiplied. Rows are stored
// top row first (as image files store them); sprite rectangles, like every rectangle in the
// engine, count y from the bottom — SpriteSourceRect below is the one place that converts.
//
// A texture may be "virtual": it has a size (Width × Height) but holds pixels only for one
// region of it, the rest being transparent. The content bundle uses this for a difference
// overlay: the sprite's rectangle lies in the photograph's pixel space while only the overlay's
// own pixels are decoded.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/geometry.h"

namespace qm {

// Shared (TexturePtr): back ends keep a weak reference to know when their uploaded copy can go.
class Texture : public std::enable_shared_from_this<Texture> {
public:
    // Width × height pixels, 4 bytes each (R, G, B, A), top row first. Returns the placeholder
    // (and logs) when the buffer does not hold exactly width × height × 4 bytes.
    static std::shared_ptr<Texture> FromRgba(int width, int height, std::vector<uint8_t> rgba,
                                             std::string name = "");
    // A virtual texture of width × height whose pixels cover only `region` (lower-left origin,
    // inside the texture); `rgba` holds region.w × region.h pixels, top row first.
    static std::shared_ptr<Texture> FromRgbaRegion(int width, int height, RectI region,
                                                   std::vector<uint8_t> rgba,
                                                   std::string name = "");
    // Decodes a PNG or JPEG file with the installed decoder (image_decoder.h). A missing or
    // undecodable file logs one line and gives the placeholder; never nullptr.
    static std::shared_ptr<Texture> LoadFile(const std::filesystem::path& file);
    // Decodes PNG or JPEG bytes held in memory (same failure rule as LoadFile).
    static std::shared_ptr<Texture> Decode(std::span<const uint8_t> bytes, std::string name = "");
    // A small magenta and white checker that stands in for a picture that could not be read.
    static std::shared_ptr<Texture> Placeholder();

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Where the stored pixels lie in the texture (lower-left origin): all of it unless virtual.
    const RectI& Region() const { return region_; }
    // region.w × region.h × 4 bytes, top row first.
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    const std::string& Name() const { return name_; }
    bool IsPlaceholder() const { return placeholder_; }
    // Unique for the run: back ends key their uploaded copies by it.
    uint64_t Id() const { return id_; }

    // The colour of one pixel (lower-left origin); transparent outside the stored region.
    Color PixelAt(int x, int y) const;

    Texture(int width, int height, RectI region, std::vector<uint8_t> pixels, std::string name,
            bool placeholder);

private:
    int width_, height_;
    RectI region_;
    std::vector<uint8_t> pixels_;
    std::string name_;
    bool placeholder_;
    uint64_t id_;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace qm
