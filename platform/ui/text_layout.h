#pragma once
// Laying a label's text out in its rectangle: line breaks, wrapping at spaces, alignment,
// truncation and best fit. Works in screen pixels with a font measured at its pixel size,
// so it needs no display.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/resources/font.h"

namespace qm {

// Where the text block sits in its rectangle.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};
enum class HorizontalWrapMode { Wrap, Overflow };
// Truncate drops the lines below the rectangle (the first line always shows).
enum class VerticalWrapMode { Truncate, Overflow };

struct TextSettings {
    int pixelSize = 14;
    float lineSpacing = 1;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
};

struct TextLine {
    std::string text;
    Rect box;  // screen pixels; the text starts at the top left of the box
    int width = 0;
};

// The lines of `text`: broken at "\n" (a "\r\n" pair counts as one break) and, when
// maxWidth > 0, wrapped at spaces so that each line fits; a word wider than the whole line is
// broken between characters.
std::vector<std::string> BreakLines(Font& font, int pixelSize, std::string_view text,
                                    float maxWidth);

std::vector<TextLine> LayoutText(Font& font, std::string_view text, const TextSettings& settings,
                                 Rect rect);

// The largest pixel size from minSize to maxSize at which the text fits in `rect`
// (minSize when none does).
int BestFitPixelSize(Font& font, std::string_view text, TextSettings settings, Rect rect,
                     int minSize, int maxSize);

}  // namespace qm
