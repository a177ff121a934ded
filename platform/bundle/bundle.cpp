/*
 * Opens a content bundle and decodes its images on demand. Load reads the header and the index
 * through a Source, checks each count, offset and cross-reference before relying on it, and hands
 * out a Bundle only when all of them hold. After that the tables stay unchanged, so look-ups
 * return pointers into them that live as long as the bundle. Decoding goes from a sprite to its
 * blob number, from there to bytes read from the Source, and then to the codec the index names; a
 * mask, if there is one, is merged in last.
 */
#include "platform/bundle/bundle.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/base/files.h"
#include "platform/bundle/bundle_format.h"

namespace qm {

namespace bf = bundle_format;

// Where the bundle's bytes come from: a file read in pieces (no shared file position, so
// concurrent reads are safe) or a buffer in memory.
class Bundle::Source {
public:
    // Bundle deletes its source through this base class, so the destructor has to be virtual.
    virtual ~Source() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads exactly `size` bytes at `offset`; false on a short read or an error.
    virtual bool Read(std::uint64_t offset, std::size_t size, std::uint8_t* out) const = 0;
};

namespace {

class FileSource final : public Bundle::Source {
public:
    explicit FileSource(std::unique_ptr<FileReader> file) : file_(std::move(file)) {}
    std::uint64_t Size() const override { return file_->Size(); }
    bool Read(std::uint64_t offset, std::size_t size, std::uint8_t* out) const override {
        // The reader's error is reduced to false; the callers put their own message on it.
        return file_->ReadAt(offset, {out, size}).ok();
    }

private:
    std::unique_ptr<FileReader> file_;
};

class MemorySource final : public Bundle::Source {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, std::size_t size, std::uint8_t* out) const override {
        // Testing offset first keeps the subtraction from wrapping, where offset + size could
        // overflow. With 10 bytes, offset 8 and size 4 are refused because only 2 are left.
        if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (size > 0) std::memcpy(out, bytes_.data() + offset, size);
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads little-endian fields from the index; every read is bounds-checked and a failed read
// leaves the cursor failed for good.
class Cursor {
public:
    // The cursor only views the bytes; the buffer must outlive it.
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Failed() const { return failed_; }
    std::size_t Position() const { return pos_; }
    // Cannot wrap: pos_ moves only after a bounds check.
    std::size_t Left() const { return bytes_.size() - pos_; }

