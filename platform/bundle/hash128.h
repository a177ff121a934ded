#pragma once
// A bundle's 128-bit version hash, held as four 32-bit words (the manifest's and the cache's
// key). All four zero is the invalid hash. The text form is 32 hexadecimal digits, the first
// word first, each word's most significant digit first: the bundle hash's own text
// (bundle_hash.h) reads back to the same digits.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

struct Hash128 {
    std::array<std::uint32_t, 4> words{};

    bool isValid() const { return words[0] | words[1] | words[2] | words[3]; }
    // 32 lower-case hexadecimal digits.
    std::string ToString() const;
    // 32 hexadecimal digits in either case; anything else (shorter, longer, other characters)
    // reads as the invalid hash.
    static Hash128 Parse(std::string_view text);

    friend bool operator==(const Hash128&, const Hash128&) = default;
};

}  // namespace qm
