/*
 * Converts bytes to Base64 text and back by shifting the input through an unsigned accumulator,
 * where `bits` counts the low bits not yet written out.
 */
#include "platform/base/base64.h"

namespace qm {

std::string Base64(const std::string& bytes) {
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        value = (value << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kDigits[(value >> bits) & 63];
        }
    }
    // Left-over bits are padded with zeros on the right: "A" (65) gives digit 16, then its last
    // two bits 01 become 010000, again 16, so the text is "QQ==".
    if (bits > 0) out += kDigits[(value << (6 - bits)) & 63];
    while (out.size() % 4)
        out += '=';
    return out;
}

std::optional<std::string> FromBase64(const std::string& text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= 'A' && c <= 'Z') digit = c - 'A';
        if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
        if (c >= '0' && c <= '9') digit = c - '0' + 52;
        if (c == '+') digit = 62;
        if (c == '/') digit = 63;
        if (c == '=') break;
        if (digit < 0) return std::nullopt;
        value = (value << 6) | unsigned(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((value >> bits) & 0xFF);
        }
    }
    // Fewer than 8 left-over bits are dropped, so "QQ" reads as "A" even without its padding.
    return out;
}

}  // namespace qm
