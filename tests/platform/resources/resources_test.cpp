/*
 * Checks resource loading end to end: pictures with their optional JSON sprite index, textures
 * built from raw or encoded bytes, and fonts. The sheet tests write files into a temporary assets
 * folder, load them through the cached Resources calls and compare the result with what was
 * written. The texture tests call the factories directly, and the font tests do both. Failure
 * cases hold a Log::Capture while loading, so they can check the messages along with the fallback
 * that comes back. The assets root and the cache are shared state, so tests that depend on them
 * set them up first.
 */
#include "platform/resources/resources.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/assets.h"
#include "platform/base/log.h"
#include "platform/bundle/bundle.h"

namespace qm {
namespace {

// The content code needs the bundle's index records and the engine's sprites side by side.
static_assert(!std::is_same_v<Sprite, BundleSprite>);

// A private assets folder with a sprite sheet made on the spot.
class SheetTest : public ::testing::Test {
protected:
    // The test's own name is part of the folder name, so two tests of this fixture do not write
    // into each other's files.
    void SetUp() override {
        // The font tests resolve real files through the same root, so it has to be kept here and
        // put back in TearDown.
        savedRoot_ = Assets::Root();
        root_ = std::filesystem::temp_directory_path() /
                ("qm_sheet_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root_ / "Sprites");
        Assets::SetRoot(root_);
        // Results cached under the former root must not answer for the same relative path in this
        // folder.
        Resources::ClearCache();
    }
    // The root is restored before the folder is deleted, so it does not name a removed folder even
    // for a moment.
    void TearDown() override {
        Resources::ClearCache();
        Assets::SetRoot(savedRoot_);
        std::filesystem::remove_all(root_);
    }
    // A width × height PNG whose pixel at (x, y) from the lower left has red = x, green = y.
    void WritePng(const std::string& name, int width, int height) {
        // RGBA32 means the bytes lie in memory as red, green, blue, alpha on either byte order,
        // which lets WritePng fill them one by one.
        SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x) {
                // Rows are stepped by pitch and not by width * 4, because SDL may pad a row.
                auto* p = static_cast<uint8_t*>(s->pixels) + row * s->pitch + x * 4;
                // Surface rows run downwards and y runs upwards, hence the flip: in a picture 32
                // high, row 22 gets green 32 - 1 - 22 = 9. Values wrap above 255, so pictures
                // wider or higher than 256 would repeat colours.
                p[0] = uint8_t(x), p[1] = uint8_t(height - 1 - row), p[2] = 7, p[3] = 255;
            }
        // A failed ASSERT leaves only this helper; the calling test still goes on to its load.
        ASSERT_EQ(IMG_SavePNG(s, (root_ / "Sprites" / (name + ".png")).string().c_str()), 0);
        SDL_FreeSurface(s);
    }
    // Takes a path below the root with its extension, unlike WritePng, which wants a bare name.
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // test loads it.
    void WriteText(const std::string& file, const std::string& text) {
        std::ofstream(root_ / file, std::ios::binary) << text;
    }
    std::filesystem::path root_, savedRoot_;
};

// The index lists stars_2 first, so an implementation that sorted by name or by position in the
// picture would fail here.
TEST_F(SheetTest, SpritesKeepStoredOrderRectsBordersAndPivots) {
    WritePng("stars", 64, 32);
    // stars_0 leaves out border and pivot and stars_1 leaves out border, to show the defaults: no
    // border, and a pivot at the centre (0.5, 0.5).
    WriteText("Sprites/stars.json", R"({"pixelsPerUnit": 50, "sprites": [
        {"name": "stars_2", "rect": [32, 0, 32, 16], "border": [4, 3, 2, 1], "pivot": [0, 1]},
        {"name": "stars_0", "rect": [0, 0, 32, 16]},
        {"name": "stars_1", "rect": [0, 16, 16, 16], "pivot": [0.25, 0.75]}]})");

