// Rect layout and the canvas scaler, checked against rectangles worked out by hand.
#include <cmath>

#include "platform/scene/canvas.h"
#include "platform/scene/node.h"
#include "scene_fixture.h"

namespace qm::test {
namespace {

// Inputs for one node's rect and the world rect they must give.
struct RectCase {
    const char* what;
    Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Vec3 scale;
    Rect expected;  // on a 1000 × 500 screen
};

// Tests that set no screen size rely on the fixture's 1000 × 500.
class LayoutTest : public SceneTest {};

TEST_F(LayoutTest, RootRectsOnTheScreen) {
    // The size is the anchor box plus sizeDelta: the band is 1000 - 100 = 900 wide. The pivot sits
    // at its own fraction of the anchor box, moved by anchoredPosition, and the scaled rect
    // spreads around it. In the upper-right case the pivot lands on (1000 - 10, 500 - 10) = (990,
    // 490), so a 200 × 100 rect starts at (790, 390). The mirrored rect runs left from x = 500 and
    // is still reported with a positive width, starting at 400.
    const RectCase cases[] = {
        {"centred default",
         {.5f, .5f},
         {.5f, .5f},
         {.5f, .5f},
         {0, 0},
         {100, 100},
         {1, 1, 1},
         {450, 200, 100, 100}},
        {"stretched over the parent",
         {0, 0},
         {1, 1},
         {.5f, .5f},
         {0, 0},
         {0, 0},
         {1, 1, 1},
         {0, 0, 1000, 500}},
        {"lower-left anchor and pivot",
         {0, 0},
         {0, 0},
         {0, 0},
         {120, 60},
         {48, 36},
         {1, 1, 1},
         {120, 60, 48, 36}},
        {"upper-right corner, pivot on it",
         {1, 1},
         {1, 1},
         {1, 1},
         {-10, -10},
         {200, 100},
         {1, 1, 1},
         {790, 390, 200, 100}},
        {"horizontal band, narrower by 100",
         {0, .5f},
         {1, .5f},
         {.5f, .5f},
         {0, 0},
         {-100, 50},
         {1, 1, 1},
         {50, 225, 900, 50}},
        {"scaled around a centred pivot",
         {.5f, .5f},
         {.5f, .5f},
         {.5f, .5f},
         {0, 0},
         {100, 100},
         {2, 2, 1},
         {400, 150, 200, 200}},
        {"scaled around a corner pivot",
         {0, 0},
         {0, 0},
         {0, 0},
         {100, 100},
         {100, 100},
         {.5f, .5f, 1},
         {100, 100, 50, 50}},
        {"anchor box with a pivot on its left edge",
         {.25f, 0},
         {.75f, 1},
         {0, .5f},
         {10, 0},
         {0, 0},
         {1, 1, 1},
         {260, 0, 500, 500}},
        {"pivot outside the rect",
         {0, 0},
         {0, 0},
         {2, 0},
         {300, 0},
         {100, 10},
         {1, 1, 1},
         {100, 0, 100, 10}},
        {"mirrored by a negative scale",
         {.5f, .5f},
         {.5f, .5f},
         {0, 0},
         {0, 0},
         {100, 50},
         {-1, 1, 1},
         {400, 250, 100, 50}},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.what);
        Node* n = Node::Create("n");
        n->rect.anchorMin = c.anchorMin;
        n->rect.anchorMax = c.anchorMax;
        n->rect.pivot = c.pivot;
        n->rect.anchoredPosition = c.anchoredPosition;
        n->rect.sizeDelta = c.sizeDelta;
        n->rect.localScale = c.scale;
        // No frame has run, so WorldRect has to work the value out on demand from the fields just
        // set.
        EXPECT_EQ(n->WorldRect(), c.expected);
        Destroy(n);
    }
}

TEST_F(LayoutTest, EdgeOffsetsMoveOneCornerEach) {
    Node* n = Node::Create("n");
    n->rect.SetAnchors({0, 0}, {1, 1});
    // An off-centre pivot, because moving one corner then has to change sizeDelta and
    // anchoredPosition by different shares to keep the other corner still.
    n->rect.pivot = {0.3f, 0.8f};
    n->rect.sizeDelta = {0, 0};
    n->rect.SetOffsetMin({10, 20});
    n->rect.SetOffsetMax({-30, -40});
    // The right and top edges are 1000 - 30 = 970 and 500 - 40 = 460, which leaves 960 × 440 from
    // (10, 20).
    EXPECT_EQ(n->WorldRect(), Rect(10, 20, 960, 440));
    EXPECT_EQ(n->rect.OffsetMin(), Vec2(10, 20));
    EXPECT_EQ(n->rect.OffsetMax(), Vec2(-30, -40));
    // Moving the lower-left corner leaves the upper-right one alone.
    n->rect.SetOffsetMin({0, 0});
    EXPECT_EQ(n->WorldRect(), Rect(0, 0, 970, 460));
}

TEST_F(LayoutTest, ChildrenUseTheParentsRectAndScale) {
    Node* parent = Node::Create("parent");
    // The anchors and pivot stay at their centred defaults: 200 units at scale 2 make 400 pixels
    // around (500, 250), so the parent starts at (300, 50).
    parent->rect.sizeDelta = {200, 200};
    parent->rect.localScale = {2, 2, 1};
    Node* child = Node::Create("child", parent);
    child->rect.anchorMin = child->rect.anchorMax = {0, 0};
    child->rect.pivot = {0, 0};
    child->rect.anchoredPosition = {10, 10};
    child->rect.sizeDelta = {50, 50};
    Node* band = Node::Create("band", parent);
    band->rect.SetAnchors({0, 0.5f}, {1, 1});
    band->rect.sizeDelta = {0, 0};

    EXPECT_EQ(parent->WorldRect(), Rect(300, 50, 400, 400));
    // The child's offset and size are both doubled by the parent: 300 + 10 × 2 = 320, 50 + 10 × 2
    // = 70, and 50 units become 100 pixels.
    EXPECT_EQ(child->WorldRect(), Rect(320, 70, 100, 100));
    EXPECT_EQ(band->WorldRect(), Rect(300, 250, 400, 200));
    EXPECT_EQ(band->RectSize(), Vec2(200, 100));  // own units
    EXPECT_EQ(child->WorldPosition(), Vec2(320, 70));

    // The frame's pass fills the same values for drawing. The parent's own scale does not
    // apply to its own position, which is in its parent's units (here screen pixels).
    parent->rect.anchoredPosition = {100, 0};
    Step();
    // Moved by 100 pixels from 320, not by 200. The worldRect field is read here, not the
    // WorldRect call, so the Step above is needed to refresh it.
    EXPECT_EQ(child->rect.worldRect, Rect(420, 70, 100, 100));
}

struct ScalerCase {
    int width, height;
    Vec2 reference;
    // 0 goes by width alone and 1 by height alone; values between blend the two.
    float match;
    float expectedScale;
};

TEST_F(LayoutTest, CanvasScalerBlendsWidthAndHeightLogarithmically) {
    // The scale is (width ratio)^(1 - match) × (height ratio)^match, so at 0.5 it is the square
    // root of the product. The last case tells this from a plain average: ratios of 2 and 0.5 give
    // √(2 × 0.5) = 1, where averaging would give 1.25.
    const ScalerCase cases[] = {
        // Portrait reference on a 1080 × 1920 phone: 0.75 by width, 0.6486 by height.
        {1080, 1920, {1440, 2960}, 0, 0.75f},
        {1080, 1920, {1440, 2960}, 1, 1920.0f / 2960},
        {1080, 1920, {1440, 2960}, 0.5f, std::sqrt(0.75f * (1920.0f / 2960))},
        // Landscape reference on a 2340 × 1080 phone.
        {2340, 1080, {2960, 1440}, 0, 2340.0f / 2960},
        {2340, 1080, {2960, 1440}, 1, 0.75f},
        {2340, 1080, {2960, 1440}, 0.5f, std::sqrt((2340.0f / 2960) * 0.75f)},
        // The reference resolution itself scales by 1 whatever the match.
        {2960, 1440, {2960, 1440}, 0.3f, 1},
        // Portrait reference on a landscape screen: 2 by width, 0.5 by height, 1 halfway.
        {2880, 1480, {1440, 2960}, 0.5f, 1},
    };
    for (const ScalerCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " match " +
                     std::to_string(c.match));
        Screen::SetSize(c.width, c.height);
        Node* n = Node::Create("CanvasMain");
        n->Add<Canvas>();
        auto* scaler = n->Add<CanvasScaler>();
        scaler->referenceResolution = c.reference;
        scaler->matchWidthOrHeight = c.match;
        // No Step has run, so the scaler must have taken effect by the time this call returns;
        // localScale is read after it for that reason.
        Rect world = n->WorldRect();
        EXPECT_NEAR(n->rect.localScale.x, c.expectedScale, 1e-5);
        // The canvas is the screen, in canvas units.
        EXPECT_NEAR(world.x, 0, 1e-3);
        EXPECT_NEAR(world.y, 0, 1e-3);
        EXPECT_NEAR(world.width, c.width, 1e-2);
        EXPECT_NEAR(world.height, c.height, 1e-2);
        // The size in canvas units is the screen divided by the scale: 1080 / 0.75 = 1440 in the
        // first case, the reference width.
        EXPECT_NEAR(n->RectSize().x, c.width / c.expectedScale, 1e-2);
        EXPECT_NEAR(n->RectSize().y, c.height / c.expectedScale, 1e-2);
        Destroy(n);
        Step();
    }
}

