/*
 * Converts a version hash between its four words and 32 hexadecimal digits, eight to a word, so
 * that parsing the written text gives back an equal hash.
 */
#include "platform/bundle/hash128.h"

namespace qm {

std::string Hash128::ToString() const {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::uint32_t word : words)
        for (int shift = 28; shift >= 0; shift -= 4)
            text += kHex[(word >> shift) & 15];
    return text;
}

Hash128 Hash128::Parse(std::string_view text) {
    Hash128 hash;
    if (text.size() != 32) return {};
    for (std::size_t i = 0; i < 32; ++i) {
        const char c = text[i];
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return {};
        }
        // Digits 0 to 7 fill the first word; each shift makes room for the next digit, so "1f"
        // builds 0x1, then 0x1f.
        hash.words[i / 8] = (hash.words[i / 8] << 4) | std::uint32_t(digit);
    }
    return hash;
}

}  // namespace qm
