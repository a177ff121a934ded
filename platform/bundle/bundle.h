#pragma once
// The content bundle: a file of named assets (sprites and sprite lists) followed by their
// encoded images. Opening reads the header and the index only; a sprite's pixels are decoded
// when asked for. For level N the bundle holds the photograph "level" + N (with a small
// preview for the level map) and the list "level" + N + "d" of its difference sprites.
//
// Decoding is const and keeps no shared state: it may run on a worker thread while the frame
// thread looks names up.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/result.h"
#include "platform/bundle/image_codec.h"

namespace qm {

// A rectangle in texture pixels; the origin is the texture's lower-left corner.
struct SpriteRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const SpriteRect&) const = default;
};

// One sprite as the index describes it (the engine's sprite, made from its pixels, is
// qm::Sprite in platform/resources/sprite.h). The texture is textureWidth x textureHeight pixels
// (for a difference: the photograph's size); the sprite is the part `rect` of it.
struct BundleSprite {
    std::string name;
    int textureWidth = 0;
    int textureHeight = 0;
    SpriteRect rect;
    float pivotX = 0.5f;  // fractions of the rectangle, from its lower-left corner
    float pivotY = 0.5f;
    bool hasPreview = false;

    // Where its images lie in the file (used by Bundle only).
    std::uint32_t imageBlob = 0;
    std::uint32_t alphaBlob = 0;
    std::uint32_t previewBlob = 0;
};

// A decoded sprite: RGBA pixels of its rectangle (rect.width x rect.height, rows from top to
// bottom) and the sprite they belong to. Outside the rectangle the texture is transparent.
struct SpriteImage {
    const BundleSprite* sprite = nullptr;
    Bitmap pixels;
};

class Bundle {
public:
    // Opens a bundle file: reads and checks the header and index, nothing else. The file stays
    // open until the bundle is destroyed.
    static Result<std::unique_ptr<Bundle>> Open(const std::filesystem::path& path);
    // The same from bytes in memory (tests, fuzzing).
    static Result<std::unique_ptr<Bundle>> FromBytes(std::vector<std::uint8_t> bytes);

    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    // The sprite named `name`, or nullptr.
    const BundleSprite* FindSprite(std::string_view name) const;
    // The sprites of the list `name` ("level7d"), in the order the bundle stores them; empty
    // when there is no such list.
    std::vector<const BundleSprite*> SubSprites(std::string_view name) const;
    bool Contains(std::string_view name) const;
    // Every asset name, in index order.
    std::vector<std::string> Names() const;

    // Decodes a sprite of this bundle at full size.
    Result<SpriteImage> Decode(const BundleSprite& sprite) const;
    // Decodes the sprite's preview (the photograph itself, reduced, when it has none) at the
    // smallest reduced size that still covers atLeastWidth x atLeastHeight (0: stored size).
    Result<Bitmap> DecodePreview(const BundleSprite& sprite, int atLeastWidth = 0,
                                 int atLeastHeight = 0) const;

    // Decodes a sprite's own image at the smallest reduced size that still covers
    // atLeastWidth x atLeastHeight (JPEG sprites without a mask; others at full size).
    Result<Bitmap> DecodeReduced(const BundleSprite& sprite, int atLeastWidth,
                                 int atLeastHeight) const;

    std::uint64_t FileSize() const { return fileSize_; }

    struct Blob {
        std::uint64_t offset = 0;
        std::uint32_t size = 0;
        std::uint8_t codec = 0;
    };
    class Source;

private:
    Bundle() = default;
    static Result<std::unique_ptr<Bundle>> Load(std::unique_ptr<Source> source);
    bool Owns(const BundleSprite& sprite) const;
    Result<std::vector<std::uint8_t>> ReadBlob(std::uint32_t index) const;
    Result<Bitmap> DecodeBlob(std::uint32_t index, int channels, int atLeastWidth,
                              int atLeastHeight) const;

    struct Asset {
        std::uint8_t kind = 0;
        std::uint32_t sprite = 0;             // kind sprite: index into sprites_
        std::vector<std::uint32_t> children;  // kind sprite list: indices into sprites_
    };

    std::unique_ptr<Source> source_;
    std::uint64_t fileSize_ = 0;
    std::vector<Blob> blobs_;
    std::vector<BundleSprite> sprites_;
    std::vector<std::string> names_;
    std::vector<Asset> assets_;
    std::unordered_map<std::string_view, std::uint32_t> byName_;  // views into names_
};

}  // namespace qm
