// Tap judging: swipes, the bars, the strict borders of a difference, overlaps, a difference
// found twice, wrong taps and their marks, and the half a wrong tap marks.
#include "game/diff.h"
#include "game/game.h"
#include "platform/ui/image.h"
#include "tests/game/game_fixture.h"

namespace qm {
namespace {

class TapJudging : public GameSceneTest {
protected:
    // A portrait tablet (3:2): the pictures fit their halves whole, at a canvas scale below 1.
    static constexpr Start kTablet{.mode = 1, .width = 1200, .height = 1800};
    int Found() { return Game::Instance->FoundDiff(); }
    int Stars() { return Game::Instance->EarnedStars(); }
    int Count(const std::string& clip) {
        int n = 0;
        for (const auto& played : h->SoundsPlayed())
            n += played == clip;
        return n;
    }
};

struct SwipeCase {
    const char* name;
    float dx, dy;  // release minus press, pixels
    bool judged;
};

TEST_F(TapJudging, PressAndReleaseMoreThan100PixelsApartOnAnAxisIsASwipe) {
    const SwipeCase cases[] = {
        {"100 on both axes", 100, 100, true},
        {"-100 on both axes", -100, -100, true},
        {"101 across", 101, 0, false},
        {"101 down", 0, -101, false},
    };
    for (const SwipeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(kTablet);
        // Pressed inside a difference: the press decides the find, the release only the swipe.
        Vec2 p = Centre("Diff0");
        h->Tap(p.x, p.y, p.x + c.dx, p.y + c.dy);
        EXPECT_EQ(Found(), c.judged ? 1 : 0);
        EXPECT_EQ(Stars(), 3);
    }
}

TEST_F(TapJudging, ATapOnABarIsIgnoredEvenOverADifference) {
    Open(kTablet);
    // Both bars: near the top edge and the bottom edge of the screen.
    h->Tap(300, 1790);
    h->Tap(300, 10);
    EXPECT_EQ(Stars(), 3);
    // The top bar made tall enough to cover picture A: a tap on a copy there is ignored.
    h->Find("CanvasGuiTop")->rect.sizeDelta.y = 1800;
    TapCentre("Diff0(Clone)");
    EXPECT_EQ(Found(), 0);
    EXPECT_EQ(Stars(), 3);
}

TEST_F(TapJudging, AFindFramesBothPicturesCountsAndPlaysTheSuccessSound) {
    Open(kTablet);
    TapCentre("Diff3(Clone)");  // on picture A
    EXPECT_EQ(Found(), 1);
    EXPECT_EQ(h->Text("DiffText"), "1/10");
    for (const char* path : {"Diff3", "Diff3(Clone)"}) {
        Node* diff = h->Find(path);
        EXPECT_TRUE(diff->Get<Diff>()->clicked) << path;
        Node* frame = diff->FindChild("success");
        ASSERT_NE(frame, nullptr) << path;
        EXPECT_EQ(frame->Layer(), "UI");
        EXPECT_EQ(frame->Get<Image>()->type, Image::Type::Sliced);
        EXPECT_EQ(frame->rect.sizeDelta, diff->rect.sizeDelta);
        EXPECT_EQ(frame->rect.anchoredPosition, Vec2(0, 0));
        EXPECT_EQ(frame->rect.localScale, Vec3(1, 1, 0));
    }
    EXPECT_EQ(Count("Sounds/success"), 1);

    // Found again, on either picture: nothing at all happens.
    TapCentre("Diff3");
    TapCentre("Diff3(Clone)");
    EXPECT_EQ(Found(), 1);
    EXPECT_EQ(Stars(), 3);
    EXPECT_EQ(Count("Sounds/success"), 1);
    EXPECT_EQ(h->Find("Diff3")->ChildCount(), 1);
}

TEST_F(TapJudging, APressOnTheBorderOfADifferenceIsAMiss) {
    Open(kTablet);
    qm::Rect r = h->Find("Diff0")->WorldRect();
    h->Tap(r.x, r.y + r.height / 2);  // on the left edge
    EXPECT_EQ(Found(), 0);
    EXPECT_EQ(Stars(), 2);
    h->Tap(r.x + r.width / 2, r.YMax());  // on the top edge
    EXPECT_EQ(Stars(), 1);
    h->Tap(r.x + 0.5f, r.y + 0.5f);  // just inside
    EXPECT_EQ(Found(), 1);
}

TEST_F(TapJudging, OverlappingDifferencesGoToTheFirstInListOrder) {
    Open({.level = 2, .mode = 1, .width = 1200, .height = 1800});
    // Photograph pixel (130, 70) lies in the first difference and in the second.
    Node* b = h->Find("B");
    qm::Rect r = b->WorldRect();
    Vec2 both{r.x + r.width * (130.0f / 1200), r.y + r.height * (70.0f / 800)};
    h->Tap(both.x, both.y);
    EXPECT_TRUE(h->Find("Diff0")->Get<Diff>()->clicked);
    EXPECT_FALSE(h->Find("Diff1")->Get<Diff>()->clicked);
    // The first is found now, so the same place does nothing, though the second is not.
    h->Tap(both.x, both.y);
    EXPECT_EQ(Found(), 1);
    EXPECT_EQ(Stars(), 3);
}

TEST_F(TapJudging, FourWrongTapsLoseTheLevelWithTheLabelAtZero) {
    Open(kTablet);
    std::vector<std::string> labels;
    for (int i = 0; i < 4; ++i) {
        WrongTap();
        labels.push_back(*h->Text("Star"));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"2", "1", "0", "0"}));
    EXPECT_TRUE(Game::Instance->gameOver);
    EXPECT_EQ(Count("Sounds/wrong"), 4);
    // Over now: taps are ignored.
    WrongTap();
    EXPECT_EQ(Count("Sounds/wrong"), 4);
}

