/*
 * Appends draw commands to the frame's list and works out the geometry of nine-slice images. The
 * bytes of all text lines share one string, and a Text command holds only an offset and a length
 * into it. SliceParts does not touch the list: it cuts source and destination into matching
 * three-by-three grids and pairs their cells.
 */
#include "platform/render/draw_list.h"

namespace qm {

void DrawList::Sliced(const Texture* texture, Rect source, Border border, float borderScale,
                      Rect rect, Color color) {
    PushImage(DrawKind::Sliced, texture, source, rect, color, border, borderScale);
}

void DrawList::Text(Font* font, int pixelSize, std::string_view text, Rect lineBox, Color color) {
    if (text.empty() || !font || pixelSize <= 0 || color.a <= 0) return;
    // The offset is the size of text_ before the append below, so the command must be built first:
    // with 3 bytes stored, "hi" gets start 3 and size 2.
    commands_.emplace_back(DrawKind::Text, lineBox, color, nullptr, font, font->Id(), Rect{},
                           Border{}, 1.0f, pixelSize, static_cast<uint32_t>(text_.size()),
                           static_cast<uint32_t>(text.size()));
    text_.append(text);
}

void DrawList::PushClip(Rect rect) {
    commands_.emplace_back(DrawKind::PushClip, rect, Color::White(), nullptr, nullptr, 0, Rect{},
                           Border{}, 1.0f, 0, 0, 0);
}

void DrawList::PopClip() {
    commands_.emplace_back(DrawKind::PopClip, Rect{}, Color::White(), nullptr, nullptr, 0, Rect{},
                           Border{}, 1.0f, 0, 0, 0);
}

namespace {
// Splits one axis into its three spans: [start, start+a), the stretched middle, the last b.
struct Spans {
    float pos[4];
};
Spans SplitAxis(float start, float length, float a, float b) {
    // Borders too wide for the span shrink by one factor: length 30 with borders 20 and 40 gives k
    // = 0.5, so 10 and 20 with an empty middle.
    if (a + b > length && a + b > 0) {
        float k = length / (a + b);
        a *= k;
        b *= k;
    }
    return {{start, start + a, start + length - b, start + length}};
}
}  // namespace

std::vector<SlicePart> SliceParts(Rect source, Border border, float borderScale, Rect rect) {
    Spans sx = SplitAxis(source.x, source.width, border.left, border.right);
    // The y axis grows upwards, so bottom is the near border.
    Spans sy = SplitAxis(source.y, source.height, border.bottom, border.top);
    Spans dx = SplitAxis(rect.x, rect.width, border.left * borderScale, border.right * borderScale);
    Spans dy =
        SplitAxis(rect.y, rect.height, border.bottom * borderScale, border.top * borderScale);
    std::vector<SlicePart> parts;
    parts.reserve(9);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            Rect src{sx.pos[col], sy.pos[row], sx.pos[col + 1] - sx.pos[col],
                     sy.pos[row + 1] - sy.pos[row]};
            Rect dst{dx.pos[col], dy.pos[row], dx.pos[col + 1] - dx.pos[col],
                     dy.pos[row + 1] - dy.pos[row]};
            if (IsEmpty(src) || IsEmpty(dst)) continue;
            parts.push_back({src, dst});
        }
    }
    return parts;
}

}  // namespace qm
