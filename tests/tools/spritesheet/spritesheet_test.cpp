// The colour under clear pixels of the packed sprites: a clear pixel beside a shape must carry
// the shape's colour, or drawing the sprite scaled mixes black into its edge.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/bundle/image_codec.h"
#include "tools/bundle/image_encode.h"
#include "tools/spritesheet/bleed.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Rgba = std::array<int, 4>;

Bitmap Clear(int w, int h) { return {w, h, 4, std::vector<std::uint8_t>(std::size_t(w) * h * 4)}; }

void Set(Bitmap& b, int x, int y, Rgba c) {
    for (int i = 0; i < 4; ++i)
        b.Row(y)[x * 4 + i] = std::uint8_t(c[std::size_t(i)]);
}

Rgba At(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.Row(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(BleedColour, EveryClearPixelTakesTheNearestShapesColourAndStaysClear) {
    Bitmap b = Clear(7, 5);
    Set(b, 0, 2, {200, 10, 10, 255});  // red at the left edge
    Set(b, 6, 2, {10, 10, 200, 128});  // half-clear blue at the right edge
    BleedColour(b);
    EXPECT_EQ(At(b, 0, 2), (Rgba{200, 10, 10, 255}));
    EXPECT_EQ(At(b, 6, 2), (Rgba{10, 10, 200, 128}));
    EXPECT_EQ(At(b, 1, 0), (Rgba{200, 10, 10, 0}));  // nearer the red: red, still clear
    EXPECT_EQ(At(b, 2, 4), (Rgba{200, 10, 10, 0}));
    EXPECT_EQ(At(b, 5, 4), (Rgba{10, 10, 200, 0}));
    Rgba middle = At(b, 3, 2);  // as near to both: between them
    EXPECT_GT(middle[0], 10);
    EXPECT_LT(middle[0], 200);
    EXPECT_EQ(middle[3], 0);
}

TEST(BleedColour, KnownPixelsKeepTheirColourEvenWhenClear) {
    Bitmap b = Clear(3, 1);
    Set(b, 0, 0, {0, 255, 0, 255});
    Set(b, 2, 0, {9, 9, 9, 0});  // clear but known: a sprite's own clear pixel
    BleedColour(b, {1, 0, 1});
    EXPECT_EQ(At(b, 2, 0), (Rgba{9, 9, 9, 0}));
    EXPECT_EQ(At(b, 1, 0), (Rgba{5, 132, 5, 0}));  // the mean of both neighbours
}

TEST(BleedColour, AWhollyClearImageIsLeftAlone) {
    Bitmap b = Clear(4, 4);
    Set(b, 1, 1, {7, 8, 9, 0});
    BleedColour(b);
    EXPECT_EQ(At(b, 1, 1), (Rgba{7, 8, 9, 0}));
}

void WritePng(const fs::path& path, const Bitmap& b) {
    auto png = EncodePng(b);
    ASSERT_TRUE(png) << png.error();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

// The tool end to end: two sprites with clear margins packed side by side. Their opaque
// pixels are unchanged, and the clear margins and the gap between them carry the colour of
// the sprite they border, not black and not the neighbour's.
TEST(SpritesheetTool, ClearMarginsAndGapsCarryTheirSpritesColour) {
    fs::path dir = fs::path(testing::TempDir()) / "spritesheet_tool";
    fs::remove_all(dir);
    fs::create_directories(dir / "images");
    const Rgba red{220, 40, 30, 255}, blue{30, 60, 230, 255};
    Bitmap a = Clear(6, 6), b = Clear(6, 6);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x) {
            Set(a, x, y, red);
            Set(b, x, y, blue);
        }
    WritePng(dir / "images" / "a.png", a);
    WritePng(dir / "images" / "b.png", b);
    std::ofstream(dir / "sheet.json")
        << R"({"sprites": [{"name": "a", "size": [6, 6]}, {"name": "b", "size": [6, 6]}]})";
    std::string command = std::string(QM_SPRITESHEET_TOOL) + " --sheet " +
                          (dir / "sheet.json").string() + " --images " + (dir / "images").string() +
                          " --out " + (dir / "out.png").string() + " --index " +
                          (dir / "out.json").string();
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::ifstream in(dir / "out.png", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto sheet = DecodePng(bytes, 4);
    ASSERT_TRUE(sheet) << sheet.error();
    ASSERT_EQ(sheet->width, 14);  // 6 + the 2-pixel gap + 6
    auto colour = [](Rgba c) { return Rgba{c[0], c[1], c[2], 0}; };
    EXPECT_EQ(At(*sheet, 2, 2), red);
    EXPECT_EQ(At(*sheet, 10, 2), blue);
    EXPECT_EQ(At(*sheet, 0, 0), colour(red));   // a's clear corner
    EXPECT_EQ(At(*sheet, 5, 3), colour(red));   // a's clear right margin
    EXPECT_EQ(At(*sheet, 8, 3), colour(blue));  // b's clear left margin
    EXPECT_EQ(At(*sheet, 6, 3), colour(red));   // the gap, beside a
    EXPECT_EQ(At(*sheet, 7, 3), colour(blue));  // the gap, beside b
}

}  // namespace
}  // namespace qm
