// The bundle reader: what the writer packs comes back (names, rectangles, order, pixels), and
// damaged bundles give clear errors instead of crashes or huge allocations.
#include "platform/bundle/bundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "platform/bundle/bundle_format.h"
#include "tests/tools/bundle/fixture_levels.h"
#include "tools/bundle/bundle_writer.h"
#include "tools/bundle/image_encode.h"
#include "tools/bundle/level_pack.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
namespace bf = bundle_format;
using Bytes = std::vector<std::uint8_t>;

class BundleRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new fs::path(fixture::TempDir("bundle-read"));
        levels = new std::vector<fixture::FixtureLevel>(fixture::WriteLevels(*dir / "levels", 2));
        BundleWriter writer;
        auto stats = PackLevels(*dir / "levels", writer);
        ASSERT_TRUE(stats) << stats.error();
        const Bytes bytes = writer.Finish();
        std::ofstream(*dir / "bundle", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir);
        delete dir;
        delete levels;
    }
    void SetUp() override {
        auto opened = Bundle::Open(*dir / "bundle");
        ASSERT_TRUE(opened) << opened.error();
        bundle = std::move(opened.value());
    }
    static fs::path* dir;
    static std::vector<fixture::FixtureLevel>* levels;
    std::unique_ptr<Bundle> bundle;
};
fs::path* BundleRoundTrip::dir = nullptr;
std::vector<fixture::FixtureLevel>* BundleRoundTrip::levels = nullptr;

TEST_F(BundleRoundTrip, PhotographIsTheLevelSpriteWithItsPreview) {
    const fixture::FixtureLevel& level = (*levels)[1];
    const BundleSprite* photo = bundle->FindSprite("level2");
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->textureWidth, 240);
    EXPECT_EQ(photo->textureHeight, 160);
    EXPECT_EQ(photo->rect, (SpriteRect{0, 0, 240, 160}));
    auto decoded = bundle->Decode(*photo);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->sprite, photo);
    EXPECT_EQ(decoded->pixels.pixels, level.photo.pixels);  // a.jpg is stored as written

    auto preview = bundle->DecodePreview(*photo);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(preview->width, level.previewWidth);
    EXPECT_EQ(preview->height, level.previewHeight);
    // Reduced-size decoding of a 60 x 40 preview to cover 30 x 20 takes the 1/2 scale.
    auto half = bundle->DecodePreview(*photo, 30, 20);
    ASSERT_TRUE(half) << half.error();
    EXPECT_EQ(half->width, 30);
    EXPECT_EQ(half->height, 20);
    // And the photograph itself at a quarter of its size, for a level map without previews.
    auto quarter = bundle->DecodeReduced(*photo, 50, 40);
    ASSERT_TRUE(quarter) << quarter.error();
    EXPECT_EQ(quarter->width, 60);
    EXPECT_EQ(quarter->height, 40);
}

TEST_F(BundleRoundTrip, DifferencesKeepTheirOrderRectanglesAndExactAlpha) {
    for (const fixture::FixtureLevel& level : *levels) {
        const std::string list = "level" + std::to_string(level.level) + "d";
        const std::vector<const BundleSprite*> sprites = bundle->SubSprites(list);
        ASSERT_EQ(sprites.size(), level.diffs.size());
        int maxError = 0;
        double errorSum = 0;
        int errorCount = 0;
        // Under clear pixels: the photograph's own colour, for the filtering at the edge.
        int clearMaxError = 0;
        double clearErrorSum = 0;
        int clearCount = 0;
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            SCOPED_TRACE(sprites[i]->name);
            const fixture::FixtureDiff& diff = level.diffs[i];
            EXPECT_EQ(sprites[i]->name, list + "/" + std::to_string(i + 1));
            EXPECT_EQ(sprites[i]->rect, diff.rect);
            EXPECT_EQ(sprites[i]->textureWidth, 240);
            EXPECT_EQ(sprites[i]->textureHeight, 160);
            auto decoded = bundle->Decode(*sprites[i]);
            ASSERT_TRUE(decoded) << decoded.error();
            const Bitmap& got = decoded->pixels;
            ASSERT_EQ(got.width, diff.rect.width);
            ASSERT_EQ(got.height, diff.rect.height);
            const int top = level.photo.height - diff.rect.y - diff.rect.height;
            for (std::size_t p = 0; p < got.pixels.size(); p += 4) {
                ASSERT_EQ(got.pixels[p + 3], diff.overlay.pixels[p + 3]) << "pixel " << p / 4;
                if (got.pixels[p + 3] == 0) {
                    const int x = int(p / 4) % got.width, y = int(p / 4) / got.width;
                    const std::uint8_t* under =
                        level.photo.Row(top + y) + std::size_t(diff.rect.x + x) * 4;
                    for (int k = 0; k < 3; ++k) {
                        const int e = std::abs(int(got.pixels[p + k]) - int(under[k]));
                        clearMaxError = std::max(clearMaxError, e);
                        clearErrorSum += e;
                        ++clearCount;
                    }
                    continue;
                }
                for (int k = 0; k < 3; ++k) {
                    const int e =
                        std::abs(int(got.pixels[p + k]) - int(diff.overlay.pixels[p + k]));
                    maxError = std::max(maxError, e);
                    errorSum += e;
                    ++errorCount;
                }
            }
        }
        // JPEG at quality 85 stays close; a swapped channel or a shifted row would be far off.
        EXPECT_LE(maxError, 64);
        EXPECT_LE(errorSum / errorCount, 6.0);  // the fixture is noisy on purpose
        if (clearCount > 0) {
            EXPECT_LE(clearMaxError, 64);
            EXPECT_LE(clearErrorSum / clearCount, 6.0);
        }
    }
}

