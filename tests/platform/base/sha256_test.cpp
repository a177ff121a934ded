/*
 * Checks SHA-256 against known digests, then checks that different routes to a digest agree: one
 * call or two pieces, a fresh object or one reused after Final, and the portable or the
 * accelerated block function. Digests are compared as hex text, which keeps failures readable.
 */
#include "platform/base/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qm {
namespace {

// The span only borrows the text's memory, so the text must outlive the call that reads it.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Hex(const Sha256::Digest& digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : digest) {
        // The high half comes first: 0xba gives 11 and then 10, written as "ba".
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

struct Vector {
    std::string message;
    const char* digest;
};

// The published test vectors, plus lengths either side of the 56-byte padding edge.
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
};

TEST(Sha256, MatchesPublishedDigests) {
    for (const Vector& v : kVectors)
        EXPECT_EQ(Hex(Sha256::Of(Bytes(v.message))), v.digest) << v.message.size() << " bytes";
}

TEST(Sha256, PiecesGiveTheSameDigestAsOneCall) {
    std::string message;
    for (int i = 0; i < 300; ++i)
        message += char('a' + i * 7 % 26);
    const std::string whole = Hex(Sha256::Of(Bytes(message)));
    // Both ends are included, so at split 0 and split 300 one of the two pieces is empty. The
    // splits between cover each position within a 64-byte block.
    for (std::size_t split = 0; split <= message.size(); ++split) {
        Sha256 hash;
        hash.Update(Bytes(std::string_view(message).substr(0, split)));
        hash.Update(Bytes(std::string_view(message).substr(split)));
        ASSERT_EQ(Hex(hash.Final()), whole) << "split at " << split;
    }
}

TEST(Sha256, StartsOverAfterFinal) {
    Sha256 hash;
    hash.Update(Bytes("something else first"));
    // The digest is dropped; the call is here to reset the object, and bytes left from the first
    // message would change the next digest.
    hash.Final();
    hash.Update(Bytes("abc"));
    EXPECT_EQ(Hex(hash.Final()), kVectors[1].digest);
}

TEST(Sha256, AcceleratedBlocksMatchThePortableOnes) {
    // Pseudo-random blocks from a fixed seed, run through both block functions from the same
    // state; on a processor without the extensions only the portable path exists.
    std::vector<std::uint8_t> blocks(64 * 97);
    std::uint32_t x = 2463534242u;
    for (std::uint8_t& b : blocks) {
        // A xorshift step, which needs a seed other than zero, since zero would stay zero.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    // Both states start equal and are updated in place, so any difference afterwards comes from
    // the block functions.
    std::array<std::uint32_t, 8> portable = {1, 2, 3, 4, 5, 6, 7, 8}, accelerated = portable;
    detail::Sha256BlocksPortable(portable, blocks.data(), blocks.size() / 64);
    if (!detail::Sha256BlocksAccelerated(accelerated, blocks.data(), blocks.size() / 64))
        GTEST_SKIP() << "no SHA extensions on this processor";
    EXPECT_EQ(accelerated, portable);
}

}  // namespace
}  // namespace qm
