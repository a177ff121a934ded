/*
 * Checks the table of photograph credits that LevelLicense::Create returns, first on its own and
 * then against the photograph list in the source tree. The set kUncredited divides the rows:
 * levels in it must have the empty row, the others a full credit. The last test holds that same
 * set against the credit flag in the list, so the set, the table and the list have to change
 * together.
 */
#include "data/level_license.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "photos/photo_list.h"
#include "platform/base/uri.h"

namespace qm {
namespace {

// Levels whose photograph carries no credit: their row is the empty "wallpaper" row.
const std::set<int> kUncredited = {1, 4, 9, 10, 47};

bool IsWebAddress(const std::string& url) {
    // The host is checked as well as the scheme, so an address that names no site is refused.
    return Uri::IsWellFormedAbsolute(url) &&
           (url.starts_with("https://") || url.starts_with("http://")) && !Uri::Host(url).empty();
}

TEST(LevelLicense, HasOneRowPerLevelInOrder) {
    const std::vector<LevelLicense> rows = LevelLicense::Create();
    // The position fixes the level: index 0 is level 1 and index 98 is level 99.
    ASSERT_EQ(rows.size(), 99u);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].levelId, static_cast<int>(i) + 1);
}

TEST(LevelLicense, UncreditedLevelsHaveTheEmptyWallpaperRow) {
    for (const LevelLicense& row : LevelLicense::Create()) {
        if (!kUncredited.contains(row.levelId)) continue;
        EXPECT_EQ(row.author, "") << row.levelId;
        EXPECT_EQ(row.license, "wallpaper") << row.levelId;
        EXPECT_EQ(row.url, "") << row.levelId;
    }
}

TEST(LevelLicense, CreditedLevelsNameAuthorLicenceAndWebAddress) {
    for (const LevelLicense& row : LevelLicense::Create()) {
        if (kUncredited.contains(row.levelId)) continue;
        EXPECT_FALSE(row.author.empty()) << row.levelId;
        EXPECT_FALSE(row.license.empty()) << row.levelId;
        // A credited row must not carry the licence word reserved for uncredited ones.
        EXPECT_NE(row.license, "wallpaper") << row.levelId;
        EXPECT_TRUE(IsWebAddress(row.url)) << row.levelId << ": " << row.url;
    }
}

TEST(LevelLicense, EachCallBuildsANewList) {
    // Changes one list and then asks for another; a shared table would show the changed author in
    // the second.
    std::vector<LevelLicense> first = LevelLicense::Create();
    first[1].author = "changed";
    EXPECT_NE(LevelLicense::Create()[1].author, "changed");
}

// The table is generated from the photograph list; it must say exactly what the list says,
// byte for byte (names with quotes and non-ASCII letters included).
TEST(LevelLicense, AgreesWithThePhotographList) {
    const auto photos = ReadPhotoList(QM_SOURCE_DIR "/photos/photos.json");
    ASSERT_TRUE(photos) << photos.error();
    // Keyed by level, so a repeated level would overwrite its earlier entry and leave fewer than
    // 99 keys.
    std::map<int, PhotoListEntry> byLevel;
    for (const PhotoListEntry& photo : *photos)
        byLevel[photo.level] = photo;

    for (const LevelLicense& row : LevelLicense::Create()) {
        ASSERT_TRUE(byLevel.contains(row.levelId)) << row.levelId;
        const PhotoListEntry& photo = byLevel[row.levelId];
        EXPECT_EQ(photo.credit, !kUncredited.contains(row.levelId)) << row.levelId;
        // Uncredited rows hold fixed text, which need not match the list, so only the flag is
        // compared for them.
        if (!photo.credit) continue;
        EXPECT_EQ(row.author, photo.author) << row.levelId;
        EXPECT_EQ(row.license, photo.license) << row.levelId;
        EXPECT_EQ(row.url, photo.url) << row.levelId;
    }
    EXPECT_EQ(byLevel.size(), 99u);
}

}  // namespace
}  // namespace qm
