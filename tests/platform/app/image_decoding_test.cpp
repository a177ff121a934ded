// The game's picture decoder reads the sprite sheets' PNGs itself and hands everything else to
// the back end's decoder; either way a picture decodes to the same pixels.
#include "platform/app/image_decoding.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/resources/image_decoder.h"
#include "platform/sdl/sdl_decoders.h"

namespace qm {
namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Counts the pictures it is asked for and answers with one red pixel.
class CountingDecoder final : public ImageDecoder {
public:
    bool Decode(std::span<const uint8_t>, DecodedImage& out, std::string&) override {
        ++calls;
        out = {1, 1, {255, 0, 0, 255}};
        return true;
    }
    int calls = 0;
};

class ImageDecodingTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSdlImageDecoder();
        sdl = CurrentImageDecoder();
        InstallImageDecoder(&counting);
        game = CurrentImageDecoder();
    }
    void TearDown() override { InstallSdlImageDecoder(); }
    ImageDecoder* sdl = nullptr;
    ImageDecoder* game = nullptr;
    CountingDecoder counting;
};

TEST_F(ImageDecodingTest, SpriteSheetsDecodeToSdlImagesPixelsWithoutTheBackEnd) {
    int sheets = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(QM_SOURCE_DIR "/assets/Game/Sprites/UI")) {
        if (entry.path().extension() != ".png") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<uint8_t> bytes = ReadAll(entry.path());
        DecodedImage mine, theirs;
        std::string error;
        ASSERT_TRUE(game->Decode(bytes, mine, error)) << error;
        ASSERT_TRUE(sdl->Decode(bytes, theirs, error)) << error;
        EXPECT_EQ(mine.width, theirs.width);
        EXPECT_EQ(mine.height, theirs.height);
        EXPECT_TRUE(mine.rgba == theirs.rgba);
        ++sheets;
    }
    EXPECT_GT(sheets, 0);
    EXPECT_EQ(counting.calls, 0);
}

TEST_F(ImageDecodingTest, OtherPicturesGoToTheBackEnd) {
    // A BMP, a PNG with a stated gamma, a JPEG's first bytes, a damaged PNG: none is read here.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    std::vector<uint8_t> bmp(4096);
    SDL_RWops* rw = SDL_RWFromMem(bmp.data(), static_cast<int>(bmp.size()));
    ASSERT_EQ(SDL_SaveBMP_RW(surface, rw, 0), 0);
    bmp.resize(static_cast<size_t>(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(surface);

    std::vector<uint8_t> png = ReadAll(QM_SOURCE_DIR "/assets/Game/Sprites/UI/pill.png");
    ASSERT_GT(png.size(), 33u);
    std::vector<uint8_t> gamma(png.begin(), png.begin() + 33);  // signature and header
    const uint8_t gamaChunk[] = {0, 0, 0, 4, 'g', 'A', 'M', 'A', 0, 0, 0xB1, 0x8F, 0, 0, 0, 0};
    gamma.insert(gamma.end(), std::begin(gamaChunk), std::end(gamaChunk));
    gamma.insert(gamma.end(), png.begin() + 33, png.end());
    std::vector<uint8_t> damaged(png.begin(), png.begin() + png.size() / 2);
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10};

    int expected = 0;
    for (const auto& bytes : {bmp, gamma, jpeg}) {
        DecodedImage out;
        std::string error;
        EXPECT_TRUE(game->Decode(bytes, out, error));
        EXPECT_EQ(counting.calls, ++expected);
    }
    // libpng refuses the damaged one; the back end gets its turn (and here answers).
    DecodedImage out;
    std::string error;
    EXPECT_TRUE(game->Decode(damaged, out, error));
    EXPECT_EQ(counting.calls, expected + 1);
}

TEST_F(ImageDecodingTest, WithoutAFallbackADamagedPngIsAClearError) {
    InstallImageDecoder(nullptr);
    std::vector<uint8_t> png = ReadAll(QM_SOURCE_DIR "/assets/Game/Sprites/UI/pill.png");
    png.resize(png.size() / 2);
    DecodedImage out;
    std::string error;
    EXPECT_FALSE(game->Decode(png, out, error));
    EXPECT_NE(error.find("PNG"), std::string::npos) << error;
    EXPECT_FALSE(game->Decode({}, out, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qm
