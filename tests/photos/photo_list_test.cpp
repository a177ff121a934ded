// photos.json's C++ reader: the fields levelgen and the credits tests use, both shapes of the
// file, and a clear error for each way a list can be malformed.
#include "photos/photo_list.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm {
namespace {

// Passes JSON text to ParsePhotoList and two file paths to ReadPhotoList, then checks the entries
// or the error message. A result tests true when it holds entries and otherwise carries its
// message in error(), so the tests assert which of the two they have before reading it. The last
// two tests work with paths built from QM_BINARY_DIR and QM_SOURCE_DIR, so the build must define
// both.
TEST(PhotoList, ReadsEveryFieldAndDefaultsTheOptionalOnes) {
    const auto parsed = ParsePhotoList(
        R"([{"level": 3, "slug": "a", "photo": "001-a.jpg", "author": "Zoë \"Z\" Ng",
             "license": "CC BY 4.0", "url": "https://example.org/a", "credit": false,
             "crop": [0, 0, 10, 10]},
            {"level": 1, "slug": "b"}])");
    ASSERT_TRUE(parsed) << parsed.error();
    const auto& entries = *parsed;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, 3);
    EXPECT_EQ(entries[0].slug, "a");
    EXPECT_EQ(entries[0].photo, "001-a.jpg");
    EXPECT_EQ(entries[0].author, "Zoë \"Z\" Ng");
    EXPECT_EQ(entries[0].license, "CC BY 4.0");
    EXPECT_EQ(entries[0].url, "https://example.org/a");
    EXPECT_FALSE(entries[0].credit);
    EXPECT_EQ(entries[1].level, 1);
    EXPECT_EQ(entries[1].author, "");
    EXPECT_TRUE(entries[1].credit);  // credited unless it says otherwise
}

TEST(PhotoList, TheListMayStandUnderPhotosOrLevels) {
    // A bare array, as in the test above, is the third accepted shape. Each wrapped list must give
    // the same single entry.
    for (const char* text : {R"({"photos": [{"level": 1, "slug": "a"}]})",
                             R"({"levels": [{"level": 1, "slug": "a"}]})"}) {
        const auto entries = ParsePhotoList(text);
        ASSERT_TRUE(entries) << entries.error();
        ASSERT_EQ(entries->size(), 1u) << text;
        EXPECT_EQ((*entries)[0].slug, "a");
    }
}

TEST(PhotoList, MalformedListsSayWhatIsWrong) {
    struct Case {
        const char* text;
        const char* error;  // the start of the message
    };
    // A level that is a text or a fraction gets the same message as a missing one. 4294967297 is
    // 2^32 + 1, which would wrap to 1 in 32 bits, so the range check must see the full number.
    // Entries count from 0: the bad author is in the second object and is reported as entry 1.
    const Case cases[] = {
        {"not json", "photos.json is not valid JSON: "},
        {R"({"nothing": 1})", "photos.json holds no list of photographs"},
        {"[1]", "photos.json: every photograph needs a \"level\" number and a \"slug\""},
        {R"([{"slug": "a"}])", "photos.json: every photograph needs a \"level\""},
        {R"([{"level": "1", "slug": "a"}])", "photos.json: every photograph needs a \"level\""},
        {R"([{"level": 1.5, "slug": "a"}])", "photos.json: every photograph needs a \"level\""},
        {R"([{"level": 1}])", "photos.json: every photograph needs a \"level\""},
        {R"([{"level": 0, "slug": "a"}])", "photos.json: level 0 is out of range or used twice"},
        {R"([{"level": 4294967297, "slug": "a"}])",
         "photos.json: level 4294967297 is out of range"},
        {R"([{"level": 1, "slug": "a"}, {"level": 1, "slug": "b"}])",
         "photos.json: level 1 is out of range or used twice"},
        {R"([{"level": 1, "slug": "a"}, {"level": 2, "slug": "b", "author": 7}])",
         "photos.json, entry 1: \"author\" is not a text"},
        {R"([{"level": 1, "slug": "a", "credit": "no"}])",
         "photos.json, entry 0: \"credit\" is not true or false"},
    };
    for (const Case& c : cases) {
        const auto entries = ParsePhotoList(c.text);
        ASSERT_FALSE(entries) << "accepted: " << c.text;
        // rfind from position 0 can only match at the very start, so this is a prefix test. The
        // rest of the message, such as the detail after "is not valid JSON: ", may change freely.
        EXPECT_EQ(entries.error().rfind(c.error, 0), 0u)
            << c.text << "\n  said: " << entries.error();
    }
}

TEST(PhotoList, AMissingFileIsAnError) {
    const auto entries =
        ReadPhotoList(std::filesystem::path(QM_BINARY_DIR) / "no-such-photos.json");
    ASSERT_FALSE(entries);
    EXPECT_NE(entries.error().find("no-such-photos.json"), std::string::npos) << entries.error();
}

TEST(PhotoList, TheRepositorysListReads) {
    const auto entries = ReadPhotoList(QM_SOURCE_DIR "/photos/photos.json");
    ASSERT_TRUE(entries) << entries.error();
    // The count is exact: adding or removing a photograph in photos.json means changing it here
    // too.
    EXPECT_EQ(entries->size(), 99u);
    for (const PhotoListEntry& e : *entries)
        EXPECT_FALSE(e.photo.empty()) << e.level;  // the levels target needs every image
}

}  // namespace
}  // namespace qm