    std::vector<SpritePtr> all = Resources::LoadAllSprites("Sprites/stars");
    // The size is asserted, not just expected, because the lines below index into the vector.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->Name(), "stars_2");
    EXPECT_EQ(all[1]->Name(), "stars_0");
    EXPECT_EQ(all[2]->Name(), "stars_1");
    EXPECT_EQ(all[0]->TextureRect(), (Rect{32, 0, 32, 16}));
    EXPECT_EQ(all[2]->TextureRect(), (Rect{0, 16, 16, 16}));
    EXPECT_EQ(all[0]->GetBorder(), (Border{4, 3, 2, 1}));
    EXPECT_TRUE(all[1]->GetBorder().IsZero());
    EXPECT_EQ(all[0]->Pivot(), (Vec2{0, 1}));
    EXPECT_EQ(all[1]->Pivot(), (Vec2{0.5f, 0.5f}));
    EXPECT_EQ(all[2]->Pivot(), (Vec2{0.25f, 0.75f}));
    EXPECT_EQ(all[0]->PixelsPerUnit(), 50);
    // All sprites share one texture, whose lower-left pixel is (0, 0) of the picture.
    EXPECT_EQ(all[0]->GetTexture(), all[2]->GetTexture());
    EXPECT_EQ(all[0]->GetTexture()->PixelAt(5, 9), ColorFromBytes(5, 9, 7));

    // Loaded as one sprite: the first in stored order, the same object as in the sheet.
    EXPECT_EQ(Resources::LoadSprite("Sprites/stars"), all[0]);
    EXPECT_EQ(Resources::LoadSprite("Sprites/stars", "stars_1"), all[2]);
    // An unknown name gives null; it does not fall back to the first sprite as a call without a
    // name does.
    EXPECT_EQ(Resources::LoadSprite("Sprites/stars", "stars_9"), nullptr);
}

// With no JSON beside the picture, the sprite takes the file's name, the full 20 × 10 rect and a
// centred pivot.
TEST_F(SheetTest, ImageWithoutIndexIsOneWholeSprite) {
    WritePng("wrong", 20, 10);
    std::vector<SpritePtr> all = Resources::LoadAllSprites("Sprites/wrong");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->Name(), "wrong");
    EXPECT_EQ(all[0]->TextureRect(), (Rect{0, 0, 20, 10}));
    EXPECT_EQ(all[0]->Pivot(), (Vec2{0.5f, 0.5f}));
}

// Three calls on one missing path, for sprites and for a texture, may log a single error between
// them, so the first miss has to be remembered across the different kinds of lookup.
TEST_F(SheetTest, MissingResourceIsLoggedOnceAndGivesNothing) {
    Log::Capture log;
    EXPECT_TRUE(Resources::LoadAllSprites("Sprites/nothing").empty());
    EXPECT_EQ(Resources::LoadSprite("Sprites/nothing"), nullptr);
    EXPECT_EQ(Resources::LoadTexture("Sprites/nothing"), nullptr);
    EXPECT_TRUE(log.Contains("Resource not found: Sprites/nothing"));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

// The path climbs out of the root and comes straight back to a picture that does exist. Null
// therefore shows that the path was refused for its form, not because the file was absent.
TEST_F(SheetTest, PathsLeavingTheAssetsFolderAreNotFound) {
    WritePng("inside", 4, 4);
    Log::Capture log;
    EXPECT_EQ(Resources::LoadSprite("../" + root_.filename().string() + "/Sprites/inside"),
              nullptr);
}

// The picture's bytes cannot be decoded, but both index entries survive with their names on the
// placeholder texture, so code that asks for "locked" still gets a sprite. The bad picture costs
// one error, not one per sprite.
TEST_F(SheetTest, CorruptImageKeepsTheIndexOverThePlaceholder) {
    WriteText("Sprites/level.png", "this is not a picture");
    WriteText("Sprites/level.json",
              R"({"sprites": [{"name": "open", "rect": [0, 0, 10, 10], "border": [1, 1, 1, 1]},
                              {"name": "locked", "rect": [10, 0, 10, 10]}]})");
    Log::Capture log;
    std::vector<SpritePtr> all = Resources::LoadAllSprites("Sprites/level");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]->Name(), "locked");
    EXPECT_TRUE(all[0]->GetTexture()->IsPlaceholder());
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(SheetTest, BrokenIndexFallsBackToTheWholeImage) {
    // One index text with the number of sprites that should come out of it and the messages it
    // should cause.
    struct Case {
        const char* index;
        size_t sprites;
        int errors, warnings;
    };
    // An index that is unusable as a whole costs an error and gives the whole image as one sprite.
    // In a usable list, a bad entry costs a warning and is dropped: "a" without a rect leaves only
    // "b", and a rect holding the text "4" leaves no sprite at all. In the last case the rect runs
    // from x = 2 to 42 in a picture 8 wide and its borders add up to 18; the sprite is kept but
    // cut to fit, with one warning.
    const Case cases[] = {
        {"{\"sprites\": [", 1, 1, 0},  // not JSON
        {"[1, 2, 3]", 1, 1, 0},        // no sprite list
        {R"({"sprites": [{"name": "a"}, {"name": "b", "rect": [0, 0, 4, 4]}]})", 1, 0, 1},
        {R"({"sprites": [{"name": "a", "rect": [0, 0, "4", 4]}]})", 0, 0, 1},
        {R"({"sprites": [{"name": "a", "rect": [2, 2, 40, 4], "border": [9, 0, 9, 0]}]})", 1, 0, 1},
    };
    WritePng("icons", 8, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Each round uses the same path, so without this the first round's sprites would be
        // returned again and the new index never read.
        Resources::ClearCache();
        WriteText("Sprites/icons.json", c.index);
        Log::Capture log;
        std::vector<SpritePtr> all = Resources::LoadAllSprites("Sprites/icons");
        EXPECT_EQ(all.size(), c.sprites);
        EXPECT_EQ(log.Count(LogLevel::Error), c.errors);
        EXPECT_EQ(log.Count(LogLevel::Warning), c.warnings);
        for (const SpritePtr& s : all) {
            // Whatever the index says, a sprite stays inside its picture, borders inside it.
            const Rect& r = s->TextureRect();
            EXPECT_GE(r.x, 0);
            EXPECT_LE(r.XMax(), 8);
            EXPECT_LE(s->GetBorder().left + s->GetBorder().right, r.width);
        }
    }
}

