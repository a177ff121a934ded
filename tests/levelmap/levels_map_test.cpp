// The level map: what each tile shows for its record, where the tiles lie in both
// orientations, where the map opens scrolled to, the screen-ratio rule of the scroll view, the
// achievements panel, the tile pictures, and the ways out (back, a tile, no bundle).
#include <cmath>

#include "levelmap/canvas_level.h"
#include "levelmap/levels_map.h"
#include "platform/scene/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/scroll_rect.h"
#include "tests/levelmap/scene_fixture.h"

namespace qm {
namespace {

using LevelTiles = SceneTest;
using LevelGrid = SceneTest;
using Achievements = SceneTest;
using TilePictures = SceneTest;

Image* Frame(Harness& h, const std::string& tile) {
    Node* n = h.Find(tile);
    return n ? n->Get<Image>() : nullptr;
}

std::string SpriteName(Image* image) {
    return image && image->sprite ? image->sprite->Name() : "(none)";
}

Vec2 Position(Harness& h, std::string_view path) {
    Node* n = h.Find(path);
    EXPECT_NE(n, nullptr) << path;
    return n ? n->rect.anchoredPosition : Vec2{};
}

// ---- Tile states ----

struct TileCase {
    const char* what;
    int storyStars[3];  // stars of story levels 1 to 3 (-1: no result)
    int level;
    bool locked;
    bool numberShown;
    const char* stars;  // the stars image's sprite, or "" when the image is off
    bool plainLock;
    const char* count;  // the stars-needed count shown, or "" when hidden
};

TEST_F(LevelTiles, ShowTheirRecordAsTheTableSays) {
    const TileCase cases[] = {
        {"unlocked, no result", {-1, -1, -1}, 1, false, true, "", false, ""},
        {"unlocked, zero stars shows the zero picture",
         {0, -1, -1},
         1,
         false,
         true,
         "stars_0",
         false,
         ""},
        {"unlocked, three stars", {3, 2, -1}, 1, false, true, "stars_3", false, ""},
        {"unlocked, two stars", {3, 2, -1}, 2, false, true, "stars_2", false, ""},
        // Level 7 opens at 15 stars.
        {"needs exactly 9 more: the count", {3, 3, 0}, 7, true, false, "", false, "9"},
        {"needs 10 more: the plain lock", {3, 2, 0}, 7, true, false, "", true, ""},
        {"needs many more: the plain lock", {3, 3, 0}, 13, true, false, "", true, ""},
    };
    for (const TileCase& c : cases) {
        SCOPED_TRACE(c.what);
        MakeHarness();
        for (int i = 0; i < 3; ++i)
            Progress().GetLevelProgress(i + 1, false)->LevelStarsCount = c.storyStars[i];
        ASSERT_TRUE(h->LoadScene("Game/Scenes/LevelsMap"));
        const std::string tile = "Level_" + std::to_string(c.level);
        CanvasLevel* level = h->Find(tile)->Get<CanvasLevel>();
        EXPECT_EQ(level->isLocked, c.locked);
        EXPECT_EQ(SpriteName(Frame(*h, tile)), c.locked ? "frame_locked" : "frame");
        EXPECT_EQ(Shown(tile + "/LevelNumberBg"), c.numberShown);
        EXPECT_EQ(h->Text(tile + "/LevelNumberBg/LevelText"), std::to_string(c.level));
        Image* stars = h->Find(tile + "/Stars")->Get<Image>();
        EXPECT_EQ(stars->Enabled() ? SpriteName(stars) : "", c.stars);
        EXPECT_EQ(Shown(tile + "/CanvasLocked"), c.plainLock);
        EXPECT_EQ(Shown(tile + "/CanvasLockedStar"), *c.count != 0);
        EXPECT_EQ(Shown(tile + "/StarsToUnlock"), *c.count != 0);
        if (*c.count) {
            EXPECT_EQ(h->Text(tile + "/StarsToUnlock/Count"), c.count);
        }
    }
}

TEST_F(LevelTiles, TheModeChoosesTheRecordsAndHardModeTintsTheBackground) {
    OpenMap({.mode = 1});
    // A new player: hard level 1 is open (it needs no stars) and shows no result yet.
    EXPECT_FALSE(h->Find("Level_1")->Get<CanvasLevel>()->isLocked);
    EXPECT_EQ(h->Find("CanvasMain/CanvasBg")->Get<Image>()->color, (Color{1, 0, 0, 1}));

    MakeHarness();
    Progress().GetLevelProgress(2, true)->LevelStarsCount = 3;  // hard stars count for both
    ASSERT_TRUE(h->LoadScene("Game/Scenes/LevelsMap"));
    EXPECT_NE(h->Find("CanvasMain/CanvasBg")->Get<Image>()->color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(h->Text("CanvasMain/CanvasMenu/TotalStars"), "3");
    EXPECT_FALSE(h->Find("Level_2/Stars")->Get<Image>()->Enabled()) << "the story record is shown";
}

TEST_F(LevelTiles, AnUnlockedTapStartsItsLevelALockedTapDoesNothing) {
    OpenMap();
    // Level 7 is locked for a new player: no sound, no preference, the map stays.
    ASSERT_TRUE(h->TapNode("Level_7"));
    EXPECT_TRUE(h->SoundsPlayed().empty());
    EXPECT_FALSE(h->Prefs().HasKey("StartLevelId"));
    EXPECT_FALSE(h->Prefs().HasKey("StartLevelTime"));
    EXPECT_EQ(ActiveScene(), "Game/Scenes/LevelsMap");

    ASSERT_TRUE(h->TapNode("Level_2"));
    h->Step();
    EXPECT_EQ(h->SoundsPlayed(), std::vector<std::string>{"Sounds/click"});
    EXPECT_EQ(h->Prefs().GetInt("StartLevelId"), 2);
    EXPECT_EQ(h->Prefs().GetFloat("StartLevelTime"),
              Progress().GetLevelProgress(2, false)->LevelTime);
    EXPECT_EQ(ActiveScene(), "Game/Scenes/Game");
}

// ---- Grid positions ----

struct GridCase {
    const char* what;
    int width, height;
    Vec2 level2, level3, level4, level99;
    bool horizontal;
};

TEST_F(LevelGrid, LinesOfThreeInBothOrientationsFromTileOne) {
    // Tile 1 stays where the scene puts it, (290, -290); the others are 430 apart.
    const GridCase cases[] = {
        {"portrait: rows",
         1080,
         2340,
         {720, -290},
         {1150, -290},
         {290, -720},
         {1150, -14050},
         false},
        {"square counts as portrait",
         1000,
         1000,
         {720, -290},
         {1150, -290},
         {290, -720},
         {1150, -14050},
         false},
        {"landscape: columns",
         2340,
         1080,
         {290, -720},
         {290, -1150},
         {720, -290},
         {14050, -1150},
         true},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenMap({.width = c.width, .height = c.height});
        EXPECT_EQ(LevelsMap::Instance->Levels().size(), 99u);
        EXPECT_EQ(h->Find("Level_100"), nullptr);
        EXPECT_EQ(Position(*h, "Level_1"), (Vec2{290, -290}));
        EXPECT_EQ(Position(*h, "Level_2"), c.level2);
        EXPECT_EQ(Position(*h, "Level_3"), c.level3);
        EXPECT_EQ(Position(*h, "Level_4"), c.level4);
        EXPECT_EQ(Position(*h, "Level_99"), c.level99);
        ScrollRect* scroll = h->Find("CanvasMain/ScrollView")->Get<ScrollRect>();
        EXPECT_EQ(scroll->horizontal, c.horizontal);
        EXPECT_EQ(scroll->vertical, !c.horizontal);
        // 33 lines: 33 x 380 + 32 x 50 - 1440 - 480 units long, the screen's pixels across.
        Vec2 size = h->Find("Content")->rect.sizeDelta;
        EXPECT_EQ(size,
                  (c.horizontal ? Vec2{12220, float(c.height)} : Vec2{float(c.width), 12220}));
        EXPECT_EQ(h->Find("CanvasMain")->Get<CanvasScaler>()->referenceResolution,
                  (c.horizontal ? Vec2{2960, 1440} : Vec2{1440, 2960}));
    }
}

TEST_F(LevelGrid, MenuAndBadgesArePlacedForTheOrientationAndRotationReturnsToTheStart) {
    OpenMap({.startLevel = 30});
    EXPECT_EQ(h->Find("CanvasMain/ScrollView")->rect.anchorMin, (Vec2{0, 0.135f}));
    EXPECT_EQ(h->Find("CanvasMain/CanvasMenu/ButtonBack")->rect.anchorMin, (Vec2{0.8f, 0}));
    EXPECT_EQ(Position(*h, "Achievement/HardModeAll"), (Vec2{-532, 400}));
    EXPECT_GT(h->Find("Content")->rect.anchoredPosition.y, 0) << "scrolled down to level 30";

    h->SetScreen(2340, 1080);
    h->Step();
    EXPECT_EQ(h->Find("Content")->rect.anchoredPosition, (Vec2{0, 0}));
    EXPECT_EQ(Position(*h, "Level_4"), (Vec2{720, -290}));
    EXPECT_EQ(h->Find("CanvasMain/ScrollView")->rect.anchorMax, (Vec2{0.865f, 1}));
    EXPECT_EQ(h->Find("CanvasMain/CanvasMenu")->rect.anchorMin, (Vec2{0.865f, 0.05f}));
    EXPECT_EQ(h->Find("CanvasMain/CanvasMenu/ButtonAchievement")->rect.anchorMin, (Vec2{0, 0.6f}));
    EXPECT_EQ(Position(*h, "Achievement/StoryMode"), (Vec2{500, -100}));
    EXPECT_EQ(Position(*h, "Achievement/HardModeAll"), (Vec2{-532, 100}));
    EXPECT_EQ(Position(*h, "Achievement/All"), (Vec2{0, 125})) << "All is never moved";

    // A change of one pixel is not a rotation.
    h->Find("Content")->rect.anchoredPosition = {-400, 0};
    h->SetScreen(2341, 1080);
    h->Step();
    EXPECT_EQ(h->Find("Content")->rect.anchoredPosition.x, -400);
}

TEST_F(LevelGrid, OpensScrolledToTheLevelStartedLast) {
    struct Case {
        int id;
        float offset;
    };
    // Line 4 needs no scroll; each line after it 435 units.
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{12, 0}, Case{13, 435}, Case{99, 12615}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(LevelsMap::ScrollOffset(c.id, 3), c.offset);
    }
    OpenMap({.startLevel = 13});
    EXPECT_EQ(h->Find("Content")->rect.anchoredPosition, (Vec2{0, 435}));
    OpenMap({.width = 2340, .height = 1080, .startLevel = 13});
    EXPECT_EQ(h->Find("Content")->rect.anchoredPosition, (Vec2{-435, 0}));
    OpenMap();
    EXPECT_EQ(h->Find("Content")->rect.anchoredPosition, (Vec2{0, 0})) << "no level started yet";

    // 99 lies beyond the end of the content: the scroll view keeps the end in view, and
    // with it the last tile.
    OpenMap({.startLevel = 99});
    h->Step(2);
    qm::Rect last = h->Find("Level_99")->WorldRect();
    EXPECT_GE(last.y, 0);
    EXPECT_LE(last.y + last.height, float(h->ScreenHeight()));
}

TEST_F(LevelGrid, TheMouseWheelScrollsTheMapAndStopsAtBothEnds) {
    // Every level open, so that the tiles scrolled into view show their pictures.
    MakeHarness();
    WinAll(false, 3);
    ASSERT_TRUE(h->LoadScene("Game/Scenes/LevelsMap"));
    auto content = [&] { return h->Find("Content")->rect.anchoredPosition; };
    const float notch = h->Find("CanvasMain/ScrollView")->Get<ScrollRect>()->scrollSensitivity;
    ASSERT_EQ(notch, LevelsMap::kTileStep / 2) << "half a line a notch";

    // Portrait: towards the player the grid rises, showing the lines below.
    h->Wheel(540, 1400, -2);
    EXPECT_EQ(content(), (Vec2{0, 2 * notch}));
    h->Wheel(540, 1400, -60);  // 57 notches reach the end
    h->Step(30);               // the pictures of the lines now in view come a few a frame
    qm::Rect last = h->Find("Level_99")->WorldRect();
    EXPECT_GE(last.y, 0) << "the end stops the wheel with the last line in view";
    EXPECT_EQ(SpriteName(h->Find("Level_99/Image")->Get<Image>()), "level99");
    const Vec2 end = content();
    h->Wheel(540, 1400, -3);
    EXPECT_EQ(content(), end);
    h->Wheel(540, 1400, 60);
    EXPECT_NEAR(content().y, 0, 0.01) << "back at the first line";

    // Over the menu bar the wheel moves nothing.
    const Vec2 top = content();
    Vec2 bar = h->Find("CanvasMain/CanvasMenu")->WorldRect().Center();
    h->Wheel(bar.x, bar.y, -3);
    EXPECT_EQ(content(), top);

    // Landscape: the columns run to the right, and the wheel towards the player goes there.
    OpenMap({.width = 2340, .height = 1080});
    h->Wheel(900, 540, -1);
    EXPECT_EQ(content(), (Vec2{-notch, 0}));
    h->Wheel(900, 540, 1);
    EXPECT_EQ(content(), (Vec2{0, 0}));
}

TEST_F(LevelGrid, TallScreensGiveTheScrollViewItsEdge) {
    struct Case {
        int width, height;
        Vec2 offsetMin, offsetMax;
    };
    const Case cases[] = {
        {1080, 2400, {-50, 0}, {0, 0}},  // 2.22
        {1080, 2340, {0, 0}, {0, 0}},    // 2.1667
        {1080, 2376, {-50, 0}, {0, 0}},  // exactly 2.2 in single precision is above 2.2
        {2400, 1080, {0, 0}, {0, 50}},  {2340, 1080, {0, 0}, {0, 0}}, {2376, 1080, {0, 0}, {0, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        OpenMap({.width = c.width, .height = c.height});
        const RectTransform& r = h->Find("CanvasMain/ScrollView")->rect;
        EXPECT_EQ(r.OffsetMin(), c.offsetMin);
        EXPECT_EQ(r.OffsetMax(), c.offsetMax);
    }
    EXPECT_TRUE(LevelsMap::RatioAbove22(2376, 1080));
    EXPECT_FALSE(2376.0 / 1080.0 > 2.2) << "in double precision it would not be";
}

// ---- Ways out ----

TEST_F(LevelGrid, BackKeyAndBackButtonLeadToTheMainMenuWithAClick) {
    for (bool key : {true, false}) {
        SCOPED_TRACE(key ? "back key" : "back button");
        OpenMap();
        if (key)
            h->Key(HarnessKey::Escape);
        else
            ASSERT_TRUE(h->TapNode("CanvasMain/CanvasMenu/ButtonBack"));
        h->Step();
        EXPECT_EQ(h->SoundsPlayed(), std::vector<std::string>{"Sounds/click"});
        EXPECT_EQ(ActiveScene(), "Game/Scenes/MainMenu");
    }
}

TEST_F(LevelGrid, WithoutTheBundleItGoesBackToTheMainMenu) {
    OpenMap({.bundle = false});
    EXPECT_TRUE(h->Log().Contains("Bundle is null"));
    EXPECT_TRUE(LevelsMap::Instance->Levels().empty());
    EXPECT_EQ(h->Find("Level_2"), nullptr);
    h->Step();
    EXPECT_EQ(ActiveScene(), "Game/Scenes/MainMenu");
}

// ---- Achievements panel ----

TEST_F(Achievements, BadgesShowWhatTheRecordEarned) {
    struct Case {
        const char* what;
        int story, hard;  // stars in every level of each mode (-1: no result)
        std::vector<std::string> earned;
    };
    const std::vector<Case> cases = {
        {"a new player", -1, -1, {}},
        {"every story level won below three stars", 2, -1, {"StoryMode"}},
        {"three stars everywhere",
         3,
         3,
         {"StoryMode", "HardMode", "StoryModeAll", "HardModeAll", "All"}},
        {"three stars in story only", 3, -1, {"StoryMode", "StoryModeAll"}},
    };
    const char* badges[] = {"StoryMode", "HardMode", "StoryModeAll", "HardModeAll", "All"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeHarness();
        if (c.story >= 0) WinAll(false, c.story);
        if (c.hard >= 0) WinAll(true, c.hard);
        ASSERT_TRUE(h->LoadScene("Game/Scenes/LevelsMap"));
        for (int open = 0; open < 2; ++open) {
            ASSERT_TRUE(h->TapNode("CanvasMain/CanvasMenu/ButtonAchievement"));
            EXPECT_TRUE(Shown("Achievement"));
            for (const char* b : badges) {
                bool earned = std::find(c.earned.begin(), c.earned.end(), b) != c.earned.end();
                EXPECT_EQ(SpriteName(h->Find(std::string("Achievement/") + b)->Get<Image>()),
                          earned ? b : "badge")
                    << b;
            }
            ASSERT_TRUE(h->TapNode("Achievement/ButtonClose"));
            EXPECT_FALSE(Shown("Achievement"));
        }
        EXPECT_EQ(h->SoundsPlayed().size(), 4u) << "a click to open and to close, twice";
    }
}

// ---- Tile pictures ----

TEST_F(TilePictures, OnlyUnlockedTilesNearTheViewDecodeTheirPreview) {
    MakeHarness();
    WinAll(false, 3);  // every level open
    ASSERT_TRUE(h->LoadScene("Game/Scenes/LevelsMap"));
    LevelsMap& map = *LevelsMap::Instance;
    auto picture = [&](int level) {
        return h->Find("Level_" + std::to_string(level) + "/Image")->Get<Image>();
    };
    // On the first frame: the visible lines and one more, nothing further down.
    EXPECT_TRUE(picture(1)->Enabled() && picture(1)->sprite);
    EXPECT_TRUE(picture(12)->Enabled() && picture(12)->sprite);
    EXPECT_FALSE(picture(5)->Enabled()) << "level 5 has no photograph";
    EXPECT_FALSE(picture(60)->Enabled());
    const int first = map.PicturesDecoded();
    EXPECT_LE(first, 8 * 3);

    // Scrolled to the end: the pictures there are decoded over a few frames, those at the top
    // are let go, and the tiles never hold all 99.
    h->Find("Content")->rect.anchoredPosition = {0, 12220};
    h->Step(20);
    EXPECT_TRUE(picture(99)->Enabled() && picture(99)->sprite);
    EXPECT_FALSE(picture(12)->Enabled());
    EXPECT_LE(map.PicturesHeld(), 12 * 3);
    EXPECT_TRUE(picture(1)->sprite) << "tile 1 keeps its picture";
}

TEST_F(TilePictures, LockedTilesNeverShowTheirPhotograph) {
    OpenMap();  // a new player: levels 1-6 open
    h->Step(5);
    for (int level : {7, 8, 12}) {
        Image* image = h->Find("Level_" + std::to_string(level) + "/Image")->Get<Image>();
        EXPECT_FALSE(image->Enabled()) << level;
        EXPECT_EQ(image->sprite, nullptr) << level;
    }
    EXPECT_TRUE(h->Find("Level_6/Image")->Get<Image>()->sprite);
}

}  // namespace
}  // namespace qm