TEST_F(BundleRoundTrip, UnknownNamesAndKindsReadAsAbsent) {
    EXPECT_EQ(bundle->FindSprite("level3"), nullptr);
    EXPECT_EQ(bundle->FindSprite("level1d"), nullptr);  // a list, not a sprite
    EXPECT_TRUE(bundle->SubSprites("level3d").empty());
    EXPECT_TRUE(bundle->SubSprites("level1").empty());  // a sprite, not a list
    EXPECT_TRUE(bundle->Contains("level1d"));
    EXPECT_EQ(bundle->Names().size(), 2u * (1 + 10 + 1));
}

// --- damaged bundles ---------------------------------------------------------------------

Bytes TinyPng(int w, int h) {
    Bitmap b{w, h, 4, Bytes(std::size_t(w) * h * 4, 200)};
    return EncodePng(b).value();
}

// One 4 x 3 sprite in an 8 x 8 texture and a list naming it.
Bytes TinyBundle(const std::function<void(BundleWriter&, BundleSprite&)>& change = nullptr) {
    BundleWriter writer;
    BundleSprite sprite;
    sprite.name = "level1";
    sprite.textureWidth = 8;
    sprite.textureHeight = 8;
    sprite.rect = {2, 1, 4, 3};
    sprite.imageBlob = bf::kNoBlob;
    sprite.alphaBlob = bf::kNoBlob;
    sprite.previewBlob = bf::kNoBlob;
    if (change) change(writer, sprite);
    if (sprite.imageBlob == bf::kNoBlob)
        sprite.imageBlob = writer.AddBlob(TinyPng(4, 3), bf::Codec::Png);
    writer.AddSprite(sprite);
    writer.AddList("level1d", {0});
    return writer.Finish();
}

void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = std::uint8_t(value >> (8 * i));
}
void PutU64(Bytes& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        bytes[at + i] = std::uint8_t(value >> (8 * i));
}

TEST(BundleDamage, TinyBundleOpensAndDecodes) {
    auto bundle = Bundle::FromBytes(TinyBundle());
    ASSERT_TRUE(bundle) << bundle.error();
    auto decoded = (*bundle)->Decode(*(*bundle)->FindSprite("level1"));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->pixels.width, 4);

    // A sprite belongs to the bundle it came from; another bundle refuses it.
    auto other = Bundle::FromBytes(TinyBundle());
    ASSERT_TRUE(other);
    auto foreign = (*other)->Decode(*(*bundle)->FindSprite("level1"));
    ASSERT_FALSE(foreign);
    EXPECT_NE(foreign.error().find("not from this bundle"), std::string::npos);
}

TEST(BundleDamage, BrokenIndexFailsToOpenWithAClearError) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* error;  // a part of the expected message
    };
    const std::size_t blob0 = bf::kHeaderSize;  // first blob record
    const Case cases[] = {
        {"empty file", [](Bytes& b) { b.clear(); }, "too short"},
        {"wrong magic", [](Bytes& b) { b[0] = 'X'; }, "wrong magic"},
        {"newer format", [](Bytes& b) { PutU32(b, 8, 2); }, "format version 2"},
        {"truncated by one byte", [](Bytes& b) { b.pop_back(); }, "truncated"},
        {"truncated to the header", [](Bytes& b) { b.resize(bf::kHeaderSize); }, "truncated"},
        {"truncated, header size patched to match",
         [](Bytes& b) {
             b.resize(b.size() - 10);
             PutU64(b, 24, b.size());
         },
         "outside the file"},
        {"huge asset count", [](Bytes& b) { PutU32(b, 12, 0xFFFFFFFFu); }, "too many assets"},
        {"huge image count", [](Bytes& b) { PutU32(b, 16, 0xFFFFFFFFu); }, "too many images"},
        {"huge index size", [](Bytes& b) { PutU32(b, 20, 0xFFFFFFF0u); }, "index too large"},
        {"index past the end", [](Bytes& b) { PutU32(b, 20, std::uint32_t(b.size())); },
         "past the end"},
        {"more assets than the index holds", [](Bytes& b) { PutU32(b, 12, 3); }, "index ends"},
        {"image offset past the end", [&](Bytes& b) { PutU64(b, blob0, 1ull << 40); },
         "points outside"},
        {"image offset into the index", [&](Bytes& b) { PutU64(b, blob0, 4); }, "points outside"},
        {"image offset wrapping around", [&](Bytes& b) { PutU64(b, blob0, ~0ull - 2); },
         "points outside"},
        {"huge image size", [&](Bytes& b) { PutU32(b, blob0 + 8, 0xFFFFFFFFu); }, "bad size"},
        {"unknown codec", [&](Bytes& b) { b[blob0 + 12] = 9; }, "unknown codec"},
        {"unknown asset kind", [&](Bytes& b) { b[blob0 + 16] = 7; }, "unknown kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = TinyBundle();
        c.damage(bytes);
        auto bundle = Bundle::FromBytes(bytes);
        ASSERT_FALSE(bundle);
        EXPECT_NE(bundle.error().find(c.error), std::string::npos) << bundle.error();
    }
}