TEST(TextureTest, RgbaPixelsAreTopRowFirstAndCheckedForSize) {
    // Two rows: the top one red, the bottom one blue.
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 0, 255, 255};
    // The bytes come top row first while PixelAt counts y upwards, so in a picture two high the
    // first four bytes are found at (0, 1).
    TexturePtr t = Texture::FromRgba(1, 2, px, "two");
    EXPECT_EQ(t->PixelAt(0, 1), ColorFromBytes(255, 0, 0));
    EXPECT_EQ(t->PixelAt(0, 0), ColorFromBytes(0, 0, 255));

    Log::Capture log;
    // A 2 × 2 picture needs 16 bytes and px has 8. The result is a placeholder, not null.
    EXPECT_TRUE(Texture::FromRgba(2, 2, px, "short")->IsPlaceholder());
    EXPECT_TRUE(log.Contains("Invalid texture pixels: short"));
}

// The texture reports the full 100 × 50 size although only 3 × 2 pixels are supplied. The region
// covers x 10 to 12 and y 20 to 21; a read outside it gives a clear colour.
TEST(TextureTest, VirtualTextureHoldsOnlyItsRegion) {
    std::vector<uint8_t> px(3 * 2 * 4, 200);
    TexturePtr t = Texture::FromRgbaRegion(100, 50, RectI{10, 20, 3, 2}, px, "level7d");
    EXPECT_EQ(t->Width(), 100);
    EXPECT_EQ(t->Height(), 50);
    EXPECT_EQ(t->PixelAt(10, 20), ColorFromBytes(200, 200, 200, 200));
    EXPECT_EQ(t->PixelAt(12, 21), ColorFromBytes(200, 200, 200, 200));
    // The first column past the region: 10 + 3 = 13.
    EXPECT_EQ(t->PixelAt(13, 21), Color::Clear());
    EXPECT_EQ(t->PixelAt(0, 0), Color::Clear());

    Log::Capture log;
    // The region has to fit the full size: 98 + 3 = 101 is one column too many for a width of 100.
    EXPECT_TRUE(Texture::FromRgbaRegion(100, 50, RectI{98, 0, 3, 2}, px, "out")->IsPlaceholder());

    // The sprite's rect is in the full texture's coordinates, not relative to the stored region.
    // Without a value of its own it gets 100 pixels per unit.
    SpritePtr s = Sprite::Create(t, Rect{10, 20, 3, 2}, Vec2{0, 0});
    EXPECT_EQ(s->TextureRect(), (Rect{10, 20, 3, 2}));
    EXPECT_EQ(s->PixelsPerUnit(), 100);
}

