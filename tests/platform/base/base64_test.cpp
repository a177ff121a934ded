/*
 * Checks Base64 encoding and decoding against each other and against known pairs, then that text
 * with foreign characters gives no result at all.
 */
#include "platform/base/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

TEST(Base64, TheStandardsVectorsBothWays) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    const Case cases[] = {{"", ""},
                          {"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="},
                          {"fooba", "Zm9vYmE="},
                          {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Base64(c.bytes), c.text);
        EXPECT_EQ(FromBase64(c.text), std::string(c.bytes));
    }
}

TEST(Base64, EveryByteValueComesBackAsItWas) {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    // The lengths 256, 255 and 254 leave 1, 0 and 2 bytes after the last group of three, so every
    // form of padding is covered.
    for (std::size_t length : {bytes.size(), bytes.size() - 1, bytes.size() - 2}) {
        const std::string part = bytes.substr(bytes.size() - length);
        EXPECT_EQ(FromBase64(Base64(part)), part) << length;
    }
}

TEST(Base64, TextOutsideTheAlphabetIsRefused) {
    // The last text uses the two characters of the URL-safe alphabet, which this decoder does not
    // accept.
    for (const char* text : {"Zm9v!", "Zm 9v", "Zm9v\n", "-_-_"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FromBase64(text), std::nullopt);
    }
}

}  // namespace
}  // namespace qm
