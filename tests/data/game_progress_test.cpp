// The progress record's defaults and rules.
#include "data/game_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "tests/data/fixture.h"

namespace qm {
namespace {

using ProgressRulesTest = DataTest;

// Marks a level as won by setting the two fields that the rules read, stars and GameWin; the
// counters and the best time stay as they were. A failed ASSERT leaves only this helper, not the
// calling test.
void Win(GameProgress& game, int level, bool hardMode, int stars) {
    LevelProgress* record = game.GetLevelProgress(level, hardMode);
    ASSERT_NE(record, nullptr);
    record->LevelStarsCount = stars;
    record->GameWin = true;
}

TEST_F(ProgressRulesTest, NewRecordHoldsBothModesOfEveryLevelInPairs) {
    const GameProgress game;
    EXPECT_EQ(game.levelsCount, 99);
    EXPECT_EQ(game.life, 2);
    EXPECT_FALSE(game.achFirstLevelCompleted || game.achStoreModeCompleted ||
                 game.achHardModeCompleted || game.achStoreModeCompletedAll ||
                 game.achHardModeCompletedAll || game.achAllCompleted);
    EXPECT_EQ(game.PlayingTime(), TimeSpan{});
    EXPECT_FALSE(game.LoadedTime().has_value());
    // 99 levels in two modes give 198 entries.
    ASSERT_EQ(game.progress->size(), 198u);
    for (int i = 0; i < 198; ++i) {
        const LevelProgress& p = (*game.progress)[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.Id, i);
        // Two neighbours share a level: entries 0 and 1 are level 1, and entries 196 and 197 are
        // level 99.
        EXPECT_EQ(p.LevelId, i / 2 + 1);
        EXPECT_EQ(p.HardMode, i % 2 == 0);  // hard first, then story
        // -1 means not won yet, which keeps a new level apart from one won with 0 stars.
        EXPECT_EQ(p.LevelStarsCount, -1);
        EXPECT_EQ(p.LevelPlayedCount + p.LevelWinCount + p.LevelLoseCount + p.LevelBestTime +
                      p.GameTimeLeft + p.GameStarsCount,
                  0);
        EXPECT_FALSE(p.GameWin);
        EXPECT_TRUE(p.GameDiffs.empty());
    }
}

TEST_F(ProgressRulesTest, ThresholdAndTimeFollowTheLevelGroup) {
    struct Row {
        int level;
        float time;
        int stars;
    };
    // Stars rise by 15 with each group of six levels, as (level - 1) / 6 * 15 in whole numbers:
    // level 29 gives 28 / 6 = 4, so 60. The time changes at levels 30 and 60, which are not group
    // borders, so levels 29 and 30 need the same stars but differ in time.
    const Row rows[] = {{1, 120, 0},   {6, 120, 0},   {7, 120, 15},  {12, 120, 15},
                        {13, 120, 30}, {29, 120, 60}, {30, 90, 60},  {31, 90, 75},
                        {48, 90, 105}, {49, 90, 120}, {59, 90, 135}, {60, 60, 135},
                        {61, 60, 150}, {96, 60, 225}, {97, 60, 240}, {99, 60, 240}};
    const GameProgress game;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        EXPECT_EQ(GameProgress::StartToUnlock(row.level), row.stars);
        for (bool hard : {true, false}) {
            // The position follows from the pair order: level 7 is at 12 in hard mode and at 13 in
            // story mode.
            const LevelProgress& p = (*game.progress)[2 * (row.level - 1) + (hard ? 0 : 1)];
            EXPECT_EQ(p.LevelId, row.level);
            EXPECT_EQ(p.HardMode, hard);
            EXPECT_EQ(p.LevelTime, row.time);
            EXPECT_EQ(p.LevelStarsToUnlock, row.stars);
        }
    }
    // Out-of-range ids never go below zero nor overflow.
    EXPECT_EQ(GameProgress::StartToUnlock(0), 0);
    EXPECT_EQ(GameProgress::StartToUnlock(-20), 0);
    // Subtracting 1 from the smallest int would overflow, so low ids must be caught before the
    // group is worked out.
    EXPECT_EQ(GameProgress::StartToUnlock(INT_MIN), 0);
    // 15 stars for every six levels would pass the int range here, so the result stops at the
    // largest int.
    EXPECT_EQ(GameProgress::StartToUnlock(INT_MAX), INT_MAX);
}

TEST_F(ProgressRulesTest, LookupGoesByLevelAndModeNotPosition) {
    GameProgress game;
    EXPECT_EQ(game.GetLevelProgress(0, true), nullptr);
    EXPECT_EQ(game.GetLevelProgress(100, false), nullptr);
    // In reverse order an index worked out from the level would hit the wrong entry, so only a
    // search by fields can pass.
    std::reverse(game.progress->begin(), game.progress->end());

    LevelProgress* story5 = game.GetLevelProgress(5, false);
    ASSERT_NE(story5, nullptr);
    EXPECT_EQ(story5->LevelId, 5);
    EXPECT_FALSE(story5->HardMode);
    // The returned pointer leads into the record's own array. The hard entry of the same level
    // must stay at 0.
    story5->LevelPlayedCount = 7;  // changed in place
    EXPECT_EQ(game.GetLevelProgress(5, false)->LevelPlayedCount, 7);
    EXPECT_EQ(game.GetLevelProgress(5, true)->LevelPlayedCount, 0);

    // Duplicates: the first in array order wins. Missing: none.
    game.progress->insert(game.progress->begin(),
                          GameProgress::CreateNewLevelProgress(500, 5, false));
    // The lookup is made afresh, as inserting may move the array and leave story5 dangling.
    EXPECT_EQ(game.GetLevelProgress(5, false)->Id, 500);
    std::erase_if(*game.progress, [](const LevelProgress& p) { return p.LevelId == 8; });
    EXPECT_EQ(game.GetLevelProgress(8, true), nullptr);
}

TEST_F(ProgressRulesTest, UnlockCountsStarsOfBothModes) {
    GameProgress game;
    for (bool hard : {true, false}) {
        // The first group needs 0 stars, so a new record opens levels 1 to 6 in both modes.
        for (int level = 1; level <= 6; ++level)
            EXPECT_TRUE(game.IsLevelUnlocked(level, hard));
        EXPECT_FALSE(game.IsLevelUnlocked(7, hard));
        EXPECT_FALSE(game.IsLevelUnlocked(0, hard));
        EXPECT_FALSE(game.IsLevelUnlocked(100, hard));
    }
    // 14 stars: still locked; the 15th, won in hard mode, opens level 7 of both modes.
    for (int level = 1; level <= 4; ++level)
        Win(game, level, false, 3);
    // Four levels with 3 stars and one with 2 make 14, one short of the second group's threshold.
    Win(game, 5, false, 2);
    EXPECT_EQ(game.TotalStars(), 14);
    EXPECT_FALSE(game.IsLevelUnlocked(7, false));
    Win(game, 1, true, 1);
    EXPECT_EQ(game.TotalStars(), 15);
    EXPECT_TRUE(game.IsLevelUnlocked(7, false));
    EXPECT_TRUE(game.IsLevelUnlocked(7, true));
    // Level 12 is the last of the group that 15 stars open; level 13 needs 30.
    EXPECT_TRUE(game.IsLevelUnlocked(12, true));
    EXPECT_FALSE(game.IsLevelUnlocked(13, true));

    // A record read back in another order and with entries missing: lookups still work, and
    // a level without a record stays locked.
    std::reverse(game.progress->begin(), game.progress->end());
    // Only the story entry goes, so the hard entry of level 9 must still be found and unlocked. It
    // held no stars, which leaves the total at 15.
    std::erase_if(*game.progress,
                  [](const LevelProgress& p) { return p.LevelId == 9 && !p.HardMode; });
    EXPECT_TRUE(game.IsLevelUnlocked(9, true));
    EXPECT_FALSE(game.IsLevelUnlocked(9, false));
    EXPECT_EQ(game.TotalStars(), 15);

    // A smaller levelsCount closes the levels beyond it.
    game.levelsCount = 6;
    EXPECT_FALSE(game.IsLevelUnlocked(7, true));
    // The entry is still in the array, but the lookup refuses levels above levelsCount.
    EXPECT_EQ(game.GetLevelProgress(7, true), nullptr);
}

TEST_F(ProgressRulesTest, StarTotalsPerMode) {
    GameProgress game;
    // All 198 entries hold -1 here, so entries not won must be left out and not added as negative
    // numbers.
    EXPECT_EQ(game.TotalStars(), 0);
    Win(game, 10, true, 0);  // won with no star: adds nothing
    EXPECT_EQ(game.TotalStars(), 0);
    for (int level = 1; level <= 99; ++level)
        Win(game, level, false, 3);
    EXPECT_EQ(game.TotalStoryStars(), 297);
    EXPECT_EQ(game.TotalHardStars(), 0);
    Win(game, 99, true, 2);
    EXPECT_EQ(game.TotalHardStars(), 2);
    EXPECT_EQ(game.TotalStars(), 299);

    // Counts read from text can be anything: the total saturates instead of overflowing.
    for (LevelProgress& p : *game.progress)
        p.LevelStarsCount = INT_MAX;
    // Two such counts already pass the int range, so the sum has to be capped as it grows.
    EXPECT_EQ(game.TotalStars(), INT_MAX);
}

TEST_F(ProgressRulesTest, FirstLevelWonMeansExactlyOneWonRecord) {
    GameProgress game;
    EXPECT_FALSE(game.FirstLevelWon());
    Win(game, 3, false, 2);
    EXPECT_TRUE(game.FirstLevelWon());
    // The same level in the other mode is a second record, so the count of won records becomes 2.
    Win(game, 3, true, 1);
    EXPECT_FALSE(game.FirstLevelWon());
    game.GetLevelProgress(3, true)->GameWin = false;
    // The answer comes from the present flags and not from a history: taking one win back makes it
    // true again.
    EXPECT_TRUE(game.FirstLevelWon());
    game.GetLevelProgress(3, false)->GameWin = false;  // a later loss at the only won level
    EXPECT_FALSE(game.FirstLevelWon());
}

TEST_F(ProgressRulesTest, CompletionNeedsEveryLevelOfTheModeWon) {
    GameProgress game;
    EXPECT_FALSE(game.CompleteStory());
    EXPECT_FALSE(game.CompleteHard());
    for (int level = 1; level <= 99; ++level)
        Win(game, level, false, level == 50 ? 0 : 1);
    EXPECT_TRUE(game.CompleteStory());  // a 0-star win counts
    EXPECT_FALSE(game.CompleteHard());
    // One level short of the full mode, to show that 98 wins are not enough.
    for (int level = 1; level <= 98; ++level)
        Win(game, level, true, 3);
    EXPECT_FALSE(game.CompleteHard());
    Win(game, 99, true, 3);
    EXPECT_TRUE(game.CompleteHard());

    // Levels missing from a record read back do not count as won.
    GameProgress partial = game;
    partial.progress->resize(100);  // levels 1-50 only
    EXPECT_FALSE(partial.CompleteStory());
    EXPECT_FALSE(partial.CompleteHard());
    partial.progress->clear();
    EXPECT_FALSE(partial.CompleteStory());
    // Another order, or a duplicate, changes nothing.
    std::reverse(game.progress->begin(), game.progress->end());
    // After the reversal the front entry is level 99 in story mode, so that mode now has 100 won
    // entries for 99 levels. Completion must therefore not depend on the number of entries being
    // exact.
    game.progress->push_back(game.progress->front());
    EXPECT_TRUE(game.CompleteStory());
    EXPECT_TRUE(game.CompleteHard());
}

TEST_F(ProgressRulesTest, LifeRunsDownThenRefills) {
    GameProgress game;
    // Starting from 2, each call takes one life, and a call at 0 refills to 2 instead of going
    // below zero.
    const int expected[] = {1, 0, 2, 1, 0, 2};
    for (int life : expected) {
        game.LifeSubtractOrRefill();
        EXPECT_EQ(game.life, life);
    }
    game.life = -3;  // only reachable from text
    // Any value at or below zero has to refill, or a negative life would keep running down.
    game.LifeSubtractOrRefill();
    EXPECT_EQ(game.life, GameProgress::DefaultLife);
}

TEST_F(ProgressRulesTest, PlayingTimeCountsFromTheMomentOfReading) {
    const GameProgress fresh;
    Clock::Advance(TimeSpan::FromSeconds(500));
    EXPECT_EQ(fresh.TotalPlayingTime(), TimeSpan{});  // never read: nothing counted

    // An empty object is enough for a valid record. Reading it stamps the current clock time, from
    // which the playing time runs.
    const GameProgress read = GameProgress::GameFromString("{}");
    ASSERT_TRUE(read.LoadedTime().has_value());
    EXPECT_EQ(*read.LoadedTime(), Clock::Now());
    Clock::Advance(TimeSpan::FromSeconds(90));
    EXPECT_EQ(read.TotalPlayingTime(), TimeSpan::FromSeconds(90));
}

TEST_F(ProgressRulesTest, CopyIsIndependentMergeShares) {
    GameProgress game;
    GameProgress copy = game;
    copy.GetLevelProgress(1, true)->LevelStarsCount = 3;
    EXPECT_EQ(game.GetLevelProgress(1, true)->LevelStarsCount, -1);

    GameProgress cloud;
    cloud.GetLevelProgress(2, false)->LevelStarsCount = 3;
    cloud.life = 0;
    cloud.achAllCompleted = true;
    game.achFirstLevelCompleted = true;
    game.life = 1;
    // Takes over the cloud's array as a whole, with no comparison per level, while life and the
    // achievement flags stay the local ones.
    game.MergeWith(cloud);
    // Compares the pointers and not the contents. From here on, a level changed through one record
    // shows in the other.
    EXPECT_EQ(game.progress, cloud.progress);  // the same array
    EXPECT_EQ(game.TotalStars(), 3);
    EXPECT_EQ(game.life, 1);
    EXPECT_TRUE(game.achFirstLevelCompleted);
    EXPECT_FALSE(game.achAllCompleted);
    EXPECT_EQ(game.levelsCount, 99);
}

}  // namespace
}  // namespace qm
