// The UI, scene and resources libraries built into a program that links no SDL at all: with no
// image decoder and no font engine installed a picture is the placeholder, a label measures with
// the fixed advance, and the frame's draw list is still built.
#include <cstdint>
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

}  // namespace
}  // namespace qm
