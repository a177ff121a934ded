// Aspect-ratio fitting and the text layout of labels.
#include "platform/resources/resources.h"
#include "platform/ui/ratio_fitter.h"
#include "platform/ui/text_layout.h"
#include "ui_fixture.h"

namespace qm {
namespace {

using Mode = AspectRatioFitter::AspectMode;

// Each case puts a picture in a fresh half of the canvas, runs one frame and compares screen rects
// exactly. All sizes divide evenly, so no rounding is involved.
TEST_F(UiTest, AspectRatioFitterModes) {
    struct Case {
        const char* what;
        qm::Rect parent;  // in the canvas
        Mode mode;
        float ratio;
        Vec2 pivot;
        qm::Rect want;  // screen pixels
    };
    // y grows upwards. Ratio 2 in 200 × 300 fits as 200 × 100, centred at y = (300 - 100) / 2 =
    // 100; enveloping takes height 300 and width 600, so x = (200 - 600) / 2 = -200. With pivot
    // (0, 1) the spare height goes below the picture: y = 50 + 300 - 100 = 250. The modes led by
    // one side keep the picture's own position: 80 / 4 = 20 high, or 50 * 0.5 = 25 wide.
    const Case cases[] = {
        {"fit a wide picture in a tall half",
         {0, 0, 200, 300},
         Mode::FitInParent,
         2,
         {0.5f, 0.5f},
         {0, 100, 200, 100}},
        {"fit a wide picture in a wider half",
         {0, 0, 400, 100},
         Mode::FitInParent,
         2,
         {0.5f, 0.5f},
         {100, 0, 200, 100}},
        {"envelope a tall half: the width overflows",
         {0, 0, 200, 300},
         Mode::EnvelopeParent,
         2,
         {0.5f, 0.5f},
         {-200, 0, 600, 300}},
        {"envelope a wider half: the height overflows",
         {0, 0, 400, 100},
         Mode::EnvelopeParent,
         2,
         {0.5f, 0.5f},
         {0, -50, 400, 200}},
        {"fit placed by the pivot",
         {100, 50, 200, 300},
         Mode::FitInParent,
         2,
         {0, 1},
         {100, 250, 200, 100}},
        {"exact ratio: fit and envelope agree",
         {0, 0, 300, 150},
         Mode::EnvelopeParent,
         2,
         {0.5f, 0.5f},
         {0, 0, 300, 150}},
        {"width controls height",
         {0, 0, 400, 300},
         Mode::WidthControlsHeight,
         4,
         {0, 0},
         {10, 20, 80, 20}},
        {"height controls width",
         {0, 0, 400, 300},
         Mode::HeightControlsWidth,
         0.5f,
         {0, 0},
         {10, 20, 25, 50}},
        {"none leaves the rect alone", {0, 0, 400, 300}, Mode::None, 3, {0, 0}, {10, 20, 80, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* half = Box(canvas, "Half", c.parent);
        // This rect matters only to the last three cases, which keep its position and at least one
        // of its sides; fit and envelope replace it altogether.
        Node* picture = Box(half, "Picture", {10, 20, 80, 50});
        picture->rect.pivot = c.pivot;
        AspectRatioFitter* fitter = picture->Add<AspectRatioFitter>();
        fitter->aspectMode = c.mode;
        fitter->aspectRatio = c.ratio;
        Step();
        EXPECT_EQ(picture->WorldRect(), c.want);
        // The old half goes before the next case builds its own, so no two cases share the canvas.
        Destroy(half);
        Step();
    }
}

TEST_F(UiTest, FitterFollowsItsParentAtOnce) {
    // A rotation re-lays the half; the picture fits the new half in the same frame.
    Node* half = Box(canvas, "Half", {0, 0, 400, 100});
    Node* picture = Node::Create("Picture", half);
    auto* fitter = picture->Add<AspectRatioFitter>();
    fitter->aspectMode = Mode::FitInParent;
    fitter->aspectRatio = 1;
    Step();
    EXPECT_EQ(picture->WorldRect(), (qm::Rect{150, 0, 100, 100}));
    // No Step follows, so WorldRect itself has to bring the fitted rect up to date. The square
    // stays 100 wide and moves from x = (400 - 100) / 2 to y = (400 - 100) / 2.
    half->rect.sizeDelta = {100, 400};
    EXPECT_EQ(picture->WorldRect(), (qm::Rect{0, 150, 100, 100}));
}

// Googletest builds a new fixture for each test, so settings start at their defaults every time
// and changes don't carry over.
class TextLayoutTest : public ::testing::Test {
protected:
    FontPtr font = Resources::LoadFont("Fonts/Lato-Regular");
    TextSettings settings;
};

TEST_F(TextLayoutTest, BreaksAtNewlinesAndWrapsAtSpaces) {
    settings.pixelSize = 20;
    // The limit is exactly the width of two words, so a line as wide as the limit must still count
    // as fitting.
    int wordWidth = font->MeasureWidth(20, "word word");
    auto lines = BreakLines(*font, 20, "word word word\r\nnext\n\nlast", float(wordWidth));
    // The space at the wrap is dropped, "\r\n" is one break that leaves no '\r' behind, and "\n\n"
    // yields an empty line.
    EXPECT_EQ(lines, (std::vector<std::string>{"word word", "word", "next", "", "last"}));
    // Overflow: only the explicit breaks.
    EXPECT_EQ(BreakLines(*font, 20, "word word word\nx", 0),
              (std::vector<std::string>{"word word word", "x"}));
    // A word wider than the line is broken between characters, never lost.
    auto broken =
        BreakLines(*font, 20, "Antidisestablishment", float(font->MeasureWidth(20, "Anti")));
    // Joining the pieces again shows that no character was dropped, doubled or replaced by a
    // hyphen.
    std::string joined;
    for (auto& l : broken) {
        EXPECT_LE(font->MeasureWidth(20, l), font->MeasureWidth(20, "Anti")) << l;
        joined += l;
    }
    EXPECT_EQ(joined, "Antidisestablishment");
    EXPECT_GT(broken.size(), 3u);
}

TEST_F(TextLayoutTest, AlignmentPlacesTheBlock) {
    settings.pixelSize = 20;
    // Expected places are derived from the font's own measurements, so the test holds no fixed
    // glyph sizes.
    int lh = font->LineHeight(20), w = font->MeasureWidth(20, "Level");
    qm::Rect rect{100, 100, 300, 200};
    struct Case {
        TextAnchor anchor;
        float x, top;
    };
    // The rect spans x 100 to 400 and y 100 to 300, and top is the upper edge of the line. Centred
    // places are rounded to whole pixels: a width of 51 would give 100 + 124.5, so 225. At the
    // bottom the line stands on y = 100, which puts its top one line height higher.
    const Case cases[] = {
        {TextAnchor::UpperLeft, 100, 300},
        {TextAnchor::UpperRight, float(400 - w), 300},
        {TextAnchor::MiddleCenter, std::round(100 + (300 - w) / 2.0f), std::round(200 + lh / 2.0f)},
        {TextAnchor::LowerCenter, std::round(100 + (300 - w) / 2.0f), float(100 + lh)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        settings.alignment = c.anchor;
        auto lines = LayoutText(*font, "Level", settings, rect);
        // An assertion that ends the test here, because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].box.x, c.x);
        EXPECT_EQ(lines[0].box.YMax(), c.top);
        EXPECT_EQ(lines[0].width, w);
    }
}

TEST_F(TextLayoutTest, TruncateKeepsWhatFitsAndAlwaysTheFirstLine) {
    settings.pixelSize = 20;
    int lh = font->LineHeight(20);
    // Room for two and a half lines: at a line height of 24 that is 60 pixels, where two lines
    // take 48 and a third would need 72. The default verticalOverflow has to truncate for this to
    // give two.
    qm::Rect rect{0, 0, 1000, float(2 * lh + lh / 2)};
    EXPECT_EQ(LayoutText(*font, "a\nb\nc\nd", settings, rect).size(), 2u);
    EXPECT_EQ(LayoutText(*font, "a\nb", settings, {0, 0, 1000, 1}).size(), 1u);
    settings.verticalOverflow = VerticalWrapMode::Overflow;
    EXPECT_EQ(LayoutText(*font, "a\nb\nc\nd", settings, rect).size(), 4u);
}

TEST_F(TextLayoutTest, BestFitFindsTheLargestSizeThatFits) {
    qm::Rect rect{0, 0, 200, 60};
    // The check below always wraps at the rect's width, so the search has to wrap too or the two
    // would measure different lines.
    settings.horizontalOverflow = HorizontalWrapMode::Wrap;
    int size = BestFitPixelSize(*font, "Google Play Sign In", settings, rect, 10, 80);
    // Tells independently of the search whether a size fits: the wrapped lines together must not
    // exceed the height, nor any single line the width.
    auto fits = [&](int px) {
        auto lines = BreakLines(*font, px, "Google Play Sign In", rect.width);
        if (font->LineHeight(px) * int(lines.size()) > rect.height) return false;
        for (auto& l : lines)
            if (font->MeasureWidth(px, l) > rect.width) return false;
        return true;
    };
    EXPECT_TRUE(fits(size));
    // One size larger must fail, which makes the result the largest of its neighbours and not just
    // one that fits.
    EXPECT_FALSE(fits(size + 1));
    // Staying strictly inside 10 to 80 shows that the text set the size, not a bound of the
    // search.
    EXPECT_GT(size, 10);
    EXPECT_LT(size, 80);
    EXPECT_EQ(BestFitPixelSize(*font, "x", settings, {0, 0, 1, 1}, 12, 40), 12);  // none fits
}

}  // namespace
}  // namespace qm
