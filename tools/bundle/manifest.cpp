#include "tools/bundle/manifest.h"

#include <openssl/evp.h>

#include "platform/bundle/bundle_format.h"

namespace qm {

std::string BundleHash(std::span<const std::uint8_t> bundle) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(bundle.data(), bundle.size(), digest, &length, EVP_sha256(), nullptr) ||
        length < 16)
        return {};
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 16; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string ManifestText(const std::string& bundleName, int levels, std::uint64_t size,
                         const std::string& hash) {
    return "ManifestFileVersion: 1\n"
           "Bundle: " +
           bundleName +
           "\n"
           "Format: " +
           std::to_string(bundle_format::kBundleFormatVersion) +
           "\n"
           "Levels: " +
           std::to_string(levels) +
           "\n"
           "Version:\n"
           "  Hash: " +
           hash +
           "\n"
           "Size: " +
           std::to_string(size) + "\n";
}

}  // namespace qm
