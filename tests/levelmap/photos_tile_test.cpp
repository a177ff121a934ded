/*
 * Checks the text that PhotosTile builds from a list of made levels and a mode, using a table of
 * cases and no scene.
 */
#include "levelmap/photos_tile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

PhotoLevels::MadeLevel Made(int storyStars, int hardStars) {
    PhotoLevels::MadeLevel level;
    level.story.LevelStarsCount = storyStars;
    level.hard.LevelStarsCount = hardStars;
    return level;
}

TEST(PhotosTile, TheLineUnderTheCaptionCountsTheLevelsAndTheirStarsInTheMapsMode) {
    struct Case {
        std::vector<PhotoLevels::MadeLevel> made;
        bool hard;
        std::string text;
    };
    // The last two rows share one list: story counts 3 + 2 = 5 and hard 2 + 1 = 3, so a -1 adds
    // nothing and is not subtracted. One level or star takes the singular.
    const std::vector<Case> cases = {
        {{}, false, "Make a level"},
        {{Made(-1, -1)}, false, "1 level"},  // never won: no stars to count
        {{Made(0, 3)}, false, "1 level"},
        {{Made(0, 3)}, true, "1 level, 3 stars"},
        {{Made(1, -1)}, false, "1 level, 1 star"},
        {{Made(3, -1), Made(-1, 2), Made(2, 1)}, false, "3 levels, 5 stars"},
        {{Made(3, -1), Made(-1, 2), Made(2, 1)}, true, "3 levels, 3 stars"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhotosTile::CountText(c.made, c.hard), c.text) << c.text;
}

}  // namespace
}  // namespace qm
