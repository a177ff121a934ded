/*
 * Checks what a DrawList records and how SliceParts cuts a bordered rectangle, without drawing a
 * pixel. The slice table gives every expected part in full. The list tests call the drawing
 * methods, then look at the recorded commands, compare two lists, or pass one to a
 * RecordingBackend, which keeps the last list and counts frames.
 */
#include "platform/render/draw_list.h"

#include <gtest/gtest.h>

#include "platform/render/backend.h"

namespace qm {
// Readable failures: gtest finds this by argument-dependent lookup.
void PrintTo(const SlicePart& p, std::ostream* os) {
    *os << "{src " << p.source.x << "," << p.source.y << " " << p.source.width << "x"
        << p.source.height << " -> " << p.rect.x << "," << p.rect.y << " " << p.rect.width << "x"
        << p.rect.height << "}";
}

namespace {

// The border runs left, low y, right, high y. The scale applies to the drawn borders only, never
// to the source.
struct SliceCase {
    const char* what;
    Rect source;
    Border border;
    float scale;
    Rect rect;
    std::vector<SlicePart> parts;
};

TEST(SlicePartsTest, Table) {
    // Parts come row by row from the lowest y, and empty ones are left out. In the second case the
    // width of 100 splits into 2 × 2 = 4, 84 and 6 × 2 = 12, and the zero border drops the third
    // row, leaving six parts. In the third, borders of 10 and 20 must fit in 15, so they are
    // halved to 5 and 10 while their source pieces stay whole.
    const SliceCase cases[] = {
        {"corners kept, edges and centre stretched",
         {0, 0, 30, 30},
         {10, 10, 10, 10},
         1,
         {100, 200, 90, 60},
         {
             {{0, 0, 10, 10}, {100, 200, 10, 10}},
             {{10, 0, 10, 10}, {110, 200, 70, 10}},
             {{20, 0, 10, 10}, {180, 200, 10, 10}},
             {{0, 10, 10, 10}, {100, 210, 10, 40}},
             {{10, 10, 10, 10}, {110, 210, 70, 40}},
             {{20, 10, 10, 10}, {180, 210, 10, 40}},
             {{0, 20, 10, 10}, {100, 250, 10, 10}},
             {{10, 20, 10, 10}, {110, 250, 70, 10}},
             {{20, 20, 10, 10}, {180, 250, 10, 10}},
         }},
        {"uneven borders, sprite inside a sheet, borders scaled by 2",
         {40, 8, 20, 16},
         {2, 4, 6, 0},
         2,
         {0, 0, 100, 50},
         {
             {{40, 8, 2, 4}, {0, 0, 4, 8}},
             {{42, 8, 12, 4}, {4, 0, 84, 8}},
             {{54, 8, 6, 4}, {88, 0, 12, 8}},
             {{40, 12, 2, 12}, {0, 8, 4, 42}},
             {{42, 12, 12, 12}, {4, 8, 84, 42}},
             {{54, 12, 6, 12}, {88, 8, 12, 42}},
         }},
        {"smaller than its borders: the borders shrink in proportion, no centre",
         {0, 0, 30, 30},
         {10, 0, 20, 0},
         1,
         {0, 0, 15, 30},
         {
             {{0, 0, 10, 30}, {0, 0, 5, 30}},
             {{10, 0, 20, 30}, {5, 0, 10, 30}},
         }},
        {"no borders: one part", {0, 0, 8, 8}, {}, 1, {1, 1, 4, 4}, {{{0, 0, 8, 8}, {1, 1, 4, 4}}}},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SliceParts(c.source, c.border, c.scale, c.rect), c.parts);
    }
}

TEST(DrawListTest, InvisibleDrawsAreLeftOutButClipsAlwaysPair) {
    DrawList list;
    // An empty clip is still recorded: leaving it out would leave the PopClip below without a
    // partner.
    list.PushClip({0, 0, 0, 0});
    list.SolidRect({0, 0, 10, 10}, Color{1, 0, 0, 0});  // fully transparent
    list.SolidRect({0, 0, 0, 10}, Color::White());      // no area
    // Text without a font is dropped too, though its box and colour are visible.
    list.Text(nullptr, 12, "x", {0, 0, 10, 10}, Color::White());
    list.SolidRect({0, 0, 10, 10}, Color::White());
    list.PopClip();
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(list.Commands()[0].kind, DrawKind::PushClip);
    EXPECT_EQ(list.Commands()[1].kind, DrawKind::Quad);
    EXPECT_EQ(list.Commands()[2].kind, DrawKind::PopClip);

    RecordingBackend rec(320, 240);
    rec.Draw(list, Color(0, 0, 0, 1));
    EXPECT_EQ(rec.Last().Size(), 3u);
    EXPECT_EQ(rec.Frames(), 1);
}

}  // namespace
TEST(DrawListTest, SamePictureMeansEveryCommandFieldEqual) {
    DrawList a, b;
    a.SolidRect({0, 0, 10, 10}, Color::White());
    b.SolidRect({0, 0, 10, 10}, Color::White());
    EXPECT_EQ(a, b);
    // Cleared before each variation, so that b differs from a in one thing only: first the height,
    // then the alpha, then one command more.
    b.Clear();
    b.SolidRect({0, 0, 10, 11}, Color::White());
    EXPECT_NE(a, b);
    b.Clear();
    b.SolidRect({0, 0, 10, 10}, Color(1, 1, 1, 0.5f));
    EXPECT_NE(a, b);
    b.Clear();
    b.SolidRect({0, 0, 10, 10}, Color::White());
    b.PushClip({0, 0, 5, 5});
    EXPECT_NE(a, b);
}

}  // namespace qm
