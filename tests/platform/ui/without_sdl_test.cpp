// The UI, scene and resources libraries built into a program that links no SDL at all: with no
// image decoder and no font engine installed a picture is the placeholder, a label measures with
// the fixed advance, and the frame's draw list is still built. And what a font asks of whatever
// engine is installed: each size opened once from the file's one copy, each text measured once.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources/font.h"
#include "platform/resources/image_decoder.h"
#include "platform/resources/texture.h"
#include "platform/ui/text.h"
#include "tests/platform/ui/ui_fixture.h"

namespace qm {
namespace {

TEST_F(UiTest, WithoutABackEndPicturesArePlaceholdersAndLabelsStillLayOutAndDraw) {
    ASSERT_EQ(CurrentImageDecoder(), nullptr);
    ASSERT_EQ(CurrentFontEngine(), nullptr);
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(Texture::Decode(png, "header only")->IsPlaceholder());

    FontPtr font = Font::FromBytes({1, 2, 3, 4}, "not opened");
    EXPECT_EQ(font->MeasureWidth(20, "abcd"), 40);

    ImageBox(canvas, "Back", {0, 0, 100, 40});
    Text* label = Box(canvas, "Label", {0, 0, 200, 50})->Add<Text>();
    label->font = font;
    label->text = "ready";
    label->fontSize = 10;
    Step();
    const DrawList& list = Ui::FrameDrawList();
    ASSERT_EQ(list.Size(), 2u);
    EXPECT_EQ(list.Commands()[0].kind, DrawKind::Quad);
    EXPECT_EQ(list.Commands()[1].kind, DrawKind::Text);
    EXPECT_EQ(list.TextOf(list.Commands()[1]), "ready");
}

// A font engine that counts what the font asks of it.
class CountingEngine final : public FontEngine {
public:
    struct Face final : FontFace {
        explicit Face(CountingEngine& e) : engine(e) {}
        int Ascent() const override { return 8; }
        int LineSkip() const override { return 12; }
        bool Measure(std::string_view text, int& width) override {
            ++engine.measures;
            width = static_cast<int>(text.size()) * 7;
            return true;
        }
        bool Rasterise(std::string_view, LineBitmap&, std::string& error) override {
            error = "not drawn here";
            return false;
        }
        CountingEngine& engine;
    };
    std::unique_ptr<FontFace> Open(std::shared_ptr<const std::vector<uint8_t>> bytes, int,
                                   std::string& error) override {
        ++opens;
        if (!bytes || bytes->empty()) {
            error = "no bytes";
            return nullptr;
        }
        lastBytes = bytes.get();
        return std::make_unique<Face>(*this);
    }
    int opens = 0, measures = 0;
    const std::vector<uint8_t>* lastBytes = nullptr;
};

TEST(FontCacheTest, EachSizeOpensOnceFromTheSameBytesAndATextIsMeasuredOncePerSize) {
    CountingEngine engine;
    SetFontEngine(&engine);
    FontPtr font = Font::FromBytes({1, 2, 3}, "counted");
    EXPECT_EQ(font->MeasureWidth(20, "Level 12"), 56);
    const std::vector<uint8_t>* first = engine.lastBytes;
    for (int pass = 0; pass < 3; ++pass) {  // a layout measuring its lines again, frame after frame
        EXPECT_EQ(font->MeasureWidth(20, "Level 12"), 56);
        EXPECT_EQ(font->MeasureWidth(20, std::string("Level 12 of 99").substr(0, 8)), 56);
    }
    EXPECT_EQ(font->MeasureWidth(32, "Level 12"), 56);  // another size: its own face and widths
    EXPECT_EQ(font->LineHeight(32), 12);
    EXPECT_EQ(engine.opens, 2);
    EXPECT_EQ(engine.measures, 2);
    EXPECT_EQ(engine.lastBytes, first);  // both sizes opened from the one copy of the file
    SetFontEngine(nullptr);
}

}  // namespace
}  // namespace qm
