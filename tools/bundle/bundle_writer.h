#pragma once
// Builds a bundle file in memory (the layout is in platform/bundle/bundle_format.h). Output
// depends only on what is added and in which order, so the same levels give the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bundle/bundle.h"
#include "platform/bundle/bundle_format.h"

namespace qm {

class BundleWriter {
public:
    static constexpr std::uint32_t kNoBlob = bundle_format::kNoBlob;

    // Stores an encoded image; returns its blob number.
    std::uint32_t AddBlob(std::vector<std::uint8_t> bytes, bundle_format::Codec codec);
    // Adds a sprite (its blob fields name blobs added before); returns its asset number.
    std::uint32_t AddSprite(const BundleSprite& sprite);
    // Adds a list of sprites given by asset number, in order.
    std::uint32_t AddList(const std::string& name, const std::vector<std::uint32_t>& sprites);

    std::vector<std::uint8_t> Finish() const;

private:
    struct Record {
        bundle_format::Kind kind;
        std::string name;
        BundleSprite sprite;
        std::vector<std::uint32_t> children;
    };
    std::vector<std::vector<std::uint8_t>> blobs_;
    std::vector<bundle_format::Codec> codecs_;
    std::vector<Record> records_;
};

}  // namespace qm
