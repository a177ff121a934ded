// Zoom and pan on the two pictures: the one view both halves share, screen points and
// photograph points at 1x, 2.5x and 4x (edges and clamping included), taps judged at the
// photograph point under the finger with the same strict borders, pans that are never taps,
// and the marks that move and scale with the picture.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/diff.h"
#include "game/game.h"
#include "game/picture_zoom.h"
#include "game/zoom_view.h"
#include "hints/hint_control.h"
#include "platform/input/input.h"
#include "platform/ui/graphic.h"
#include "tests/game/game_fixture.h"

namespace qm {
namespace {

constexpr float kPhotoW = 1200, kPhotoH = 800;

void ExpectNear(Vec2 got, Vec2 want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
}

// ---- The view alone.

struct MapCase {
    const char* name;
    float scale;
    Vec2 about;         // frame point zoomed about, from 1x
    Vec2 offset;        // the photograph point at the frame's lower-left corner then
    bool scaleClamped;  // the scale asked for is outside 1x..4x
};

TEST(ZoomViewMapping, FramePointsShowPhotographPointsAndBack) {
    const MapCase cases[] = {
        {"1x", 1, {0.3f, 0.7f}, {0, 0}, false},
        {"2.5x about the middle", 2.5f, {0.5f, 0.5f}, {0.3f, 0.3f}, false},
        {"4x about the middle", 4, {0.5f, 0.5f}, {0.375f, 0.375f}, false},
        {"2.5x about the lower-left corner", 2.5f, {0, 0}, {0, 0}, false},
        {"4x about the upper-right corner", 4, {1, 1}, {0.75f, 0.75f}, false},
        // Off the frame: the photograph still covers it, pushed to its edges.
        {"4x about a point off the frame", 4, {1.6f, -0.4f}, {0.75f, 0}, false},
        {"10x is 4x", 10, {0.5f, 0.5f}, {0.375f, 0.375f}, true},
        {"0.5x is 1x", 0.5f, {0.9f, 0.1f}, {0, 0}, true},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZoomView view;
        view.ZoomTo(c.scale, c.about);
        float scale = std::clamp(c.scale, ZoomView::kMinScale, ZoomView::kMaxScale);
        EXPECT_FLOAT_EQ(view.scale, scale);
        ExpectNear(view.offset, c.offset, 1e-6f, "offset");
        EXPECT_EQ(view.Identity(), scale == 1);
        // The frame's corners show the visible part of the photograph, within it.
        ExpectNear(view.ToPhoto({0, 0}), c.offset, 1e-6f, "lower-left");
        ExpectNear(view.ToPhoto({1, 1}), c.offset + Vec2{1, 1} * (1 / scale), 1e-6f, "upper-right");
        for (Vec2 f : {Vec2{0, 0}, Vec2{1, 1}, Vec2{0.25f, 0.8f}, Vec2{1.5f, -0.5f}})
            ExpectNear(view.ToFrame(view.ToPhoto(f)), f, 1e-5f, "round trip");
    }
}

TEST(ZoomViewMapping, ZoomingKeepsThePointUnderThePointerAndPansStopAtTheEdges) {
    ZoomView view;
    view.ZoomTo(2, {0.6f, 0.3f});
    Vec2 under = view.ToPhoto({0.2f, 0.4f});
    view.ZoomBy(1.5f, {0.2f, 0.4f});
    EXPECT_FLOAT_EQ(view.scale, 3);
    ExpectNear(view.ToPhoto({0.2f, 0.4f}), under, 1e-6f, "kept under the pointer");

    // A finger moving right by a tenth of the frame brings the photograph with it...
    Vec2 before = view.ToPhoto({0.5f, 0.5f});
    view.Pan({0.1f, 0});
    ExpectNear(view.ToPhoto({0.6f, 0.5f}), before, 1e-6f, "followed the finger");
    // ...until its edge meets the frame's: it never leaves part of the frame empty.
    view.Pan({50, -50});
    ExpectNear(view.offset, {0, 1 - 1.0f / 3}, 1e-6f, "at the upper-left edge");
    view.Pan({-50, 50});
    ExpectNear(view.offset, {1 - 1.0f / 3, 0}, 1e-6f, "at the lower-right edge");

    // Out to 1x: nothing is left moved; a broken factor changes nothing.
    view.ZoomBy(0.01f, {0.9f, 0.9f});
    EXPECT_TRUE(view.Identity());
    view.ZoomTo(2, {0.5f, 0.5f});
    ZoomView kept = view;
    view.ZoomBy(std::nanf(""), {0.5f, 0.5f});
    view.Pan({std::nanf(""), 0});
    EXPECT_FLOAT_EQ(view.scale, kept.scale);
    EXPECT_TRUE(std::isfinite(view.offset.x) && std::isfinite(view.offset.y));
}

TEST(ZoomViewMapping, ScreenPointsThroughAFrame) {
    const qm::Rect frame{100, 200, 600, 400};
    ZoomView view;
    view.ZoomTo(2.5f, {0.5f, 0.5f});  // shows the photograph from 0.3 to 0.7
    ExpectNear(ScreenToPhoto(view, frame, {100, 200}), {0.3f, 0.3f}, 1e-6f, "corner");
    ExpectNear(ScreenToPhoto(view, frame, {700, 600}), {0.7f, 0.7f}, 1e-6f, "far corner");
    ExpectNear(PhotoToScreen(view, frame, {0.5f, 0.5f}), {400, 400}, 1e-3f, "middle");
    // The 1x place of what shows at a screen point: same photograph point, unzoomed.
    ExpectNear(ScreenAtOneX(view, frame, {100, 200}), {100 + 0.3f * 600, 200 + 0.3f * 400}, 1e-3f,
               "at 1x");
    ZoomView one;
    EXPECT_EQ(ScreenAtOneX(one, frame, {123.25f, 456.5f}), Vec2(123.25f, 456.5f));
}

// ---- The game scene.

class Zoom : public GameSceneTest {
protected:
    static constexpr Start kPortrait{.mode = 1, .width = 1080, .height = 2340};
    static constexpr Start kLandscape{.mode = 1, .width = 1920, .height = 1080};
    PictureZoom& View() { return *PictureZoom::Instance; }
    Node* HalfA() { return h->Find("CanvasA"); }
    Node* HalfB() { return h->Find("CanvasB"); }
    int Found() { return Game::Instance->FoundDiff(); }
    int Stars() { return Game::Instance->EarnedStars(); }
    // A node's screen rectangle, from the lower-left corner of its half's frame.
    qm::Rect InFrame(std::string_view path, Node* half) {
        qm::Rect r = h->Find(path)->WorldRect();
        Vec2 min = View().Frame(half).Min();
        return {r.x - min.x, r.y - min.y, r.width, r.height};
    }
    // Both halves show the same: the pictures, every overlay with its copy, their marks.
    void ExpectHalvesAlike() {
        auto same = [&](std::string_view a, std::string_view b) {
            qm::Rect ra = InFrame(a, HalfA()), rb = InFrame(b, HalfB());
            EXPECT_NEAR(ra.x, rb.x, 1e-2) << a;
            EXPECT_NEAR(ra.y, rb.y, 1e-2) << a;
            EXPECT_NEAR(ra.width, rb.width, 1e-2) << a;
            EXPECT_NEAR(ra.height, rb.height, 1e-2) << a;
        };
        same("A", "B");
        EXPECT_EQ(h->Find("A")->rect.localScale, h->Find("B")->rect.localScale);
        for (int i = 0; i < 10; ++i) {
            std::string d = "Diff" + std::to_string(i);
            same(d + "(Clone)", d);
        }
    }
    // Screen point of a photograph pixel on a half's picture.
    Vec2 ScreenOf(Node* half, Vec2 pixel) {
        return View().PhotoToScreen(half, {pixel.x / kPhotoW, pixel.y / kPhotoH});
    }
    void TapAndSettle(Vec2 p) {
        h->Tap(p.x, p.y);
        h->Wait(PictureZoom::kDoubleTapSeconds + 0.05);
    }
};

TEST_F(Zoom, BothHalvesShareOneTransformAtEveryStep) {
    for (Start start : {kPortrait, kLandscape}) {
        SCOPED_TRACE(start.width > start.height ? "landscape" : "portrait");
        Open(start);
        ExpectHalvesAlike();
        // Two fingers spread over picture B, frame by frame, then apart over picture A.
        Vec2 b = Centre("Diff7");
        Input::Press(1, b.x - 100, b.y);
        Input::Press(2, b.x + 100, b.y);
        h->Step();
        for (int k = 1; k <= 12; ++k) {
            Input::Move(1, b.x - 100 - 20 * k, b.y - 5 * k);
            Input::Move(2, b.x + 100 + 20 * k, b.y + 3 * k);
            h->Step();
            ExpectHalvesAlike();
        }
        Input::Release(1, b.x - 340, b.y - 60);
        Input::Release(2, b.x + 340, b.y + 36);
        h->Step();
        EXPECT_GT(View().Scale(), 2);
        ExpectHalvesAlike();
        // A drag, step by step, then the wheel and a pinch in on picture A.
        Vec2 a = Centre("A");
        Input::Press(a.x, a.y);
        h->Step();
        for (int k = 1; k <= 10; ++k) {
            Input::Move(a.x + 37 * k, a.y - 23 * k);
            h->Step();
            ExpectHalvesAlike();
        }
        Input::Release(a.x + 370, a.y - 230);
        h->Step();
        View().WheelAt(Centre("Diff2(Clone)"), 3);
        h->Step();
        EXPECT_FLOAT_EQ(View().Scale(), 4);
        ExpectHalvesAlike();
        h->Pinch(a.x, a.y, 0.6f);
        ExpectHalvesAlike();
        EXPECT_NEAR(View().Scale(), 2.4f, 1e-4);
        EXPECT_EQ(Found(), 0);
        EXPECT_EQ(Stars(), 3);
    }
}

TEST_F(Zoom, ScreenAndPhotographPointsAtOneTwoAndAHalfAndFourX) {
    Open(kPortrait);
    // The first difference's corners, (100, 50) and (140, 80) in photograph pixels.
    const DiffPlace d = LevelOneDiffs()[0];
    struct Where {
        const char* name;
        Vec2 about;  // frame fractions
    };
    const Where places[] = {{"middle", {0.5f, 0.5f}},
                            {"lower-left corner", {0, 0}},
                            {"upper-right corner", {1, 1}},
                            {"off the frame, clamped", {-0.7f, -0.2f}}};
    for (float scale : {1.0f, 2.5f, 4.0f})
        for (const Where& w : places) {
            SCOPED_TRACE(std::to_string(scale) + "x about the " + w.name);
            View().ResetZoom();
            qm::Rect frame = View().Frame(HalfB());
            View().ZoomAt(frame.Min() + w.about * frame.Size(), scale);
            h->Step();
            EXPECT_FLOAT_EQ(View().Scale(), scale);
            for (Node* half : {HalfA(), HalfB()}) {
                SCOPED_TRACE(half->Name());
                qm::Rect f = View().Frame(half);
                // The frame stays where it was at 1x; the photograph covers all of it.
                Vec2 lo = View().ScreenToPhoto(half, f.Min());
                Vec2 hi = View().ScreenToPhoto(half, f.Max());
                EXPECT_GE(lo.x, -1e-6f);
                EXPECT_GE(lo.y, -1e-6f);
                EXPECT_LE(hi.x, 1 + 1e-6f);
                EXPECT_LE(hi.y, 1 + 1e-6f);
                EXPECT_NEAR(hi.x - lo.x, 1 / scale, 1e-5);
                // The layout and the mapping agree on where the difference is drawn.
                std::string name = half == HalfA() ? "Diff0(Clone)" : "Diff0";
                qm::Rect drawn = h->Find(name)->WorldRect();
                ExpectNear(ScreenOf(half, {float(d.x), float(d.y)}), drawn.Min(), 0.01f, "min");
                ExpectNear(ScreenOf(half, {float(d.x + d.w), float(d.y + d.h)}), drawn.Max(), 0.01f,
                           "max");
                ExpectNear(View().ScreenToPhoto(half, drawn.Min()), {d.x / kPhotoW, d.y / kPhotoH},
                           1e-5f, "back");
                // At the edges the photograph's own corner sits on the frame's.
                if (scale > 1 && w.about == Vec2{0, 0}) ExpectNear(lo, {0, 0}, 1e-6f, "corner");
                if (scale > 1 && w.about == Vec2{1, 1}) ExpectNear(hi, {1, 1}, 1e-5f, "corner");
                if (scale > 1 && w.about.x < 0) {
                    EXPECT_NEAR(lo.x, 0, 1e-6);
                }
                if (scale > 1 && w.about.y < 0) {
                    EXPECT_NEAR(lo.y, 0, 1e-6);
                }
            }
        }
}

TEST_F(Zoom, ATapOnADifferencesBorderIsJudgedTheSameAtOneAndThreeX) {
    for (float scale : {1.0f, 3.0f}) {
        SCOPED_TRACE(std::to_string(scale) + "x");
        Open(kPortrait);
        View().ZoomAt(Centre("Diff0"), scale);
        h->Step();
        qm::Rect r = h->Find("Diff0")->WorldRect();
        Vec2 unzoomed = View().Frame(HalfB()).Size();
        EXPECT_NEAR(r.width, scale * 40 * unzoomed.x / kPhotoW, 1e-2);
        // On the left edge: the photograph's column 100 exactly; a miss, as at 1x.
        TapAndSettle({r.x, r.y + r.height / 2});
        EXPECT_NEAR(View().ScreenToPhoto(HalfB(), {r.x, 0}).x * kPhotoW, 100, 1e-3);
        EXPECT_EQ(Found(), 0);
        EXPECT_EQ(Stars(), 2);
        TapAndSettle({r.x + r.width / 2, r.YMax()});  // the top edge
        EXPECT_EQ(Stars(), 1);
        TapAndSettle({r.x + 0.5f, r.y + 0.5f});  // just inside
        EXPECT_EQ(Found(), 1);
        EXPECT_TRUE(h->Find("Diff0(Clone)")->Get<Diff>()->clicked);
        EXPECT_FLOAT_EQ(View().Scale(), scale);
    }
}

TEST_F(Zoom, APanIsNeverATapOrAMiss) {
    Open(kPortrait);
    View().ZoomAt(Centre("Diff3"), 2);
    h->Step();
    ZoomView before = View().View();
    size_t sounds = h->SoundsPlayed().size();
    // Drags that start on a difference and on no difference, long and barely past the
    // threshold, one ending off the pictures on a bar.
    Vec2 d = Centre("Diff3");
    h->Drag(d.x, d.y, d.x + 150, d.y + 20);
    Vec2 e = Centre("Diff3(Clone)");
    h->Drag(e.x, e.y, e.x - 12, e.y);
    h->Drag(540, 1500, 560, 2330);
    h->Wait(1);
    EXPECT_FALSE(View().View() == before);
    EXPECT_EQ(Found(), 0);
    EXPECT_EQ(Stars(), 3);
    EXPECT_EQ(h->SoundsPlayed().size(), sounds);
    EXPECT_EQ(h->Find("CanvasA/wrong"), nullptr);
    EXPECT_EQ(h->Find("CanvasB/wrong"), nullptr);
    // Nor a pinch, even one that starts with both fingers on differences.
    Vec2 p = Centre("Diff3"), q = Centre("Diff4");
    Input::Press(1, p.x, p.y);
    Input::Press(2, q.x, q.y);
    h->Step();
    Input::Move(1, p.x - 60, p.y);
    Input::Move(2, q.x + 60, q.y);
    h->Step();
    Input::Release(1, p.x - 60, p.y);
    Input::Release(2, q.x + 60, q.y);
    h->Wait(1);
    EXPECT_EQ(Found(), 0);
    EXPECT_EQ(Stars(), 3);
    // A tap while zoomed is judged once it is plainly no double tap.
    View().ResetZoom();
    View().ZoomAt(Centre("Diff3"), 2);
    h->Step();
    Vec2 f = Centre("Diff3");
    h->Tap(f.x, f.y);
    EXPECT_TRUE(View().TapHeld());
    EXPECT_EQ(Found(), 0);
    h->Wait(PictureZoom::kDoubleTapSeconds + 0.05);
    EXPECT_EQ(Found(), 1);
    // One made just before the pause panel opens counts as made before it.
    Vec2 g = Centre("Diff4");
    h->Tap(g.x, g.y);
    ASSERT_TRUE(View().TapHeld());
    Game::Instance->Pause();
    EXPECT_EQ(Found(), 2);
    h->Wait(1);
    EXPECT_EQ(Found(), 2);
}

TEST_F(Zoom, AtOneXDragsAreTapsAsBeforeAndMoveNothing) {
    Open(kPortrait);
    Vec2 d = Centre("Diff3");
    h->Drag(d.x, d.y, d.x + 60, d.y - 60);  // within the swipe rule: a find
    EXPECT_TRUE(View().View().Identity());
    EXPECT_EQ(Found(), 1);
    h->Drag(540, 700, 700, 700);  // a swipe: ignored
    EXPECT_EQ(Stars(), 3);
    EXPECT_FALSE(View().TapHeld());
    // Two taps in quick succession at 1x are two taps.
    h->Tap(540, 700);
    h->Tap(540, 700);
    EXPECT_EQ(Stars(), 1);
}

TEST_F(Zoom, ADoubleTapReturnsToOneXAndJudgesNeither) {
    Open(kPortrait);
    View().ZoomAt({540, 700}, 3);
    h->Step();
    h->Tap(540, 700);
    h->Step(3);
    h->Tap(550, 690);
    EXPECT_TRUE(View().View().Identity());
    h->Wait(1);
    EXPECT_EQ(Stars(), 3);
    // At 1x the scene is as it was: no clip, the divider under the pictures again.
    EXPECT_FALSE(h->Find("CanvasB")->Get<RectMask2D>()->Enabled());
    EXPECT_EQ(h->Find("ImageSplit")->SiblingIndex(), 0);
    // Two taps far apart are two taps.
    View().ZoomAt({540, 700}, 3);
    h->Step();
    h->Tap(540, 700);
    h->Tap(540, 300);
    h->Wait(1);
    EXPECT_EQ(Stars(), 1);
    EXPECT_FLOAT_EQ(View().Scale(), 3);
}

TEST_F(Zoom, TheWheelZoomsAboutThePointerAndTheMiddleButtonReturnsToOneX) {
    Open(kLandscape);
    Vec2 at = Centre("Diff6(Clone)");  // on picture A
    Vec2 photo = View().ScreenToPhoto(HalfA(), at);
    h->Wheel(at.x, at.y, 2);
    EXPECT_NEAR(View().Scale(), PictureZoom::kWheelStep * PictureZoom::kWheelStep, 1e-5);
    ExpectNear(View().ScreenToPhoto(HalfA(), at), photo, 1e-5f, "under the pointer");
    ExpectNear(Centre("Diff6(Clone)"), at, 0.05f, "the difference stays put");
    h->Wheel(at.x, at.y, 20);  // no further than 4x
    EXPECT_FLOAT_EQ(View().Scale(), 4);
    h->Wheel(at.x, at.y, -3);
    EXPECT_NEAR(View().Scale(), 4 / std::pow(PictureZoom::kWheelStep, 3.0f), 1e-4);
    // The middle button anywhere over the game: back to 1x, and no tap.
    Input::MiddleButton(100, 100);
    h->Step();
    EXPECT_TRUE(View().View().Identity());
    h->Wait(1);
    EXPECT_EQ(Stars(), 3);
    EXPECT_EQ(Found(), 0);
}

TEST_F(Zoom, MarksMoveAndScaleWithThePicture) {
    Open(kPortrait);
    TapCentre("Diff0");  // found at 1x: framed on both pictures
    HintControl::Instance->UseHint();
    h->Step();
    Node* hinted = nullptr;
    for (int i = 0; i < 10 && !hinted; ++i)
        if (Node* n = h->Find("Diff" + std::to_string(i)); n->FindChild("hint")) hinted = n;
    ASSERT_NE(hinted, nullptr);
    qm::Rect frame1 = h->Find("Diff0")->FindChild("success")->WorldRect();
    qm::Rect hint1 = hinted->FindChild("hint")->WorldRect();
    Vec2 hintOffset1 = hint1.Min() - hinted->WorldRect().Min();

    View().ZoomAt(Centre("Diff0"), 3);
    h->Step();
    for (const char* path : {"Diff0", "Diff0(Clone)"}) {
        SCOPED_TRACE(path);
        Node* diff = h->Find(path);
        qm::Rect frame = diff->FindChild("success")->WorldRect();
        EXPECT_NEAR(frame.width, 3 * frame1.width, 1e-2);
        ExpectNear(frame.Min(), diff->WorldRect().Min(), 1e-2f, "on its difference");
    }
    qm::Rect hint = hinted->FindChild("hint")->WorldRect();
    EXPECT_NEAR(hint.width, 3 * hint1.width, 1e-2);
    ExpectNear(hint.Min() - hinted->WorldRect().Min(), hintOffset1 * 3, 1e-2f, "hint");

    // A wrong tap while zoomed: the cross is the 1x cross scaled, on the tapped point.
    Node* main = h->Find("CanvasMain");
    float units = main->rect.localScale.x;     // pixels per canvas unit
    Vec2 tap = ScreenOf(HalfB(), {200, 150});  // in view, on no difference
    TapAndSettle(tap);
    Node* wrong = h->Find("CanvasB/wrong");
    ASSERT_NE(wrong, nullptr);
    qm::Rect cross = wrong->WorldRect();
    EXPECT_NEAR(cross.width, 3 * 195 * units, 1e-2);
    ExpectNear(cross.Min(), tap - Vec2{3 * 97, 3 * 97}, 1e-2f, "placed");
    // A pan carries it along with the photograph point it marks.
    Vec2 marked = View().ScreenToPhoto(HalfB(), cross.Min());
    h->Drag(540, 560, 500, 500);
    ASSERT_NE(h->Find("CanvasB/wrong"), nullptr);
    qm::Rect moved = wrong->WorldRect();
    EXPECT_NEAR(moved.x - cross.x, -40, 1e-2);
    EXPECT_NEAR(moved.y - cross.y, -60, 1e-2);
    ExpectNear(View().ScreenToPhoto(HalfB(), moved.Min()), marked, 1e-5f, "same point");
    EXPECT_TRUE(h->Find("CanvasB")->Get<RectMask2D>()->Enabled());
    EXPECT_EQ(h->Find("ImageSplit")->SiblingIndex(), 2);  // over both zoomed halves
}

// A hint marker made while zoomed is the 1x marker on the same photograph point, enlarged by
// the zoom; it then follows the zoom like the found-frames, back to its 1x size at 1x.
TEST_F(Zoom, AHintMadeWhileZoomedHasItsOneXSizeOnThePhotograph) {
    for (Start start : {kPortrait, kLandscape}) {
        SCOPED_TRACE(start.width);
        Open(start);
        const float side = float(std::max(start.width, start.height) / 8);  // pixels at 1x
        View().ZoomAt(Centre("Diff4"), 2.5f);
        h->Step();
        HintControl::Instance->UseHint();
        h->Step();
        std::vector<Node*> hinted;
        for (int i = 0; i < 10; ++i)
            for (std::string path :
                 {"Diff" + std::to_string(i), "Diff" + std::to_string(i) + "(Clone)"})
                if (Node* n = h->Find(path); n && n->FindChild("hint")) hinted.push_back(n);
        ASSERT_EQ(hinted.size(), 2u);  // the difference on both pictures
        for (const float scale : {2.5f, 4.0f, 1.0f}) {
            SCOPED_TRACE(scale);
            if (scale != View().Scale()) {
                View().ZoomAt(Centre("Diff4"), scale / View().Scale());
                h->Step();
            }
            ASSERT_FLOAT_EQ(View().Scale(), scale);
            for (Node* diff : hinted) {
                const qm::Rect hint = diff->FindChild("hint")->WorldRect();
                const qm::Rect at = diff->WorldRect();
                EXPECT_NEAR(hint.width, scale * side, 0.05);
                EXPECT_NEAR(hint.height, scale * side, 0.05);
                // Centred on the difference's anchor point, as at 1x.
                ExpectNear(hint.Min() + Vec2{hint.width, hint.height} * 0.5f,
                           at.Min() + Vec2{at.width, at.height} * 0.5f, 0.05f, "centred");
            }
        }
    }
}

}  // namespace
}  // namespace qm
