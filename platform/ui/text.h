#pragma once
// A text label: UTF-8 text in a font at a size in canvas units, coloured, aligned in the
// node's rectangle (text_layout.h for wrapping, truncation and best fit).
#include <string>

#include "platform/resources/font.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text_layout.h"

namespace qm {

class Text final : public Graphic {
public:
    static void Describe(ComponentType<Text>& type);
    void Awake() override;
    void Draw(DrawList& list, const DrawArgs& args) override;

    // The lines as last drawn (screen pixels), and the pixel size they were drawn at.
    const std::vector<TextLine>& Lines() const { return lines_; }
    int DrawnPixelSize() const { return drawnSize_; }

    // The largest size a scene may give, in canvas units: far beyond any screen, short of
    // pixel sizes whose glyph arithmetic would overflow.
    static constexpr int kMaxFontSize = 1000;

    std::string text;
    FontPtr font;       // the game's default font when a scene names none
    int fontSize = 14;  // canvas units
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    float lineSpacing = 1;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;  // canvas units
    int resizeTextMaxSize = 40;
    // A text field's caret after the last character (input_field.h sets it while focused).
    bool showCaret = false;

private:
    // The layout is kept until something that changes it does.
    struct Key {
        std::string text;
        const Font* font = nullptr;
        TextSettings settings;
        qm::Rect rect;
        bool bestFit = false;
        int minSize = 0, maxSize = 0;
        bool SameSettings(const Key& o) const;  // all but the text
    };
    Key key_;
    std::vector<TextLine> lines_;
    int drawnSize_ = 0;
    bool laidOut_ = false;
};

}  // namespace qm
