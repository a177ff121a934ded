/*
 * Turns a string and a rectangle into placed lines, using widths measured by the font at a pixel
 * size. BreakLines splits the text into paragraphs, WrapParagraph fills lines word by word, and
 * BreakWord cuts words that are too wide; LayoutText then drops lines that do not fit and places
 * the rest. BestFitPixelSize repeats the breaking at trial sizes without placing anything. Y grows
 * upwards, so later lines have smaller y. No state is kept between calls.
 */
#include "platform/ui/text_layout.h"

#include <cmath>

namespace qm {
namespace {

// Length in bytes of the UTF-8 sequence starting with byte `c`.
size_t SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    // A stray continuation byte or invalid lead byte counts as one byte, so BreakWord still
    // advances.
    return 1;
}

// Splits a word that is wider than the line into pieces that fit (at least one character each).
void BreakWord(Font& font, int px, std::string_view word, float maxWidth,
               std::vector<std::string>& out) {
    std::string piece;
    for (size_t i = 0; i < word.size();) {
        // Limited to the bytes left, for a sequence cut short at the end of the word.
        size_t n = std::min(SequenceLength(static_cast<unsigned char>(word[i])), word.size() - i);
        std::string next = piece + std::string(word.substr(i, n));
        // Without the empty check, a first character wider than the line would put an empty piece
        // before it.
        if (!piece.empty() && font.MeasureWidth(px, next) > maxWidth) {
            out.push_back(piece);
            piece = std::string(word.substr(i, n));
        } else {
            piece = std::move(next);
        }
        i += n;
    }
    // Pushed unconditionally, so at least one piece is added; WrapParagraph relies on that when it
    // takes out.back().
    out.push_back(piece);
}

// Fills each line greedily. With room for 7 equal-width characters, "one two three" becomes "one
// two" and "three". A maxWidth of zero or less turns wrapping off.
void WrapParagraph(Font& font, int px, std::string_view para, float maxWidth,
                   std::vector<std::string>& out) {
    if (maxWidth <= 0 || font.MeasureWidth(px, para) <= maxWidth) {
        out.emplace_back(para);
        return;
    }
    std::string line;
    size_t i = 0;
    // Reaching para.size() is allowed: after a trailing space it gives one last empty word, which
    // keeps that space on the line.
    while (i <= para.size()) {
        size_t space = para.find(' ', i);
        if (space == std::string_view::npos) space = para.size();
        std::string_view word = para.substr(i, space - i);
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (font.MeasureWidth(px, candidate) <= maxWidth) {
            line = std::move(candidate);
        } else {
            if (!line.empty()) out.push_back(std::move(line));
            line.clear();
            if (font.MeasureWidth(px, word) <= maxWidth) {
                line = std::string(word);
            } else {
                BreakWord(font, px, word, maxWidth, out);
                // The last piece of a broken word becomes the open line, so following words can
                // continue after it.
                line = std::move(out.back());
                out.pop_back();
            }
        }
        i = space + 1;
    }
    out.push_back(std::move(line));
}

// At least one pixel, because LayoutText divides by it and line spacing may be zero or negative.
int LineHeightOf(Font& font, const TextSettings& s) {
    return std::max(1, static_cast<int>(std::lround(font.LineHeight(s.pixelSize) * s.lineSpacing)));
}

}  // namespace

std::vector<std::string> BreakLines(Font& font, int pixelSize, std::string_view text,
                                    float maxWidth) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty text gives one empty line, and so does the end of text that finishes with a newline,
    // so the result is never empty.
    while (true) {
        size_t nl = text.find('\n', start);
        std::string_view para =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
        WrapParagraph(font, pixelSize, para, maxWidth, lines);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

std::vector<TextLine> LayoutText(Font& font, std::string_view text, const TextSettings& s,
                                 Rect rect) {
    float maxWidth = s.horizontalOverflow == HorizontalWrapMode::Wrap ? rect.width : 0;
    // A rectangle too narrow for anything still wraps word by word rather than not at all.
    if (s.horizontalOverflow == HorizontalWrapMode::Wrap && maxWidth < 1) maxWidth = 1;
    std::vector<std::string> lines = BreakLines(font, s.pixelSize, text, maxWidth);
    int lineHeight = LineHeightOf(font, s);
    if (s.verticalOverflow == VerticalWrapMode::Truncate) {
        // Counts whole lines: a height of 50 with 20-pixel lines keeps 2.
        size_t fit = std::max<size_t>(1, static_cast<size_t>(rect.height / lineHeight));
        if (lines.size() > fit) lines.resize(fit);
    }
    // Depends on TextAnchor listing three columns per row: MiddleRight is 5, so column 2 and row
    // 1.
    int column = static_cast<int>(s.alignment) % 3;  // 0 left, 1 centre, 2 right
    int row = static_cast<int>(s.alignment) / 3;     // 0 upper, 1 middle, 2 lower
    float blockHeight = static_cast<float>(lineHeight * static_cast<int>(lines.size()));
    // For the middle row, y 0, height 100 and a block of 40 give a top of 70, leaving 30 above and
    // below. A block taller than the rectangle sticks out equally at both ends.
    float top = row == 0   ? rect.YMax()
                : row == 1 ? rect.y + (rect.height + blockHeight) / 2
                           : rect.y + blockHeight;
    std::vector<TextLine> out;
    out.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        int width = font.MeasureWidth(s.pixelSize, lines[i]);
        float x = column == 0   ? rect.x
                  : column == 1 ? rect.x + (rect.width - width) / 2
                                : rect.XMax() - width;
        // Whole pixels keep the glyphs sharp.
        float lineTop = std::round(top - static_cast<float>(lineHeight * static_cast<int>(i)));
        // The box's y is its bottom edge: with a top of 70 and 20-pixel lines, the boxes start at
        // 50 and 30. Its width is the measured text, not the rectangle.
        out.push_back({lines[i],
                       {std::round(x), lineTop - lineHeight, static_cast<float>(width),
                        static_cast<float>(lineHeight)},
                       width});
    }
    return out;
}

// Searches by halving, which assumes that when a size fits, the smaller ones do too. The settings
// come by value, so the trial sizes do not reach the caller.
int BestFitPixelSize(Font& font, std::string_view text, TextSettings s, Rect rect, int minSize,
                     int maxSize) {
    auto fits = [&](int size) {
        s.pixelSize = size;
        float maxWidth = s.horizontalOverflow == HorizontalWrapMode::Wrap ? rect.width : 0;
        std::vector<std::string> lines = BreakLines(font, size, text, maxWidth);
        // The height must suffice even when verticalOverflow allows lines to run past the
        // rectangle.
        if (static_cast<float>(LineHeightOf(font, s) * static_cast<int>(lines.size())) >
            rect.height)
            return false;
        for (const std::string& line : lines)
            if (font.MeasureWidth(size, line) > rect.width) return false;
        return true;
    };
    // Keeps the range from being empty: a maximum below the minimum is raised to it.
    minSize = std::max(1, minSize);
    maxSize = std::max(minSize, maxSize);
    int lo = minSize, hi = maxSize;
    if (!fits(lo)) return minSize;
    while (lo < hi) {  // the largest size that fits
        // Rounds up so the range always shrinks. With lo 10 and hi 11, rounding down would try 10
        // again and never end once it fits.
        int mid = lo + (hi - lo + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

}  // namespace qm