TEST(BundleDamage, InconsistentAssetsFailToOpen) {
    struct Case {
        const char* what;
        std::function<void(BundleWriter&, BundleSprite&)> change;
        const char* error;
    };
    const Case cases[] = {
        {"duplicate names",
         [](BundleWriter& w, BundleSprite& s) {
             s.imageBlob = w.AddBlob(TinyPng(4, 3), bf::Codec::Png);
             w.AddSprite(s);
         },
         "duplicate asset name level1"},
        {"rectangle outside the texture", [](BundleWriter&, BundleSprite& s) { s.rect.x = 6; },
         "outside its texture"},
        {"empty rectangle", [](BundleWriter&, BundleSprite& s) { s.rect.width = 0; },
         "outside its texture"},
        {"texture too large", [](BundleWriter&, BundleSprite& s) { s.textureWidth = 5000; },
         "bad texture size"},
        {"missing image", [](BundleWriter&, BundleSprite& s) { s.imageBlob = 5; }, "missing image"},
        {"bad name", [](BundleWriter&, BundleSprite& s) { s.name = "level 1"; }, "invalid name"},
        {"mask that is not PNG",
         [](BundleWriter& w, BundleSprite& s) {
             s.imageBlob = w.AddBlob(TinyPng(4, 3), bf::Codec::Png);
             s.alphaBlob = w.AddBlob(TinyPng(4, 3), bf::Codec::Jpeg);
         },
         "not PNG"},
        {"list naming a list", [](BundleWriter& w, BundleSprite&) { w.AddList("other", {1}); },
         "refers to a non-sprite"},
        {"list naming nothing", [](BundleWriter& w, BundleSprite&) { w.AddList("other", {40}); },
         "refers to a non-sprite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bundle = Bundle::FromBytes(TinyBundle(c.change));
        ASSERT_FALSE(bundle);
        EXPECT_NE(bundle.error().find(c.error), std::string::npos) << bundle.error();
    }
}

TEST(BundleDamage, CorruptImagesOpenButFailToDecode) {
    Bytes jpeg = EncodeJpeg(Bitmap{4, 3, 4, Bytes(48, 90)}, 90, true).value();
    Bytes truncatedJpeg(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    Bytes png = TinyPng(4, 3);
    Bytes brokenPng = png;
    const std::string idat = "IDAT";
    const auto data = std::search(png.begin(), png.end(), idat.begin(), idat.end()) - png.begin();
    brokenPng[std::size_t(data) + 6] ^= 0x55;  // inside the image data: the CRC no longer holds
    struct Case {
        const char* what;
        Bytes image;
        bf::Codec codec;
        const char* error;
    };
    const Case cases[] = {
        {"garbage JPEG", Bytes(64, 0x42), bf::Codec::Jpeg, "corrupt JPEG"},
        {"truncated JPEG", truncatedJpeg, bf::Codec::Jpeg, "corrupt JPEG"},
        {"garbage PNG", Bytes(64, 0x42), bf::Codec::Png, "corrupt PNG"},
        {"damaged PNG", brokenPng, bf::Codec::Png, "corrupt PNG"},
        {"PNG of another size", TinyPng(5, 3), bf::Codec::Png, "does not match"},
        {"PNG claiming a huge size",
         [] {
             Bytes b = TinyPng(4, 3);
             b[16] = 0x7F;  // IHDR width's high byte
             return b;
         }(),
         bf::Codec::Png, "corrupt PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bundle = Bundle::FromBytes(TinyBundle(
            [&](BundleWriter& w, BundleSprite& s) { s.imageBlob = w.AddBlob(c.image, c.codec); }));
        ASSERT_TRUE(bundle) << bundle.error();
        auto decoded = (*bundle)->Decode(*(*bundle)->FindSprite("level1"));
        ASSERT_FALSE(decoded);
        EXPECT_NE(decoded.error().find(c.error), std::string::npos) << decoded.error();
    }
}

TEST(BundleDamage, OpenNamesAMissingFile) {
    auto bundle = Bundle::Open("/nonexistent/levels");
    ASSERT_FALSE(bundle);
    EXPECT_NE(bundle.error().find("/nonexistent/levels"), std::string::npos);
}

}  // namespace
}  // namespace qm
