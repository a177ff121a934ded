// Level set-up: the pictures, the differences kept for the mode, their overlays on B and
// invisible copies on A, the scale from photograph pixels to canvas units, and the ways an
// attempt cannot start (no level, no photograph, no bundle).
#include <set>

#include "game/diff.h"
#include "game/game.h"
#include "game/level_bundle.h"
#include "game/timer.h"
#include "platform/ui/image.h"
#include "platform/ui/ratio_fitter.h"
#include "tests/game/game_fixture.h"

namespace qm {
namespace {

using LevelSetUp = GameSceneTest;

// The bundle positions (1-based) of the kept differences, read back from their rectangles.
std::vector<int> KeptPositions(Game& game) {
    // The result follows the order of diffB, not of the bundle, so a caller can use it to check
    // that order. An overlay is matched by the corner of its texture rectangle alone: one at (100,
    // 50) is position 1. An overlay that matches nothing adds no entry, so callers check the size
    // too. The positions are those of level 1 and make sense for that level only.
    std::vector<int> out;
    std::vector<DiffPlace> all = LevelOneDiffs();
    for (const auto& overlay : game.diffB) {
        const qm::Rect& r = overlay->Get<Image>()->sprite->TextureRect();
        for (size_t i = 0; i < all.size(); ++i)
            if (int(r.x) == all[i].x && int(r.y) == all[i].y) out.push_back(int(i) + 1);
    }
    return out;
}

TEST_F(LevelSetUp, StoryModeKeepsFiveAtRandomInBundleOrderNamedDiff0Up) {
    std::set<std::vector<int>> draws;
    // Fixed seeds keep the draws the same from run to run.
    for (uint64_t seed : {1, 2, 3, 4, 5}) {
        Open({.seed = seed});
        Game& game = *Game::Instance;
        ASSERT_TRUE(game.LevelLoaded());
        // Names are numbered after the removal, without gaps. If positions 2, 4, 5, 7 and 10 are
        // kept, Diff0 is position 2 and Diff4 is position 10.
        EXPECT_EQ(Names(game.diffB),
                  (std::vector<std::string>{"Diff0", "Diff1", "Diff2", "Diff3", "Diff4"}));
        EXPECT_EQ(Names(game.diffA),
                  (std::vector<std::string>{"Diff0(Clone)", "Diff1(Clone)", "Diff2(Clone)",
                                            "Diff3(Clone)", "Diff4(Clone)"}));
        std::vector<int> kept = KeptPositions(game);
        ASSERT_EQ(kept.size(), 5u);
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end())) << "bundle order is kept";
        // The records carry the same bundle positions.
        std::vector<int> records;
        for (const GameDiff& d : game.gameDiffs)
            records.push_back(d.Diff);
        // Sprites and records must be removed in pairs; dropping one from only one list would
        // shift these against each other.
        EXPECT_EQ(records, kept);
        EXPECT_EQ(h->Text("DiffText"), "0/5");
        draws.insert(kept);
    }
    // Equal draws fall together in the set. There are 252 ways to keep five of ten, so five equal
    // draws would mean the seed has no effect.
    EXPECT_GT(draws.size(), 1u) << "each attempt draws anew";
}