TEST_F(LayoutTest, CanvasUnitsBecomePixels) {
    // Both ratios are 0.5, so the result does not depend on the scaler's match value, which is
    // left alone here.
    Screen::SetSize(720, 1480);  // half the portrait reference: 0.5 pixels per unit
    Node* canvas = Node::Create("CanvasMain");
    canvas->Add<Canvas>();
    canvas->Add<CanvasScaler>()->referenceResolution = {1440, 2960};
    // The upper half of the canvas, pivoted on its top edge.
    Node* a = Node::Create("CanvasA", canvas);
    a->rect.SetAnchors({0, 0.5f}, {1, 1});
    a->rect.pivot = {0.5f, 1};
    a->rect.sizeDelta = {0, 0};
    Node* mark = Node::Create("Diff0", a);
    mark->rect.SetAnchors({0, 0}, {0, 0});
    mark->rect.pivot = {0, 0};
    mark->rect.anchoredPosition = {120, 60};
    mark->rect.sizeDelta = {48, 36};

    EXPECT_EQ(a->RectSize(), Vec2(1440, 1480));
    EXPECT_EQ(a->WorldRect(), Rect(0, 740, 720, 740));
    // Half of each unit value, counted from the lower-left corner of the upper half: x = 120 × 0.5
    // = 60, y = 740 + 60 × 0.5 = 770.
    EXPECT_EQ(mark->WorldRect(), Rect(60, 770, 24, 18));

    // Only a root canvas takes the screen; a nested one is an ordinary rect.
    Node* nested = Node::Create("nested", a);
    nested->Add<Canvas>();
    nested->rect.sizeDelta = {100, 100};
    // Centred in its parent, whose middle is (360, 1110). Its 100 units become 50 pixels under the
    // root's scale, so it starts at (335, 1085).
    EXPECT_EQ(nested->WorldRect(), Rect(335, 1085, 50, 50));
}

TEST_F(LayoutTest, ScreenChangeRelaysOutAndAsksForARedraw) {
    Node* canvas = Node::Create("CanvasMain");
    canvas->Add<Canvas>();
    Node* full = Node::Create("full", canvas);
    full->rect.SetAnchors({0, 0}, {1, 1});
    full->rect.sizeDelta = {0, 0};
    Step();
    // Gives a quiet baseline: once the first frame is marked as drawn, a second Step with nothing
    // changed must not ask for another redraw. Without it the check after the resize would prove
    // nothing.
    Frame::MarkDrawn();
    Step();
    EXPECT_FALSE(Frame::NeedsRedraw());
    Screen::SetSize(400, 800);
    Step();
    EXPECT_TRUE(Frame::NeedsRedraw());
    // There is no scaler on this canvas, so its units are pixels and the stretched child matches
    // the new screen exactly.
    EXPECT_EQ(full->rect.worldRect, Rect(0, 0, 400, 800));
}

}  // namespace
}  // namespace qm::test
