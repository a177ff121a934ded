/*
 * Serialises sprites, sprite lists and encoded images into one byte vector. The adding calls only
 * append, and an entry's position becomes the number handed back, so later records can refer to
 * it. Finish then writes header, blob table, asset records and blob contents, in that order; it
 * changes no state.
 */
#include "tools/bundle/bundle_writer.h"

#include <cstring>

namespace qm {

namespace bf = bundle_format;

namespace {

// Appends the low `width` bytes, least significant first, whatever the host's byte order: 0x1234
// with width 2 gives 34 12. The value must fit, as higher bytes are dropped.
void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutFloat(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits;
    // Copies the bit pattern; a pointer cast here would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    Put(out, bits, 4);
}

}  // namespace

std::uint32_t BundleWriter::AddBlob(std::vector<std::uint8_t> bytes, bf::Codec codec) {
    // Both vectors grow together, because Finish pairs them by index.
    blobs_.push_back(std::move(bytes));
    codecs_.push_back(codec);
    return static_cast<std::uint32_t>(blobs_.size() - 1);
}

std::uint32_t BundleWriter::AddSprite(const BundleSprite& sprite) {
    records_.push_back({bf::Kind::Sprite, sprite.name, sprite, {}});
    return static_cast<std::uint32_t>(records_.size() - 1);
}

std::uint32_t BundleWriter::AddList(const std::string& name,
                                    const std::vector<std::uint32_t>& sprites) {
    records_.push_back({bf::Kind::SpriteList, name, {}, sprites});
    return static_cast<std::uint32_t>(records_.size() - 1);
}

std::vector<std::uint8_t> BundleWriter::Finish() const {
    std::vector<std::uint8_t> assets;
    for (const Record& r : records_) {
        Put(assets, std::uint8_t(r.kind), 1);
        // The length takes one byte, so a name may have at most 255 bytes.
        Put(assets, r.name.size(), 1);
        assets.insert(assets.end(), r.name.begin(), r.name.end());
        if (r.kind == bf::Kind::Sprite) {
            const BundleSprite& s = r.sprite;
            for (int v :
                 {s.textureWidth, s.textureHeight, s.rect.x, s.rect.y, s.rect.width, s.rect.height})
                Put(assets, static_cast<std::uint16_t>(v), 2);
            PutFloat(assets, s.pivotX);
            PutFloat(assets, s.pivotY);
            Put(assets, s.imageBlob, 4);
            Put(assets, s.alphaBlob, 4);
            Put(assets, s.previewBlob, 4);
        } else {
            Put(assets, r.children.size(), 2);
            for (std::uint32_t child : r.children)
                Put(assets, child, 4);
        }
    }
    // The asset records are encoded first because the header and the blob offsets depend on their
    // size. Offsets count from the start of the file: if header and index take 200 bytes, blobs of
    // 100 and 50 bytes start at 200 and 300, and the total is 350.
    const std::uint64_t indexSize = blobs_.size() * bf::kBlobRecordSize + assets.size();
    std::uint64_t offset = bf::kHeaderSize + indexSize;
    std::uint64_t total = offset;
    for (const auto& blob : blobs_)
        total += blob.size();

    std::vector<std::uint8_t> out;
    out.reserve(total);
    out.insert(out.end(), std::begin(bf::kMagic), std::end(bf::kMagic));
    Put(out, bf::kBundleFormatVersion, 4);
    Put(out, records_.size(), 4);
    Put(out, blobs_.size(), 4);
    Put(out, indexSize, 4);
    Put(out, total, 8);
    for (std::size_t i = 0; i < blobs_.size(); ++i) {
        Put(out, offset, 8);
        Put(out, blobs_[i].size(), 4);
        Put(out, std::uint8_t(codecs_[i]), 1);
        // Padding brings the record to 8 + 4 + 1 + 3 = 16 bytes, which must match kBlobRecordSize
        // or the offsets shift.
        Put(out, 0, 3);
        offset += blobs_[i].size();
    }
    out.insert(out.end(), assets.begin(), assets.end());
    for (const auto& blob : blobs_)
        out.insert(out.end(), blob.begin(), blob.end());
    return out;
}

}  // namespace qm
