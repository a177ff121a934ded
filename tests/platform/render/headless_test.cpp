// The headless back end draws real pixels with SDL's software renderer and no video device.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/resources/resources.h"
#include "platform/sdl/sdl_renderer.h"

namespace qm {
namespace {

using Rgba8 = SdlBackend::Rgba8;

TexturePtr SolidTexture(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i)
        px.insert(px.end(), {r, g, b, a});
    return Texture::FromRgba(w, h, px, "solid");
}

// Within one step of the expected byte: the software blender rounds by truncation.
void ExpectNear(Rgba8 got, Rgba8 want) {
    EXPECT_NEAR(got.r, want.r, 1);
    EXPECT_NEAR(got.g, want.g, 1);
    EXPECT_NEAR(got.b, want.b, 1);
}

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = SdlBackend::CreateHeadless(40, 30);
        ASSERT_TRUE(backend);
    }
    std::unique_ptr<SdlBackend> backend;
    DrawList list;
};

TEST_F(HeadlessTest, OriginIsTheLowerLeftCorner) {
    list.SolidRect({0, 0, 10, 5}, ColorFromBytes(255, 0, 0));
    backend->Draw(list, Color{0, 0, 0, 1});
    EXPECT_EQ(backend->PixelAt(0, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(backend->PixelAt(9, 4), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(backend->PixelAt(10, 4), (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(backend->PixelAt(9, 5), (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(backend->PixelAt(0, 29), (Rgba8{0, 0, 0, 255}));
}

TEST_F(HeadlessTest, TintMultipliesAndAlphaBlends) {
    TexturePtr tex = SolidTexture(4, 4, 200, 100, 50);
    list.Quad(tex, {0, 0, 4, 4}, {0, 0, 10, 10}, Color::White());
    list.Quad(tex, {0, 0, 4, 4}, {10, 0, 10, 10}, ColorFromBytes(128, 255, 0));
    list.Quad(tex, {0, 0, 4, 4}, {20, 0, 10, 10}, Color{1, 1, 1, 0.5f});
    list.SolidRect({30, 0, 10, 10}, Color{1, 1, 1, 0.5f});
    backend->Draw(list, ColorFromBytes(0, 0, 100));
    ExpectNear(backend->PixelAt(5, 5), {200, 100, 50});
    ExpectNear(backend->PixelAt(15, 5), {100, 100, 0});
    ExpectNear(backend->PixelAt(25, 5), {100, 50, 75});  // half over (0, 0, 100)
    ExpectNear(backend->PixelAt(35, 5), {128, 128, 178});
    // A later draw covers an earlier one: the tree's order is the drawing order.
    list.Clear();
    list.SolidRect({0, 0, 40, 30}, ColorFromBytes(0, 255, 0));
    list.SolidRect({0, 0, 40, 30}, ColorFromBytes(255, 0, 0));
    backend->Draw(list, Color(0, 0, 0, 1));
    ExpectNear(backend->PixelAt(20, 20), {255, 0, 0});
}

TEST_F(HeadlessTest, SourceRectanglesCountFromTheBottomOfTheTexture) {
    // 1 × 2 texture: top row red, bottom row blue.
    TexturePtr tex = Texture::FromRgba(1, 2, {255, 0, 0, 255, 0, 0, 255, 255}, "rows");
    list.Quad(tex, {0, 0, 1, 1}, {0, 0, 10, 10}, Color::White());
    list.Quad(tex, {0, 1, 1, 1}, {10, 0, 10, 10}, Color::White());
    backend->Draw(list, Color(0, 0, 0, 1));
    ExpectNear(backend->PixelAt(5, 5), {0, 0, 255});
    ExpectNear(backend->PixelAt(15, 5), {255, 0, 0});
}

TEST_F(HeadlessTest, VirtualTextureDrawsOnlyItsRegion) {
    // A 40 × 30 "photograph" of which only (10, 10, 5, 5) holds pixels, as a difference does.
    std::vector<uint8_t> px;
    for (int i = 0; i < 25; ++i)
        px.insert(px.end(), {0, 255, 0, 255});
    TexturePtr tex = Texture::FromRgbaRegion(40, 30, RectI{10, 10, 5, 5}, px, "diff");
    list.Quad(tex, {10, 10, 5, 5}, {10, 10, 5, 5}, Color::White());
    list.Quad(tex, {0, 0, 40, 30}, {0, 0, 40, 30}, Color{1, 0, 0, 1});  // whole texture, red
    backend->Draw(list, Color(0, 0, 0, 1));
    ExpectNear(backend->PixelAt(12, 12), {0, 0, 0});  // covered by the red-tinted region
    list.Clear();
    list.Quad(tex, {10, 10, 5, 5}, {20, 0, 10, 10}, Color::White());
    backend->Draw(list, Color(0, 0, 0, 1));
    ExpectNear(backend->PixelAt(25, 5), {0, 255, 0});
    ExpectNear(backend->PixelAt(15, 5), {0, 0, 0});
}

TEST_F(HeadlessTest, NestedClipsIntersectAndPopRestores) {
    TexturePtr white = SolidTexture(2, 2, 255, 255, 255);
    list.PushClip({5, 5, 20, 20});
    list.PushClip({15, 0, 20, 20});  // meets the outer clip in (15, 5, 10, 15)
    list.Quad(white, {0, 0, 2, 2}, {0, 0, 40, 30}, ColorFromBytes(255, 0, 0));
    list.PopClip();
    list.SolidRect({0, 20, 40, 10}, ColorFromBytes(0, 0, 255));  // only (5..25, 20..25)
    list.PopClip();
    list.SolidRect({0, 28, 40, 2}, ColorFromBytes(0, 255, 0));  // no clip left
    backend->Draw(list, Color(0, 0, 0, 1));
    struct Probe {
        int x, y;
        Rgba8 want;
    };
    const Probe probes[] = {
        {15, 5, {255, 0, 0}},  {24, 19, {255, 0, 0}}, {14, 10, {0, 0, 0}}, {25, 10, {0, 0, 0}},
        {20, 4, {0, 0, 0}},    {10, 22, {0, 0, 255}}, {4, 22, {0, 0, 0}},  {10, 26, {0, 0, 0}},
        {20, 29, {0, 255, 0}}, {0, 28, {0, 255, 0}},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        ExpectNear(backend->PixelAt(p.x, p.y), p.want);
    }
}

TEST_F(HeadlessTest, EmptyClipHidesEverything) {
    list.PushClip({0, 0, 10, 10});
    list.PushClip({20, 20, 10, 10});
    list.SolidRect({0, 0, 40, 30}, ColorFromBytes(255, 0, 0));
    list.PopClip();
    list.PopClip();
    backend->Draw(list, Color(0, 0, 0, 1));
    ExpectNear(backend->PixelAt(5, 5), {0, 0, 0});
    ExpectNear(backend->PixelAt(25, 25), {0, 0, 0});
}

TEST_F(HeadlessTest, SlicedImageKeepsItsBorders) {
    // 3 × 3 texture: a red frame one pixel wide around a green centre, borders 1.
    std::vector<uint8_t> px;
    for (int i = 0; i < 9; ++i)
        px.insert(px.end(), i == 4 ? std::initializer_list<uint8_t>{0, 255, 0, 255}
                                   : std::initializer_list<uint8_t>{255, 0, 0, 255});
    TexturePtr tex = Texture::FromRgba(3, 3, px, "frame");
    list.Sliced(tex, {0, 0, 3, 3}, {1, 1, 1, 1}, 2, {0, 0, 20, 10}, Color::White());
    backend->Draw(list, Color(0, 0, 0, 1));
    ExpectNear(backend->PixelAt(0, 0), {255, 0, 0});
    ExpectNear(backend->PixelAt(1, 5), {255, 0, 0});  // left border: 2 pixels
    ExpectNear(backend->PixelAt(2, 5), {0, 255, 0});
    ExpectNear(backend->PixelAt(17, 5), {0, 255, 0});
    ExpectNear(backend->PixelAt(18, 5), {255, 0, 0});
    ExpectNear(backend->PixelAt(10, 8), {255, 0, 0});  // top border
    ExpectNear(backend->PixelAt(10, 7), {0, 255, 0});
}

// A picture of varied pixels, opaque or with alpha rising along each row.
TexturePtr Gradient(int w, int h, bool opaque) {
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.insert(px.end(), {uint8_t(x * 37 + y * 11), uint8_t(255 - y * 29),
                                 uint8_t(x * y * 13), uint8_t(opaque ? 255 : 40 + x * 30)});
    return Texture::FromRgba(w, h, px, "gradient");
}

// A pixel of an ARGB8888 frame (as DrawnBySdl reads it back).
Rgba8 FromArgb(uint32_t p) {
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF), int(p >> 24)};
}

// The largest difference between two pixels' colour channels (alpha left out).
int ColourOff(const Rgba8& a, const Rgba8& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The frame SDL's software renderer draws on its own when every quad goes straight to
// SDL_RenderCopy: textures uploaded as decoded, blended, stretched linearly at each draw.
struct Quad {
    TexturePtr texture;
    SDL_Rect source;  // stored rows, top first
    SDL_Rect rect;    // screen rows, top first
    Color color;
};
std::vector<uint32_t> DrawnBySdl(const std::vector<Quad>& quads, Color clear, int w, int h) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    SDL_SetRenderDrawColor(renderer, ColorByte(clear.r), ColorByte(clear.g), ColorByte(clear.b),
                           255);
    SDL_RenderClear(renderer);
    for (const Quad& q : quads) {
        const RectI& r = q.texture->Region();
        SDL_Texture* t =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, r.w, r.h);
        SDL_UpdateTexture(t, nullptr, q.texture->Pixels().data(), r.w * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        SDL_SetTextureColorMod(t, ColorByte(q.color.r), ColorByte(q.color.g), ColorByte(q.color.b));
        SDL_SetTextureAlphaMod(t, ColorByte(q.color.a));
        SDL_RenderCopy(renderer, t, &q.source, &q.rect);
        SDL_RenderFlush(renderer);
        SDL_DestroyTexture(t);
    }
    std::vector<uint32_t> out(size_t(w) * h);
    SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), w * 4);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return out;
}

TEST_F(HeadlessTest, ScaledPicturesKeptAtTheirSizeDrawTheSamePixelsAsSdl) {
    // Kept at its drawn size, a scaled picture is stretched once; an opaque one is copied
    // rather than blended unless it is faded. Each frame must match SDL's own drawing, the
    // first (copies made) and the second (copies reused), also where a draw leaves the screen,
    // and two sizes of one picture are two copies. The headless surface blends on its own:
    // SDL's blenders round each step their own way, a level per blend, so two blends one over
    // the other may differ by two, which no player sees.
    TexturePtr photo = Gradient(9, 7, true), badge = Gradient(5, 4, false);
    // A card: clear rows and columns around an opaque middle, with a soft row and column.
    std::vector<uint8_t> px;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            uint8_t a = y < 2 || x < 2 ? 0 : y == 2 || x == 2 ? 120 : 255;
            px.insert(px.end(), {uint8_t(x * 20), uint8_t(y * 25), 90, a});
        }
    TexturePtr card = Texture::FromRgba(12, 10, px, "card");
    const Color tint = ColorFromBytes(255, 200, 120), faded{1, 1, 1, 0.6f};
    const std::vector<Quad> quads = {
        {photo, {0, 0, 9, 7}, {0, 0, 23, 17}, Color::White()},
        {photo, {0, 0, 9, 7}, {22, 3, 7, 5}, tint},
        {photo, {2, 1, 5, 4}, {25, 12, 14, 13}, faded},
        {badge, {0, 0, 5, 4}, {3, 8, 17, 11}, Color::White()},
        {badge, {0, 0, 5, 4}, {30, 20, 16, 13}, tint},  // partly off the screen
        {photo, {0, 0, 9, 7}, {-6, 24, 12, 9}, Color::White()},
        {card, {0, 0, 12, 10}, {8, 2, 27, 23}, Color::White()},
        {card, {0, 0, 12, 10}, {1, 18, 19, 11}, tint},
        {card, {0, 0, 12, 10}, {20, 15, 18, 13}, faded},
    };
    for (const Quad& q : quads) {
        const RectI& r = q.texture->Region();
        Rect source{float(q.source.x), float(r.h - q.source.y - q.source.h), float(q.source.w),
                    float(q.source.h)};
        list.Quad(
            q.texture, source,
            {float(q.rect.x), float(30 - q.rect.y - q.rect.h), float(q.rect.w), float(q.rect.h)},
            q.color);
    }
    const Color clear = ColorFromBytes(20, 60, 100);
    const std::vector<uint32_t> want = DrawnBySdl(quads, clear, 40, 30);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        backend->Draw(list, clear);
        int differing = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const Rgba8 expected = FromArgb(want[size_t(29 - y) * 40 + x]);
                const Rgba8 got = backend->PixelAt(x, y);
                differing += std::max(ColourOff(got, expected), std::abs(got.a - expected.a)) > 2;
            }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(HeadlessTest, APictureFarLargerThanTheScreenIsDrawnAsSdlDrawsItWhole) {
    // A photograph zoomed twenty times, most of it off the screen: only the part that shows is
    // stretched, and it looks as SDL's own drawing of the whole picture does, inside a clip too.
    std::vector<uint8_t> px;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            px.insert(px.end(), {uint8_t(x * 20), uint8_t(y * 25), uint8_t(100 + x * y), 255});
    TexturePtr photo = Texture::FromRgba(12, 10, px, "photo");
    const Color clear = ColorFromBytes(20, 60, 100);
    // Screen rows top first: the picture from (-150, -100), 240 x 200.
    const std::vector<uint32_t> want = DrawnBySdl(
        {{photo, {0, 0, 12, 10}, {-150, -100, 240, 200}, Color::White()}}, clear, 40, 30);
    for (bool clipped : {false, true}) {
        SCOPED_TRACE(clipped ? "clipped" : "whole screen");
        list.Clear();
        if (clipped) list.PushClip({5, 5, 30, 20});
        list.Quad(photo, {0, 0, 12, 10}, {-150, 30 + 100 - 200, 240, 200}, Color::White());
        if (clipped) list.PopClip();
        backend->Draw(list, clear);
        int worst = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                bool inside = !clipped || (x >= 5 && x < 35 && y >= 5 && y < 25);
                const Rgba8 expected =
                    inside ? FromArgb(want[size_t(29 - y) * 40 + x]) : Rgba8{20, 60, 100, 255};
                worst = std::max(worst, ColourOff(backend->PixelAt(x, y), expected));
            }
        EXPECT_LE(worst, 2);
    }
}

TEST_F(HeadlessTest, AnOpaqueBackgroundOverTheScreenStandsForTheClearColour) {
    // Opaque: the frame is that colour; see-through: it is blended over the clear colour.
    list.SolidRect({-5, -5, 50, 40}, ColorFromBytes(10, 200, 30));
    list.SolidRect({0, 0, 10, 10}, ColorFromBytes(255, 0, 0, 128));
    backend->Draw(list, ColorFromBytes(0, 0, 255));
    EXPECT_EQ(backend->PixelAt(20, 20), (Rgba8{10, 200, 30, 255}));
    ExpectNear(backend->PixelAt(5, 5), {133, 99, 15});
    list.Clear();
    list.SolidRect({0, 0, 40, 30}, ColorFromBytes(255, 255, 255, 128));
    backend->Draw(list, ColorFromBytes(0, 0, 0));
    ExpectNear(backend->PixelAt(20, 20), {128, 128, 128});
}

TEST_F(HeadlessTest, StretchedPartsOfOneColourDrawLikeTheirCopyUnstretched) {
    // A sliced panel with a one-colour middle, tinted, and the same texture copied unstretched
    // (which the renderer blends itself): the same pixels. A middle of two colours still
    // stretches, and a see-through one still blends.
    std::vector<uint8_t> px;
    for (int i = 0; i < 9; ++i)
        px.insert(px.end(), i == 4 ? std::initializer_list<uint8_t>{201, 77, 140, 255}
                                   : std::initializer_list<uint8_t>{255, 0, 0, 255});
    TexturePtr frame = Texture::FromRgba(3, 3, px, "frame");
    TexturePtr solid = SolidTexture(1, 1, 201, 77, 140);
    TexturePtr glass = SolidTexture(2, 2, 0, 255, 0, 128);
    TexturePtr stripes = Texture::FromRgba(2, 1, {0, 0, 255, 255, 255, 255, 255, 255}, "stripes");
    const Color tint = ColorFromBytes(250, 128, 33);
    list.Sliced(frame, {0, 0, 3, 3}, {1, 1, 1, 1}, 1, {0, 0, 20, 10}, tint);
    list.Quad(solid, {0, 0, 1, 1}, {30, 0, 1, 1}, tint);
    list.Quad(glass, {0, 0, 2, 2}, {0, 20, 10, 10}, Color::White());
    list.Quad(stripes, {0, 0, 2, 1}, {20, 20, 20, 10}, Color::White());
    backend->Draw(list, ColorFromBytes(0, 0, 100));
    const Rgba8 copied = backend->PixelAt(30, 0);
    EXPECT_EQ(backend->PixelAt(10, 5), copied);
    EXPECT_EQ(backend->PixelAt(1, 1), copied);
    EXPECT_EQ(backend->PixelAt(18, 8), copied);
    ExpectNear(backend->PixelAt(0, 0), {250, 0, 0});  // the border keeps its colour
    ExpectNear(backend->PixelAt(5, 25), {0, 128, 50});
    ExpectNear(backend->PixelAt(21, 25), {0, 0, 255});
    ExpectNear(backend->PixelAt(38, 25), {255, 255, 255});
}

TEST_F(HeadlessTest, TextIsRasterisedOnceAndReusedInAnyColour) {
    FontPtr font = Resources::LoadFont("Fonts/Lato-Regular");
    list.Text(font, 20, "Hello", {2, 2, 36, 26}, Color::White());
    backend->Draw(list, Color(0, 0, 0, 1));
    EXPECT_EQ(backend->TextStats().misses, 1);
    EXPECT_EQ(backend->TextStats().hits, 0);

    // Some pixel of the line lit, none outside the box's columns or below its top line.
    int lit = 0, outside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            bool on = backend->PixelAt(x, y).r > 0;
            lit += on;
            outside += on && (x < 2 || y > 28);
        }
    EXPECT_GT(lit, 20);
    EXPECT_EQ(outside, 0);

    list.Clear();
    list.Text(font, 20, "Hello", {2, 2, 36, 26}, ColorFromBytes(255, 0, 0, 128));
    backend->Draw(list, Color(0, 0, 0, 1));
    EXPECT_EQ(backend->TextStats().misses, 1);
    EXPECT_EQ(backend->TextStats().hits, 1);
    int green = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            green += backend->PixelAt(x, y).g > 0;
    EXPECT_EQ(green, 0);

    list.Clear();
    list.Text(font, 21, "Hello", {2, 2, 36, 26}, Color::White());  // another size: a new line
    backend->Draw(list, Color(0, 0, 0, 1));
    EXPECT_EQ(backend->TextStats().misses, 2);
}