TEST(TextureTest, DecodeRejectsGarbageWithThePlaceholder) {
    Log::Capture log;
    // Starts like a real PNG signature, so a check of the first four bytes alone would let it
    // through.
    const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_TRUE(Texture::Decode(junk, "junk")->IsPlaceholder());
    // Counted before LoadFile runs, so the one error belongs to Decode.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(Texture::LoadFile("/nonexistent/picture.png")->IsPlaceholder());
}

TEST(FontTest, GameFontsLoadAndMeasure) {
    // Makes the loads below happen under their own log capture, not come ready from an earlier
    // test's cache.
    Resources::ClearCache();
    for (const char* path : {"Fonts/Lato-Regular", "Fonts/Quicksand-Bold"}) {
        SCOPED_TRACE(path);
        Log::Capture log;
        FontPtr font = Resources::LoadFont(path);
        ASSERT_TRUE(font);
        EXPECT_TRUE(font->Usable());
        EXPECT_EQ(log.Count(LogLevel::Error), 0);
        // Only relations between widths are checked, not exact pixels: more and wider letters, or
        // a larger size, must measure wider.
        int narrow = font->MeasureWidth(40, "ii"), wide = font->MeasureWidth(40, "WWWW");
        EXPECT_GT(narrow, 0);
        EXPECT_GT(wide, narrow);
        EXPECT_GT(font->MeasureWidth(80, "WWWW"), wide);
        EXPECT_GE(font->LineHeight(40), 40);
        EXPECT_EQ(Resources::LoadFont(path), font);  // cached
    }
}

TEST(FontTest, SizesUsedInTurnMeasureAndDrawAsEachSizeAlone) {
    // One font's sizes share its opened file and take turns at it: every answer is the one a
    // font used at that size only gives.
    const auto file = Assets::Resolve("Fonts/Quicksand-Bold", {".ttf"});
    ASSERT_TRUE(file);
    FontPtr shared = Font::FromFile(*file, "shared");
    struct Seen {
        int width, lineHeight, ascent;
        LineBitmap line;
    };
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    auto look = [](Font& font, int size) {
        Seen seen{
            font.MeasureWidth(size, "Quillmoss"), font.LineHeight(size), font.Ascent(size), {}};
        EXPECT_TRUE(font.Rasterise(size, "Spot it", seen.line));
        return seen;
    };
    // 18 and 32 each come back after another size has been used, which would expose metrics or
    // glyphs left over from the size before.
    const int sizes[] = {18, 32, 18, 47, 32};
    for (int size : sizes) {
        SCOPED_TRACE(size);
        const Seen turn = look(*shared, size);
        // Opened afresh in each round, so this font has only ever seen the one size.
        FontPtr alone = Font::FromFile(*file, "alone");
        const Seen single = look(*alone, size);
        EXPECT_EQ(turn.width, single.width);
        EXPECT_EQ(turn.lineHeight, single.lineHeight);
        EXPECT_EQ(turn.ascent, single.ascent);
        EXPECT_EQ(turn.line.width, single.line.width);
        EXPECT_EQ(turn.line.height, single.line.height);
        EXPECT_TRUE(turn.line.rgba == single.line.rgba);
    }
}

TEST(FontTest, MissingFontFallsBackAndStillMeasures) {
    Resources::ClearCache();
    Log::Capture log;
    // A missing font still gives a font object that measures text, so callers can lay out text
    // without a null check.
    FontPtr font = Resources::LoadFont("Fonts/NoSuchFont");
    ASSERT_TRUE(font);
    EXPECT_TRUE(log.Contains("Resource not found: Fonts/NoSuchFont"));
    EXPECT_GT(font->MeasureWidth(20, "abc"), 0);

    // A file that is not a font: unusable, measured by a fixed advance, logged once.
    FontPtr broken = Font::FromFile("/nonexistent/font.ttf", "broken");
    EXPECT_FALSE(broken->Usable());
    // Four characters at size 20 give 40, an advance of 10 each.
    EXPECT_EQ(broken->MeasureWidth(20, "abcd"), 40);
    EXPECT_EQ(broken->Face(20), nullptr);
}

}  // namespace
}  // namespace qm
