// The feathered edge of a difference on picture B, as the real renderer draws it: across the
// edge the screen must go from the photograph's colour to the difference's without ever
// leaving the range between the two. A dark ring there (the transparent pixels around the
// difference read as black by the filtering that scales the sprite) shows every difference
// to the player at a glance.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/game.h"
#include "game/level_bundle.h"
#include "platform/bundle/image_codec.h"
#include "tests/game/game_fixture.h"
#include "tools/bundle/bundle_writer.h"
#include "tools/bundle/image_encode.h"

namespace qm {
namespace {

namespace bf = bundle_format;
using Bytes = std::vector<std::uint8_t>;

constexpr int kPhotoW = 300, kPhotoH = 200;
constexpr std::uint8_t kPhoto[3] = {180, 190, 200};    // picture A, and B around the difference
constexpr std::uint8_t kAltered[3] = {240, 230, 220};  // brighter in every channel
// The difference: a 60 x 60 sprite whose middle 40 x 40 is opaque, then a feather of two
// rings (2/3 and 1/3 opaque), then clear; lower-left origin on the photograph.
constexpr DiffPlace kPlace{120, 70, 60, 60};
constexpr int kCore = 10;  // clear margin plus feather, on each side of the opaque middle

std::uint8_t MaskAt(int i, int j) {
    int d =
        std::max({kCore - i, i - (kPlace.w - 1 - kCore), kCore - j, j - (kPlace.h - 1 - kCore), 0});
    return d == 0 ? 255 : d == 1 ? 170 : d == 2 ? 85 : 0;
}

// One level as the bundle tool packs a difference: its colour as JPEG, with the photograph's
// own colour where the mask is clear, and the exact mask as PNG.
Bytes FeatheredLevel() {
    BundleWriter writer;
    Bitmap photo{kPhotoW, kPhotoH, 4, Bytes(std::size_t(kPhotoW) * kPhotoH * 4, 255)};
    for (std::size_t p = 0; p < photo.pixels.size(); p += 4)
        std::copy(kPhoto, kPhoto + 3, &photo.pixels[p]);
    BundleSprite s;
    s.name = "level1";
    s.textureWidth = kPhotoW;
    s.textureHeight = kPhotoH;
    s.rect = {0, 0, kPhotoW, kPhotoH};
    s.alphaBlob = s.previewBlob = bf::kNoBlob;
    s.imageBlob = writer.AddBlob(EncodeJpeg(photo, 100, true).value(), bf::Codec::Jpeg);
    writer.AddSprite(s);

    Bitmap colour{kPlace.w, kPlace.h, 4, Bytes(std::size_t(kPlace.w) * kPlace.h * 4, 255)};
    Bitmap mask{kPlace.w, kPlace.h, 1, Bytes(std::size_t(kPlace.w) * kPlace.h)};
    for (int j = 0; j < kPlace.h; ++j)
        for (int i = 0; i < kPlace.w; ++i) {
            std::uint8_t a = MaskAt(i, j);
            mask.Row(j)[i] = a;
            std::copy_n(a ? kAltered : kPhoto, 3, colour.Row(j) + i * 4);
        }
    BundleSprite d = s;
    d.name = "level1d_0";
    d.rect = {kPlace.x, kPlace.y, kPlace.w, kPlace.h};
    d.imageBlob = writer.AddBlob(EncodeJpeg(colour, 100, true).value(), bf::Codec::Jpeg);
    d.alphaBlob = writer.AddBlob(EncodePng(mask).value(), bf::Codec::Png);
    writer.AddList("level1d", {writer.AddSprite(d)});
    return writer.Finish();
}

class OverlayEdge : public GameSceneTest {};

TEST_F(OverlayEdge, TheFeatherBlendsFromThePhotographToTheDifferenceWithNoDarkRing) {
    // A phone in portrait and a desktop window in landscape: the photograph is enlarged
    // differently on each, so the sprite is filtered at different steps.
    const std::pair<int, int> screens[] = {{1080, 2340}, {1920, 1080}};
    for (auto [width, height] : screens) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        MakeHarness({.width = width, .height = height, .bundle = false});
        auto opened = Bundle::FromBytes(FeatheredLevel());
        ASSERT_TRUE(opened) << opened.error();
        bundle = std::move(opened.value());
        LevelBundle::SetSource([b = bundle.get()] { return b; });
        ASSERT_TRUE(LoadGame());
        h->Step();
        ASSERT_EQ(Game::Instance->diffB.size(), 1u);

        std::filesystem::path shot = dataDir.parent_path() / "edge.png";
        ASSERT_TRUE(h->Screenshot(shot));
        std::ifstream in(shot, std::ios::binary);
        Bytes png{std::istreambuf_iterator<char>(in), {}};
        auto screen = DecodePng(png);
        ASSERT_TRUE(screen) << screen.error();

        // Every pixel of a band around the difference's rectangle on B, a few pixels beyond it
        // on each side, and the rows and columns through its middle.
        qm::Rect r = Game::Instance->diffB[0]->WorldRect();
        const int margin = 6;
        int worst = 0;
        std::string where;
        auto check = [&](int x, int y) {  // screen pixels, lower-left origin
            const std::uint8_t* p = screen->Row(screen->height - 1 - y) + std::size_t(x) * 4;
            for (int c = 0; c < 3; ++c) {
                int lo = std::min(kPhoto[c], kAltered[c]), hi = std::max(kPhoto[c], kAltered[c]);
                int out = std::max(lo - p[c], p[c] - hi);
                if (out > worst) {
                    worst = out;
                    where = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                            std::to_string(c) + " = " + std::to_string(p[c]);
                }
            }
        };
        int x0 = int(r.x) - margin, x1 = int(r.XMax()) + margin;
        int y0 = int(r.y) - margin, y1 = int(r.YMax()) + margin;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                check(x, y);
        // A few levels of JPEG error are allowed; the dark ring is tens of levels deep.
        EXPECT_LE(worst, 4) << "worst at " << where;
    }
}

}  // namespace
}  // namespace qm