TEST_F(HeadlessTest, TextCacheIsBounded) {
    FontPtr font = Resources::LoadFont("Fonts/Lato-Regular");
    backend->SetTextCacheLimit(2);
    for (const char* word : {"one", "two", "three", "one"}) {
        list.Clear();
        list.Text(font, 12, word, {0, 0, 40, 30}, Color::White());
        backend->Draw(list, Color(0, 0, 0, 1));
    }
    TextCacheStats stats = backend->TextStats();
    EXPECT_EQ(stats.size, 2);
    EXPECT_EQ(stats.misses, 4);  // "one" was evicted by "three"
    EXPECT_EQ(stats.evictions, 2);
}

TEST_F(HeadlessTest, ScreenshotIsAPngOfTheFrame) {
    list.SolidRect({0, 0, 20, 30}, ColorFromBytes(10, 20, 30));
    list.Quad(Texture::Placeholder(), {0, 0, 1, 1}, {20, 0, 20, 30}, Color::White());
    backend->Draw(list, ColorFromBytes(255, 255, 255));
    auto file =
        std::filesystem::temp_directory_path() /
        ("qm_shot_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".png");
    ASSERT_TRUE(backend->SaveScreenshot(file));
    SDL_Surface* back = IMG_Load(file.string().c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->w, 40);
    EXPECT_EQ(back->h, 30);
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(back, SDL_PIXELFORMAT_RGBA32, 0);
    const auto* p = static_cast<const uint8_t*>(rgba->pixels) + (29 * rgba->pitch);  // bottom row
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 30);
    EXPECT_EQ(p[3], 255);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(back);
    std::filesystem::remove(file);
}

