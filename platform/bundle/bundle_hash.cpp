#include "platform/bundle/bundle_hash.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <vector>

namespace qm {
namespace {

std::string Hex128(const unsigned char* digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 16; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

}  // namespace

std::string BundleHash(std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) ||
        length < 16)
        return {};
    return Hex128(digest);
}

Result<std::string> BundleHashOfFile(const std::filesystem::path& path) {
    using Result = Result<std::string>;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Result::Fail("cannot read " + path.string());
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || !EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr))
        return Result::Fail("cannot start SHA-256");
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        if (in.gcount() > 0 &&
            !EVP_DigestUpdate(context.get(), buffer.data(), std::size_t(in.gcount())))
            return Result::Fail("SHA-256 failed");
    }
    if (in.bad()) return Result::Fail("cannot read " + path.string());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_DigestFinal_ex(context.get(), digest, &length) || length < 16)
        return Result::Fail("SHA-256 failed");
    return Hex128(digest);
}

}  // namespace qm
