#include "platform/bundle/bundle_hash.h"

#include <fstream>
#include <vector>

#include "platform/base/sha256.h"

namespace qm {
namespace {

std::string Hex128(const Sha256::Digest& digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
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
    std::ifstream in(path, std::ios::binary);
    if (!in) return Result::Fail("cannot read " + path.string());
    Sha256 hash;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        if (in.gcount() > 0)
            hash.Update(
                {reinterpret_cast<const std::uint8_t*>(buffer.data()), std::size_t(in.gcount())});
    }
    if (in.bad()) return Result::Fail("cannot read " + path.string());
    return Hex128(hash.Final());
}

}  // namespace qm