TEST_F(HeadlessTest, ResizeKeepsDrawing) {
    TexturePtr tex = SolidTexture(1, 1, 0, 0, 255);
    list.Quad(tex, {0, 0, 1, 1}, {0, 0, 100, 100}, Color::White());
    backend->Draw(list, Color(0, 0, 0, 1));
    backend->Resize(60, 80);
    EXPECT_EQ(backend->Width(), 60);
    EXPECT_EQ(backend->Height(), 80);
    backend->Draw(list, Color(0, 0, 0, 1));  // the texture is uploaded again to the new renderer
    ExpectNear(backend->PixelAt(59, 79), {0, 0, 255});
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The window back end on SDL's dummy video driver: no display, a software renderer.
TEST(WindowBackendTest, DrawsLikeTheHeadlessOne) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);  // unless the environment chose a driver
    if (std::string(getenv("SDL_VIDEODRIVER")) != "dummy") GTEST_SKIP() << "a real display";
    auto window = SdlBackend::CreateWindow("Quillmoss test", 64, 48);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->IsHeadless());
    EXPECT_EQ(window->Width(), 64);
    EXPECT_EQ(window->Height(), 48);
    DrawList list;
    list.SolidRect({0, 0, 32, 24}, ColorFromBytes(0, 128, 255));
    window->Draw(list, Color{0, 0, 0, 1});
    EXPECT_EQ(window->PixelAt(0, 0), (SdlBackend::Rgba8{0, 128, 255, 255}));
    EXPECT_EQ(window->PixelAt(40, 40), (SdlBackend::Rgba8{0, 0, 0, 255}));
    window->Present();
}

}  // namespace
}  // namespace qm
