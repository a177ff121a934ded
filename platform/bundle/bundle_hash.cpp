/*
 * Hashes a bundle with SHA-256, in one call from memory or piece by piece from a file, and cuts
 * both digests down to the same 32-digit text, so equal bytes give equal strings either way.
 */
#include "platform/bundle/bundle_hash.h"

#include <algorithm>
#include <span>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/sha256.h"

namespace qm {
namespace {

std::string Hex128(const Sha256::Digest& digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    // Only digest bytes 0 to 15 are used, high digit first: 0x3A becomes "3a".
    for (int i = 0; i < 16; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

}  // namespace

std::string BundleHash(std::span<const std::uint8_t> bytes) { return Hex128(Sha256::Of(bytes)); }

Result<std::string> BundleHashOfFile(const std::filesystem::path& path) {
    using Result = Result<std::string>;
    const auto file = Files::Current().Open(path);
    if (!file) return Result::Fail("cannot read " + path.string() + ": " + file.error());
    Sha256 hash;
    std::vector<std::uint8_t> buffer(1 << 16);
    // The last piece is cut to what is left: 70000 bytes are read as 65536 and then 4464.
    for (std::uint64_t at = 0, size = (*file)->Size(); at < size;) {
        const auto piece =
            std::span(buffer).first(std::min<std::uint64_t>(buffer.size(), size - at));
        if (auto read = (*file)->ReadAt(at, piece); !read)
            return Result::Fail("cannot read " + path.string() + ": " + read.error());
        hash.Update(piece);
        at += piece.size();
    }
    return Hex128(hash.Final());
}

}  // namespace qm
