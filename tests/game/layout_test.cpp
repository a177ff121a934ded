// Screen adaptation: how the pictures fit their halves by the aspect ratio, the halves and the
// divider for the orientation, a rotation, and the panels' cards with their one-pixel rule.
#include "game/game.h"
#include "layout/screen_game.h"
#include "layout/screen_modal.h"
#include "platform/scene/canvas.h"
#include "platform/ui/ratio_fitter.h"
#include "tests/game/game_fixture.h"

namespace qm {
namespace {

using Layout = GameSceneTest;

TEST_F(Layout, ElongatedScreensCoverTheHalvesAndOthersFitInThem) {
    struct Case {
        int width, height;
        bool elongated;
    } cases[] = {
        {1920, 1080, true},   // r 1.778
        {2340, 1080, true},   // 2.167
        {2400, 1080, true},   // 2.222
        {1080, 2340, true},   // portrait, the same ratio
        {2560, 1080, false},  // 2.370
        {2048, 1536, false},  // 1.333
        {1280, 800, false},   // 1.6
        {1700, 1000, true},   // 1.70000005 in single precision: above 1.7
        {2230, 1000, false},  // 2.23000002: not below 2.23
        {1000, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(ScreenGame::AspectRatio(c.width, c.height), c.elongated);
    }
}

// Covering needs two things, and each of the last two rows breaks one. The phone's half is about
// 1400 x 1320, a ratio of 1.06: a 1.05 photograph widened to 1400 is 1333 high and hides 1%, while
// a 1.5 one raised to 1320 is 1980 wide and hides 29%. The tablet's half would suit its
// photograph, but 2048 / 1536 is 1.33, outside the elongated band.
TEST_F(Layout, CoveringIsChosenOnlyWhereItHidesLittleOfThePicture) {
    struct Case {
        const char* name;
        int width, height;
        float photoAspect;
        AspectRatioFitter::AspectMode mode;
    } cases[] = {
        {"tall phone, a photograph shaped like its half", 1080, 2340, 1.05f,
         AspectRatioFitter::AspectMode::EnvelopeParent},
        // 3:2 in the near-square half would lose a third of the picture: it fits.
        {"tall phone, a 3:2 photograph", 1080, 2340, 1.5f,
         AspectRatioFitter::AspectMode::FitInParent},
        {"tablet, a photograph shaped like its half", 1536, 2048, 1.05f,
         AspectRatioFitter::AspectMode::FitInParent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no bundle there is no photograph to supply the ratio, so the test can write its own
        // into both fitters.
        Open({.width = c.width, .height = c.height, .bundle = false});
        // The halves between the bars: about 1400 x 1320 canvas units on the phone.
        for (const char* picture : {"A", "B"})
            h->Find(picture)->Get<AspectRatioFitter>()->aspectRatio = c.photoAspect;
        // The ratios changed after the scene loaded, so the choice has to be made again before the
        // modes are read.
        ScreenGame::Instance->CheckAspectRatio();
        EXPECT_EQ(h->Find("A")->Get<AspectRatioFitter>()->aspectMode, c.mode);
        EXPECT_EQ(h->Find("B")->Get<AspectRatioFitter>()->aspectMode, c.mode);
    }
}

// Anchors and pivots are fractions of the parent, from the lower-left corner. The cases fill these
// fields by position, so a reordered field silently changes what each row expects.
struct HalvesCase {
    const char* name;
    int width, height;
    Vec2 reference;
    Vec2 aMin, aMax, aPivot, bMin, bMax, bPivot, splitMin, splitMax, splitSize;
};

// Landscape puts A on the left and B on the right; portrait puts A above B. The square row repeats
// the portrait numbers, so landscape needs a width strictly greater than the height.
TEST_F(Layout, TheHalvesFollowTheOrientationAndASquareIsPortrait) {
    const HalvesCase cases[] = {
        {"landscape",
         1920,
         1080,
         {2960, 1440},
         {0, 0},
         {0.5f, 1},
         {0, 0.5f},
         {0.5f, 0},
         {1, 1},
         {1, 0.5f},
         {0.5f, 0},
         {0.5f, 1},
         {12, 0}},
        {"portrait",
         1080,
         1920,
         {1440, 2960},
         {0, 0.5f},
         {1, 1},
         {0.5f, 1},
         {0, 0},
         {1, 0.5f},
         {0.5f, 0},
         {0, 0.5f},
         {1, 0.5f},
         {0, 12}},
        {"square",
         1200,
         1200,
         {1440, 2960},
         {0, 0.5f},
         {1, 1},
         {0.5f, 1},
         {0, 0},
         {1, 0.5f},
         {0.5f, 0},
         {0, 0.5f},
         {1, 0.5f},
         {0, 12}},
    };
    for (const HalvesCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open({.width = c.width, .height = c.height, .bundle = false});
        EXPECT_EQ(h->Find("CanvasMain")->Get<CanvasScaler>()->referenceResolution, c.reference);
        const RectTransform& a = h->Find("CanvasA")->rect;
        const RectTransform& b = h->Find("CanvasB")->rect;
        const RectTransform& split = h->Find("ImageSplit")->rect;
        EXPECT_EQ(a.anchorMin, c.aMin);
        EXPECT_EQ(a.anchorMax, c.aMax);
        EXPECT_EQ(a.pivot, c.aPivot);
        EXPECT_EQ(b.anchorMin, c.bMin);
        EXPECT_EQ(b.anchorMax, c.bMax);
        EXPECT_EQ(b.pivot, c.bPivot);
        // The divider's anchors meet on one axis and span the parent on the other. Its size is
        // therefore 12 units across, and the 0 means no extra length beyond the full span.
        EXPECT_EQ(split.anchorMin, c.splitMin);
        EXPECT_EQ(split.anchorMax, c.splitMax);
        EXPECT_EQ(split.sizeDelta, c.splitSize);
    }
}

// The overlays are compared exactly, without a tolerance, so even a recalculation that differs by
// rounding would fail here.
TEST_F(Layout, ARotationLaysTheHalvesOutAgainAndLeavesTheOverlaysWhereTheyWere) {
    Open({.mode = 1, .width = 1080, .height = 1920});
    Node* first = h->Find("Diff0");
    Vec2 size = first->rect.sizeDelta, place = first->rect.anchoredPosition;
    float k = Game::Instance->ScaleK();
    h->SetScreen(1920, 1080);
    h->Step();
    // Proves that the rotation was handled; without this check the unchanged overlays below could
    // simply mean that nothing ran.
    EXPECT_EQ(h->Find("CanvasA")->rect.anchorMax, Vec2(0.5f, 1));
    EXPECT_EQ(first->rect.sizeDelta, size);
    EXPECT_EQ(first->rect.anchoredPosition, place);
    EXPECT_EQ(Game::Instance->ScaleK(), k);
}

TEST_F(Layout, PanelCardsAreLaidOutForTheOrientationOnChangesOfMoreThanOnePixel) {
    Open({.width = 1080, .height = 1920, .bundle = false});
    ASSERT_EQ(ScreenModal::Instance->Modals().size(), 3u);  // no profile panel in this scene
    // The reference is held through all the screen changes below, which resize the same scene and
    // do not load another.
    RectTransform& card = h->Find("Modals/CanvasWin/CanvasBg")->rect;
    EXPECT_EQ(card.anchorMin, Vec2(0, 0.2568f));
    EXPECT_EQ(card.anchorMax, Vec2(1, 0.7438f));
    // A mark the layout would overwrite: one pixel each way leaves it, two pixels do not.
    card.anchorMin = {0.5f, 0.5f};
    h->SetScreen(1081, 1921);
    h->Step();
    EXPECT_EQ(card.anchorMin, Vec2(0.5f, 0.5f));
    // The comparison is with the size last laid out, 1080 x 1920, so the width differs by two and
    // the card is laid out again. Had the ignored 1081 x 1921 been remembered, both sides would
    // differ by one and the mark would stay.
    h->SetScreen(1082, 1920);
    h->Step();
    EXPECT_EQ(card.anchorMin, Vec2(0, 0.2568f));
    h->SetScreen(1920, 1080);
    h->Step();
    // Landscape swaps the axes: the card spans the full height and the middle 48.7% of the width.
    EXPECT_EQ(card.anchorMin, Vec2(0.2568f, 0));
    EXPECT_EQ(card.anchorMax, Vec2(0.7438f, 1));
    // A square screen is portrait.
    h->SetScreen(1500, 1500);
    h->Step();
    EXPECT_EQ(card.anchorMin, Vec2(0, 0.2568f));
}

}  // namespace
}  // namespace qm
