// Ordering the levels by difficulty: reserved numbers for uncredited photographs, and a
// rewrite of photos.json that touches nothing but the level numbers.
#include <gtest/gtest.h>

#include "tools/levelgen/order.h"

namespace qm {
namespace {

TEST(OrderByDifficulty, EasierFirstWithUncreditedOnTheirReservedLevels) {
    // 50 photographs; difficulty falls as the index rises, so the order reverses.
    std::vector<PhotoEntry> entries;
    for (int i = 0; i < 50; ++i) {
        PhotoEntry e;
        e.level = i + 1;
        e.slug = "p" + std::to_string(i);
        e.difficulty = 1.0 - i / 100.0;
        e.credited = !(i == 0 || i == 3 || i == 20 || i == 30 || i == 49);
        entries.push_back(e);
    }
    const std::vector<int> levels = OrderByDifficulty(entries);
    // Uncredited: 49 is the easiest, then 30, 20, 3, 0.
    EXPECT_EQ(levels[49], 1);
    EXPECT_EQ(levels[30], 4);
    EXPECT_EQ(levels[20], 9);
    EXPECT_EQ(levels[3], 10);
    EXPECT_EQ(levels[0], 47);
    // Credited ones fill 2, 3, 5, ... easiest first.
    EXPECT_EQ(levels[48], 2);
    EXPECT_EQ(levels[47], 3);
    EXPECT_EQ(levels[46], 5);
    std::vector<int> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(sorted[i], i + 1);
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        if (entries[i].credited && entries[i + 1].credited) {
            EXPECT_GT(levels[i], levels[i + 1]);
        }
    }
}

TEST(RewriteLevels, ChangesOnlyTheLevelNumbers) {
    const std::string text =
        "[\n  {\"level\": 1, \"slug\": \"a\", \"credit\": false, \"note\": \"level 3\"},\n"
        "  {\"level\":2,\"slug\":\"b\"},\n  {\"level\" : 3, \"slug\": \"c\"}\n]\n";
    EXPECT_EQ(RewriteLevels(text, {3, 1, 2}),
              "[\n  {\"level\": 3, \"slug\": \"a\", \"credit\": false, \"note\": \"level 3\"},\n"
              "  {\"level\":1,\"slug\":\"b\"},\n  {\"level\" : 2, \"slug\": \"c\"}\n]\n");
    const auto entries = ParsePhotos(text);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[0].credited);
    EXPECT_TRUE(entries[1].credited);
}

TEST(ParsePhotos, RejectsMalformedLists) {
    const char* bad[] = {
        "not json",
        "{\"nothing\": 1}",
        "[{\"slug\": \"a\"}]",
        "[{\"level\": \"1\", \"slug\": \"a\"}]",
        "[{\"level\": 1, \"slug\": \"a\"}, {\"level\": 1, \"slug\": \"b\"}]",
        "[{\"level\": 0, \"slug\": \"a\"}]",
    };
    for (const char* text : bad)
        EXPECT_THROW(ParsePhotos(text), std::runtime_error) << text;
}

}  // namespace
}  // namespace qm