    // Puts the lowest byte first: the bytes 34 12 (hex) give 0x1234. Width may be 1 to 8. A failed
    // read returns 0 and does not move, so a caller may read several fields and test Failed once
    // at the end.
    std::uint64_t Uint(int width) {
        if (failed_ || Left() < std::size_t(width)) {
            failed_ = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= std::uint64_t(bytes_[pos_ + i]) << (8 * i);
        pos_ += std::size_t(width);
        return value;
    }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Uint(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Uint(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Uint(4)); }
    std::uint64_t U64() { return Uint(8); }
    float F32() {
        const std::uint32_t bits = U32();
        float value;
        // Copies the bit pattern; a cast would convert the integer's value. The result may be NaN
        // or infinite, so the caller has to check it.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string Text(std::size_t length) {
        if (failed_ || Left() < length) {
            failed_ = true;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
        pos_ += length;
        return text;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

bool ValidName(const std::string& name) {
    if (name.empty()) return false;
    // The characters are taken as unsigned because isalnum is undefined for negative values.
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '/')) return false;
    return true;
}

using OpenResult = Result<std::unique_ptr<Bundle>>;

}  // namespace

// Defined here, where Source is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
Bundle::~Bundle() = default;

OpenResult Bundle::Open(const std::filesystem::path& path) {
    auto file = Files::Current().Open(path);
    if (!file) {
        if (file.error() == "not a regular file")
            return OpenResult::Fail("bundle " + path.string() + " is not a regular file");
        return OpenResult::Fail("cannot open bundle " + path.string() + ": " + file.error());
    }
    // The reader moves into the source, and the source into the bundle. If Load fails, both are
    // destroyed with it.
    auto result = Load(std::make_unique<FileSource>(std::move(*file)));
    if (!result) return OpenResult::Fail("bundle " + path.string() + ": " + result.error());
    return result;
}

OpenResult Bundle::FromBytes(std::vector<std::uint8_t> bytes) {
    return Load(std::make_unique<MemorySource>(std::move(bytes)));
}

// Works in a fixed order: header, limits, image table, asset records, name map, list references.
// Each step relies on what the steps before it have checked, and a failure at any point drops the
// half-built bundle.
OpenResult Bundle::Load(std::unique_ptr<Source> source) {
    const std::uint64_t fileSize = source->Size();
    // Also keeps fileSize - kHeaderSize below from wrapping.
    if (fileSize < bf::kHeaderSize) return OpenResult::Fail("file too short for a bundle header");

    std::uint8_t headerBytes[bf::kHeaderSize];
    if (!source->Read(0, bf::kHeaderSize, headerBytes))
        return OpenResult::Fail("cannot read the bundle header");
    if (std::memcmp(headerBytes, bf::kMagic, sizeof bf::kMagic) != 0)
        return OpenResult::Fail("not a bundle (wrong magic)");
    Cursor header(std::span<const std::uint8_t>(headerBytes).subspan(sizeof bf::kMagic));
    const std::uint32_t version = header.U32();
    const std::uint32_t assetCount = header.U32();
    const std::uint32_t blobCount = header.U32();
    const std::uint32_t indexSize = header.U32();
    const std::uint64_t declaredSize = header.U64();
    // Checked before the other fields are judged, since another version could lay them out
    // differently.
    if (version != bf::kBundleFormatVersion)
        return OpenResult::Fail("unsupported bundle format version " + std::to_string(version));
    // An exact match finds a cut-off file at once, without reading any image.
    if (declaredSize != fileSize)
        return OpenResult::Fail("bundle is truncated or padded: header says " +
                                std::to_string(declaredSize) + " bytes, file has " +
                                std::to_string(fileSize));
    // These numbers come from the file and set the sizes of the allocations below, so they are
    // limited first.
    if (assetCount > bf::kMaxAssets) return OpenResult::Fail("too many assets in the index");
    if (blobCount > bf::kMaxBlobs) return OpenResult::Fail("too many images in the index");
    if (indexSize > bf::kMaxIndexSize) return OpenResult::Fail("index too large");
    if (indexSize > fileSize - bf::kHeaderSize)
        return OpenResult::Fail("index runs past the end of the file");
    // The product is taken in 64 bits, so a large count cannot wrap round and pass.
    if (std::uint64_t(blobCount) * bf::kBlobRecordSize > indexSize)
        return OpenResult::Fail("index too small for its image table");

    std::vector<std::uint8_t> indexBytes(indexSize);
    if (!source->Read(bf::kHeaderSize, indexSize, indexBytes.data()))
        return OpenResult::Fail("cannot read the bundle index");
    Cursor index(indexBytes);
    const std::uint64_t dataStart = std::uint64_t(bf::kHeaderSize) + indexSize;

    // The constructor is private, so make_unique cannot call it.
    std::unique_ptr<Bundle> bundle(new Bundle());
    bundle->fileSize_ = fileSize;
    bundle->blobs_.reserve(blobCount);
    for (std::uint32_t i = 0; i < blobCount; ++i) {
        Blob blob;
        blob.offset = index.U64();
        blob.size = index.U32();
        blob.codec = index.U8();
        // Steps over three unused bytes; with them, the reads for one record take 8 + 4 + 1 + 3 =
        // 16 bytes.
        index.Text(3);
        const std::string where = "image " + std::to_string(i);
        if (blob.codec != std::uint8_t(bf::Codec::Jpeg) &&
            blob.codec != std::uint8_t(bf::Codec::Png))
            return OpenResult::Fail(where + " has an unknown codec");
        if (blob.size == 0 || blob.size > bf::kMaxBlobSize)
            return OpenResult::Fail(where + " has a bad size");
        // The offset is compared with fileSize before it is subtracted, so the difference cannot
        // wrap. In a file of 1000 bytes, offset 990 with size 20 is refused because 10 are left.
        // Images may not overlap the header or index, but they may share bytes with each other.
        if (blob.offset < dataStart || blob.offset > fileSize || blob.size > fileSize - blob.offset)
            return OpenResult::Fail(where + " points outside the file");
        bundle->blobs_.push_back(blob);
    }

    // Names and records first; cross-references are checked once every record is known.
    bundle->assets_.reserve(assetCount);
    bundle->names_.reserve(assetCount);
    for (std::uint32_t i = 0; i < assetCount; ++i) {
        const std::uint8_t kind = index.U8();
        const std::uint8_t nameLength = index.U8();
        std::string name = index.Text(nameLength);
        // Comes before the name check, because a failed Text returns an empty string and would be
        // reported as an invalid name.
        if (index.Failed()) return OpenResult::Fail("index ends inside an asset record");
        if (!ValidName(name))
            return OpenResult::Fail("asset " + std::to_string(i) + " has an invalid name");
        Asset asset;
        asset.kind = kind;
        if (kind == std::uint8_t(bf::Kind::Sprite)) {
            BundleSprite sprite;
            sprite.name = name;
            sprite.textureWidth = index.U16();
            sprite.textureHeight = index.U16();
            sprite.rect.x = index.U16();
            sprite.rect.y = index.U16();
            sprite.rect.width = index.U16();
            sprite.rect.height = index.U16();
            sprite.pivotX = index.F32();
            sprite.pivotY = index.F32();
            sprite.imageBlob = index.U32();
            sprite.alphaBlob = index.U32();
            sprite.previewBlob = index.U32();
            sprite.hasPreview = sprite.previewBlob != bf::kNoBlob;
            // One test covers all the fields above, as the cursor stays failed after the first
            // short read.
            if (index.Failed()) return OpenResult::Fail("index ends inside sprite " + name);
            const auto& r = sprite.rect;
            if (sprite.textureWidth < 1 || sprite.textureWidth > bf::kMaxImageSide ||
                sprite.textureHeight < 1 || sprite.textureHeight > bf::kMaxImageSide)
                return OpenResult::Fail("sprite " + name + " has a bad texture size");
            // The fields were 16 bits wide and are now int, so the sums cannot overflow. In a
            // texture 100 wide, x 90 with width 20 ends at 110 and is refused.
            if (r.width < 1 || r.height < 1 || r.x + r.width > sprite.textureWidth ||
                r.y + r.height > sprite.textureHeight)
                return OpenResult::Fail("sprite " + name + " has a rectangle outside its texture");
            if (!std::isfinite(sprite.pivotX) || !std::isfinite(sprite.pivotY))
                return OpenResult::Fail("sprite " + name + " has a bad pivot");
            // The "no blob" mark passes only where the image is optional; the colour image must
            // exist. The blob table is already complete here, so blobCount is the true bound.
            auto blobOk = [&](std::uint32_t blob, bool optional) {
                return (optional && blob == bf::kNoBlob) || blob < blobCount;
            };
            if (!blobOk(sprite.imageBlob, false) || !blobOk(sprite.alphaBlob, true) ||
                !blobOk(sprite.previewBlob, true))
                return OpenResult::Fail("sprite " + name + " refers to a missing image");
            // DecodeBlob gives single-channel output from PNG only, so a JPEG mask is refused on
            // opening and not at the first decode. The index was checked just above.
            if (sprite.alphaBlob != bf::kNoBlob &&
                bundle->blobs_[sprite.alphaBlob].codec != std::uint8_t(bf::Codec::Png))
                return OpenResult::Fail("sprite " + name + " has an alpha mask that is not PNG");
            // The position in sprites_, taken before the push. It differs from the asset's own
            // number as soon as a list comes before the sprite.
            asset.sprite = static_cast<std::uint32_t>(bundle->sprites_.size());
            bundle->sprites_.push_back(std::move(sprite));
        } else if (kind == std::uint8_t(bf::Kind::SpriteList)) {
            const std::uint16_t count = index.U16();
            // Each child takes 4 bytes, so a count of 3 needs 12 left in the index. Checking that
            // first means the loop below cannot run short.
            if (count > bf::kMaxListCount || std::size_t(count) * 4 > index.Left())
                return OpenResult::Fail("list " + name + " is too long");
            asset.children.reserve(count);
            for (std::uint16_t c = 0; c < count; ++c)
                asset.children.push_back(index.U32());
        } else {
            return OpenResult::Fail("asset " + name + " has an unknown kind");
        }
        bundle->assets_.push_back(std::move(asset));
        bundle->names_.push_back(std::move(name));
    }
    // Catches a last list whose count could not be read: it came back as 0 and looked like an
    // empty list.
    if (index.Failed()) return OpenResult::Fail("index ends early");
    if (index.Left() != 0) return OpenResult::Fail("index has trailing bytes");

    // names_ no longer grows, so views into it stay valid.
    for (std::uint32_t i = 0; i < assetCount; ++i) {
        if (!bundle->byName_.emplace(bundle->names_[i], i).second)
            return OpenResult::Fail("duplicate asset name " + bundle->names_[i]);
    }
    // Turns asset numbers into sprite numbers. With the assets list, sprite, sprite, child 2
    // becomes sprite 1. A list inside a list is refused, so SubSprites never has to recurse.
    for (std::uint32_t i = 0; i < assetCount; ++i) {
        for (std::uint32_t& child : bundle->assets_[i].children) {
            if (child >= assetCount ||
                bundle->assets_[child].kind != std::uint8_t(bf::Kind::Sprite))
                return OpenResult::Fail("list " + bundle->names_[i] + " refers to a non-sprite");
            child = bundle->assets_[child].sprite;  // from now on an index into sprites_
        }
    }
    bundle->source_ = std::move(source);
    return bundle;
}

// The pointer goes into sprites_, which does not change after Load, and is valid until the bundle
// is destroyed. A name that belongs to a list gives nullptr.
const BundleSprite* Bundle::FindSprite(std::string_view name) const {
    auto it = byName_.find(name);
    if (it == byName_.end() || assets_[it->second].kind != std::uint8_t(bf::Kind::Sprite))
        return nullptr;
    return &sprites_[assets_[it->second].sprite];
}

std::vector<const BundleSprite*> Bundle::SubSprites(std::string_view name) const {
    std::vector<const BundleSprite*> list;
    auto it = byName_.find(name);
    if (it == byName_.end()) return list;
    // The name of a sprite also ends up with an empty result, as only lists have children.
    for (std::uint32_t child : assets_[it->second].children)
        list.push_back(&sprites_[child]);
    return list;
}

bool Bundle::Contains(std::string_view name) const { return byName_.count(name) != 0; }

std::vector<std::string> Bundle::Names() const { return names_; }

// Load has limited each size and placed each range inside the file, so the buffer stays bounded.
// The read can still fail, for instance when the file has been changed on disk since.
Result<std::vector<std::uint8_t>> Bundle::ReadBlob(std::uint32_t index) const {
    using Result = Result<std::vector<std::uint8_t>>;
    if (index >= blobs_.size()) return Result::Fail("no such image");
    const Blob& blob = blobs_[index];
    std::vector<std::uint8_t> bytes(blob.size);
    if (!source_->Read(blob.offset, blob.size, bytes.data()))
        return Result::Fail("cannot read image " + std::to_string(index));
    return bytes;
}

// Channels is 4 for colour and 1 for a mask. The minimum size reaches the JPEG decoder only; a PNG
// is decoded without it. ReadBlob checks the index, so blobs_ may be indexed after it succeeds.
Result<Bitmap> Bundle::DecodeBlob(std::uint32_t index, int channels, int atLeastWidth,
                                  int atLeastHeight) const {
    auto bytes = ReadBlob(index);
    if (!bytes) return Result<Bitmap>::Fail(bytes.error());
    if (blobs_[index].codec == std::uint8_t(bf::Codec::Png))
        return DecodePng(bytes.value(), channels);
    if (channels != 4) return Result<Bitmap>::Fail("a mask must be PNG");
    return DecodeJpeg(bytes.value(), atLeastWidth, atLeastHeight);
}

// Compares addresses, not contents: a copy of a BundleSprite is refused even when its fields are
// equal. This keeps blob numbers of another bundle from being looked up in this one.
bool Bundle::Owns(const BundleSprite& sprite) const {
    // std::less orders any two pointers, also ones into different arrays.
    const std::less<const BundleSprite*> before;
    return !before(&sprite, sprites_.data()) && before(&sprite, sprites_.data() + sprites_.size());
}

Result<SpriteImage> Bundle::Decode(const BundleSprite& sprite) const {
    using Result = Result<SpriteImage>;
    if (!Owns(sprite)) return Result::Fail("sprite " + sprite.name + " is not from this bundle");
    auto colour = DecodeBlob(sprite.imageBlob, 4, 0, 0);
    if (!colour) return Result::Fail("sprite " + sprite.name + ": " + colour.error());
    Bitmap& pixels = colour.value();
    // The index and the image state the size separately, and callers rely on the pixels filling
    // the rectangle exactly.
    if (pixels.width != sprite.rect.width || pixels.height != sprite.rect.height)
        return Result::Fail("sprite " + sprite.name + ": image size does not match its rectangle");
    if (sprite.alphaBlob != bf::kNoBlob) {
        auto alpha = DecodeBlob(sprite.alphaBlob, 1, 0, 0);
        if (!alpha) return Result::Fail("sprite " + sprite.name + " mask: " + alpha.error());
        // The loop below walks both buffers with one count, so a smaller mask would be read past
        // its end.
        if (alpha->width != pixels.width || alpha->height != pixels.height)
            return Result::Fail("sprite " + sprite.name + ": mask size does not match its image");
        // The mask is exact and becomes the alpha. The colour under a clear pixel stays as
        // stored: the bundle tool puts the photograph's own pixels there, and a renderer that
        // filters the sprite while scaling it (straight alpha) mixes that colour into the
        // feathered edge. Clearing it to black would draw a dark ring round every difference.
        const std::uint8_t* a = alpha->pixels.data();
        std::uint8_t* p = pixels.pixels.data();
        // Widened before multiplying, so the product is not computed in int. Pixel 2 takes mask
        // byte 2 and writes colour byte 11, the fourth of its group.
        const std::size_t count = std::size_t(pixels.width) * pixels.height;
        for (std::size_t i = 0; i < count; ++i, p += 4)
            p[3] = a[i];
    }
    // The result points to the caller's sprite, which lives in the bundle, so it must not outlive
    // the bundle.
    return SpriteImage{&sprite, std::move(pixels)};
}

Result<Bitmap> Bundle::DecodeReduced(const BundleSprite& sprite, int atLeastWidth,
                                     int atLeastHeight) const {
    using Result = Result<Bitmap>;
    if (!Owns(sprite)) return Result::Fail("sprite " + sprite.name + " is not from this bundle");
    // A PNG mask is not reduced, so a shrunken JPEG would no longer match it pixel for pixel.
    // Masked sprites therefore go through Decode at full size, and the caller may get more pixels
    // than it asked for.
    if (sprite.alphaBlob != bf::kNoBlob) {
        auto full = Decode(sprite);
        if (!full) return Result::Fail(full.error());
        return std::move(full->pixels);
    }
    // The size is not compared with the rectangle here, because a reduced image is smaller by
    // intent.
    auto bitmap = DecodeBlob(sprite.imageBlob, 4, atLeastWidth, atLeastHeight);
    if (!bitmap) return Result::Fail("sprite " + sprite.name + ": " + bitmap.error());
    return bitmap;
}

Result<Bitmap> Bundle::DecodePreview(const BundleSprite& sprite, int atLeastWidth,
                                     int atLeastHeight) const {
    using Result = Result<Bitmap>;
    if (!Owns(sprite)) return Result::Fail("sprite " + sprite.name + " is not from this bundle");
    if (!sprite.hasPreview) {
        // Without a preview, a request with no minimum size fails, so the full photograph is not
        // decoded by accident. A request for 320 x 180, say, falls back to the photograph itself
        // through DecodeReduced.
        if (atLeastWidth <= 0 && atLeastHeight <= 0)
            return Result::Fail("sprite " + sprite.name + " has no preview");
        return DecodeReduced(sprite, atLeastWidth, atLeastHeight);
    }
    auto bitmap = DecodeBlob(sprite.previewBlob, 4, atLeastWidth, atLeastHeight);
    if (!bitmap) return Result::Fail("preview of " + sprite.name + ": " + bitmap.error());
    return bitmap;
}

}  // namespace qm