TEST_F(LevelSetUp, HardModeKeepsAllTenWithTheirRecordsInOrder) {
    Open({.mode = 1});
    Game& game = *Game::Instance;
    EXPECT_EQ(game.diffB.size(), 10u);
    EXPECT_EQ(KeptPositions(game), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_EQ(game.gameDiffs.size(), 10u);
    // Diff counts from 1 while the list index counts from 0.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(game.gameDiffs[i].Diff, i + 1);
    EXPECT_EQ(h->Text("DiffText"), "0/10");
    EXPECT_EQ(h->Text("Level"), "1");
    EXPECT_EQ(h->Text("Star"), "3");
}

TEST_F(LevelSetUp, CopiesOnPictureAAreTransparentAtTheOverlaysPlaces) {
    Open({.mode = 1});
    Game& game = *Game::Instance;
    Node* a = h->Find("A");
    Node* b = h->Find("B");
    for (size_t i = 0; i < game.diffB.size(); ++i) {
        Node* overlay = game.diffB[i].Get();
        Node* copy = game.diffA[i].Get();
        EXPECT_EQ(overlay->Parent(), b);
        EXPECT_EQ(copy->Parent(), a);
        EXPECT_EQ(overlay->Layer(), "UI");
        // The copy needs its own Diff so that a tap on picture A can be judged as a find.
        EXPECT_NE(copy->Get<Diff>(), nullptr);
        // The copy must not be seen, or picture A would show the difference as well. White on the
        // overlay leaves the sprite's colours unchanged.
        EXPECT_EQ(copy->Get<Image>()->color, Color::Clear());
        EXPECT_EQ(overlay->Get<Image>()->color, Color::White());
        // Each is placed relative to its own picture, so equal local values put both on the same
        // spot of the photograph.
        EXPECT_EQ(copy->rect.anchoredPosition, overlay->rect.anchoredPosition);
        EXPECT_EQ(copy->rect.sizeDelta, overlay->rect.sizeDelta);
        // The lookup works in both directions, and partners share an index in diffA and diffB.
        EXPECT_EQ(game.GetMirrorObject(overlay), copy);
        EXPECT_EQ(game.GetMirrorObject(copy), overlay);
    }
}

struct ScaleCase {
    const char* name;
    int width, height;
    bool byWidth;  // landscape measures picture A's width, everything else its height
};

TEST_F(LevelSetUp, ScaleFactorFromPictureAWidthInLandscapeAndHeightOtherwise) {
    // The square screen pins the tie: equal sides count as not landscape, so the height is used.
    const ScaleCase cases[] = {
        {"portrait, elongated", 1080, 2340, false},
        {"portrait, tablet", 1536, 2048, false},
        {"landscape, elongated", 2340, 1080, true},
        {"landscape, tablet", 2048, 1536, true},
        {"square", 1000, 1000, false},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open({.mode = 1, .width = c.width, .height = c.height});
        Game& game = *Game::Instance;
        // Measured from the finished layout, since the size of the picture depends on the screen's
        // shape.
        Vec2 sizeA = h->Find("A")->RectSize();
        // The photograph is 1200 x 800 pixels. A picture A 600 units wide in landscape gives k =
        // 0.5, and the first difference, 40 x 30 at (100, 50), becomes 20 x 15 at (50, 25).
        float k = c.byWidth ? sizeA.x / 1200 : sizeA.y / 800;
        EXPECT_FLOAT_EQ(game.ScaleK(), k);
        Node* first = game.diffB[0].Get();
        EXPECT_FLOAT_EQ(first->rect.sizeDelta.x, 40 * k);
        EXPECT_FLOAT_EQ(first->rect.sizeDelta.y, 30 * k);
        EXPECT_FLOAT_EQ(first->rect.anchoredPosition.x, 100 * k);
        EXPECT_FLOAT_EQ(first->rect.anchoredPosition.y, 50 * k);
        // With anchors and pivot all in the lower-left corner, anchoredPosition is simply the
        // photograph pixel times k, with no offset for the size of either rectangle.
        EXPECT_EQ(first->rect.anchorMin, Vec2(0, 0));
        EXPECT_EQ(first->rect.anchorMax, Vec2(0, 0));
        EXPECT_EQ(first->rect.pivot, Vec2(0, 0));
        EXPECT_EQ(first->rect.localScale, Vec3(1, 1, 0));
    }
}

TEST_F(LevelSetUp, PictureOf1440By960UnitsGivesTheExamplePlacement) {
    // Portrait, picture A 1440 x 960 canvas units, photograph 1200 x 800: k = 960 / 800 = 1.2
    // and the difference at (100, 50, 40, 30) gets size (48, 36) at (120, 60). The picture is
    // sized by hand before the bundle opens, so the set-up measures exactly that.
    Open({.mode = 1, .bundle = false});
    Node* a = h->Find("A");
    // Left on, the fitter would work out the size again and overwrite the one set here.
    a->Get<AspectRatioFitter>()->SetEnabled(false);
    // With both anchors on one point, sizeDelta is the size itself; with stretched anchors it
    // would be added to the parent's size.
    a->rect.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    a->rect.sizeDelta = {1440, 960};
    auto opened = Bundle::FromBytes(TestBundleBytes());
    ASSERT_TRUE(opened);
    // The fixture owns the bundle, and the source below hands out a plain pointer to it. The move
    // therefore comes before the pointer is taken, and the bundle has to live as long as the
    // source is used.
    bundle = std::move(opened.value());
    LevelBundle::SetSource([b = bundle.get()] { return b; });
    // A game opened without a bundle picks one up later: one frame after the source appears, the
    // level is set up.
    h->Step();
    ASSERT_TRUE(Game::Instance->LevelLoaded());
    EXPECT_FLOAT_EQ(Game::Instance->ScaleK(), 1.2f);
    Node* first = h->Find("Diff0");
    EXPECT_FLOAT_EQ(first->rect.sizeDelta.x, 48);
    EXPECT_FLOAT_EQ(first->rect.sizeDelta.y, 36);
    EXPECT_FLOAT_EQ(first->rect.anchoredPosition.x, 120);
    EXPECT_FLOAT_EQ(first->rect.anchoredPosition.y, 60);
}

TEST_F(LevelSetUp, FewerSpritesThanTheModeNeedsAreAllKept) {
    Open({.level = 3, .mode = 1});
    EXPECT_EQ(Game::Instance->diffB.size(), 3u);
    // The total on the label comes from the mode, 10 or 5, and not from the three sprites that
    // exist.
    EXPECT_EQ(h->Text("DiffText"), "0/10");
    Open({.level = 3});
    EXPECT_EQ(Game::Instance->diffB.size(), 3u);
    EXPECT_EQ(h->Text("DiffText"), "0/5");
}

TEST_F(LevelSetUp, MoreThanTenSpritesStillSetTheLevelUp) {
    // Each sprite gets its record, so the random removals stay paired with the sprites.
    Open({.level = 6});
    Game& game = *Game::Instance;
    EXPECT_EQ(game.diffB.size(), 5u);
    EXPECT_EQ(game.gameDiffs.size(), 5u);
    Open({.level = 6, .mode = 1});
    // Mode 1 has an upper limit too: extra sprites are removed until ten are left.
    EXPECT_EQ(Game::Instance->diffB.size(), 10u);
}

TEST_F(LevelSetUp, NoLevelToPlayGoesToTheLevelMap) {
    // 0 by the rule; numbers outside 1-99 have no level record either. The photograph
    // missing from the bundle too.
    for (int level : {0, 100, -3, 4}) {
        SCOPED_TRACE(level);
        Open({.level = level});
        h->Step();
        EXPECT_EQ(ActiveScene(), "Game/Scenes/LevelsMap");
    }
}

TEST_F(LevelSetUp, ALevelWithoutDifferencesShowsThePhotographTwiceAndEveryTapIsWrong) {
    Open({.level = 5});
    Game& game = *Game::Instance;
    // No differences is not a failure to load: the scene stays and both pictures get their sprite.
    EXPECT_TRUE(game.diffB.empty());
    EXPECT_NE(h->Find("A")->Get<Image>()->sprite, nullptr);
    EXPECT_NE(h->Find("B")->Get<Image>()->sprite, nullptr);
    WrongTap();
    EXPECT_EQ(h->Text("Star"), "2");
}

TEST_F(LevelSetUp, WithoutTheBundleTheClockRunsAndEveryTapIsWrong) {
    Open({.bundle = false});
    Game& game = *Game::Instance;
    EXPECT_FALSE(game.LevelLoaded());
    EXPECT_EQ(h->Text("DiffText"), "0/5");
    h->Wait(1);
    // The bound fits a clock counting up from 120, less a tenth of a second for frame rounding.
    EXPECT_GT(game.GetTimer()->timeLeft, 120.9f);
    // There are no overlays to steer clear of, so a plain screen point will do.
    h->Tap(720, 700);
    EXPECT_EQ(h->Text("Star"), "2");
    // The attempt counts in full even without pictures: after the wrong tap, a restart is reported
    // as costing a life.
    EXPECT_TRUE(game.RestartCostLife());
}

}  // namespace
}  // namespace qm