struct HalfCase {
    const char* name;
    int width, height;
    Vec2 position;  // the release
    const char* half;
};

TEST_F(TapJudging, AWrongTapMarksTheHalfOfItsReleaseForHalfASecond) {
    const HalfCase cases[] = {
        {"landscape, left of the middle", 2340, 1080, {1169, 540}, "CanvasA"},
        {"landscape, the middle", 2340, 1080, {1170, 540}, "CanvasB"},
        {"portrait, the middle", 1080, 2340, {540, 1170}, "CanvasA"},
        {"portrait, below the middle", 1080, 2340, {540, 1169}, "CanvasB"},
    };
    for (const HalfCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open({.mode = 1, .width = c.width, .height = c.height});
        h->Tap(c.position.x, c.position.y);
        ASSERT_EQ(Stars(), 2);
        Node* mark = h->Find(std::string(c.half) + "/wrong");
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->Layer(), "UI");
        h->Wait(0.4);
        EXPECT_NE(h->Find(std::string(c.half) + "/wrong"), nullptr);
        h->Wait(0.2);
        EXPECT_EQ(h->Find(std::string(c.half) + "/wrong"), nullptr);
    }
}

TEST_F(TapJudging, TheWrongMarkIsATwelfthOfTheLongSideOffsetInPixels) {
    // 1080 x 2340: 2340 / 12 = 195 canvas units square; its lower-left corner 2340 / 24 = 97
    // pixels (97.5 truncated) left of and below the release.
    Open({.mode = 1, .width = 1080, .height = 2340});
    h->Tap(540, 700, 560, 720);
    Node* mark = h->Find("CanvasB/wrong");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->rect.sizeDelta, Vec2(195, 195));
    Vec2 corner = mark->WorldRect().Min();
    EXPECT_NEAR(corner.x, 560 - 97, 0.01);
    EXPECT_NEAR(corner.y, 720 - 97, 0.01);
}

TEST_F(TapJudging, TheLastFindWinsAtOnceAndLaterTapsAreIgnored) {
    Open(kTablet);
    for (int i = 0; i < 10; ++i)
        TapCentre("Diff" + std::to_string(i));
    EXPECT_TRUE(Game::Instance->gameOver);
    WrongTap();
    EXPECT_EQ(Stars(), 3);
    EXPECT_FALSE(Shown("Modals/CanvasWin"));
    h->Wait(1.5);
    EXPECT_TRUE(Shown("Modals/CanvasWin"));
}

TEST_F(TapJudging, TapsWhilePausedAreIgnored) {
    Open(kTablet);
    Game::Instance->Pause();
    h->Step();
    WrongTap();
    TapCentre("Diff0");
    Game::Instance->ClosePause();
    h->Step();
    WrongTap();
    TapCentre("Diff0");
    EXPECT_EQ(Stars(), 3);
    EXPECT_EQ(Found(), 0);
}

}  // namespace
}  // namespace qm
