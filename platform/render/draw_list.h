#pragma once
// The draw list: what one frame draws, as plain data, in drawing order (later commands cover
// earlier ones). The UI builds it from the scene each frame; a back end executes it. All
// rectangles are screen pixels with the origin at the lower-left corner.
#include <array>
#include <string>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/resources/font.h"
#include "platform/resources/texture.h"

namespace qm {

enum class DrawKind {
    Quad,      // `source` of `texture` stretched over `rect`; no texture: a solid rectangle
    Sliced,    // nine-slice: corners kept, edges stretched along one axis, centre both
    Text,      // one line of text; `rect` is the line's box, the text starts at its top left
    PushClip,  // later draws are clipped to `rect`, intersected with the enclosing clip
    PopClip,   // ends the innermost PushClip
};

struct DrawCommand {
    DrawKind kind = DrawKind::Quad;
    Rect rect;                     // destination, or the clip rectangle
    Color color = Color::White();  // multiplies the texture's colour and alpha
    TexturePtr texture;            // Quad, Sliced (null: solid colour)
    Rect source;                   // texture pixels, lower-left origin
    Border border;                 // Sliced: the source borders in texture pixels
    float borderScale = 1;         // Sliced: screen pixels per source border pixel
    FontPtr font;                  // Text
    int pixelSize = 0;             // Text
    std::string text;              // Text, UTF-8

    friend bool operator==(const DrawCommand& a, const DrawCommand& b) {
        return a.kind == b.kind && a.rect == b.rect && a.color == b.color &&
               a.texture == b.texture && a.source == b.source && a.border == b.border &&
               a.borderScale == b.borderScale && a.font == b.font && a.pixelSize == b.pixelSize &&
               a.text == b.text;
    }
};

class DrawList {
public:
    void Quad(TexturePtr texture, Rect source, Rect rect, Color color);
    void SolidRect(Rect rect, Color color) { Quad(nullptr, {}, rect, color); }
    void Sliced(TexturePtr texture, Rect source, Border border, float borderScale, Rect rect,
                Color color);
    void Text(FontPtr font, int pixelSize, std::string text, Rect lineBox, Color color);
    void PushClip(Rect rect);
    void PopClip();

    void Clear() { commands_.clear(); }
    const std::vector<DrawCommand>& Commands() const { return commands_; }
    size_t Size() const { return commands_.size(); }
    // Same commands in the same order (textures and fonts by identity): the same picture.
    friend bool operator==(const DrawList& a, const DrawList& b) {
        return a.commands_ == b.commands_;
    }

private:
    // Appends an image command, or nothing (nullptr) when it would not show.
    DrawCommand* PushImage(DrawKind kind, TexturePtr texture, Rect source, Rect rect, Color color);
    std::vector<DrawCommand> commands_;
};

// One of the nine parts of a sliced image: which part of the source goes where.
struct SlicePart {
    Rect source;  // texture pixels, lower-left origin
    Rect rect;    // screen pixels
    friend bool operator==(const SlicePart&, const SlicePart&) = default;
};

// The parts of a nine-slice drawing, bottom row first, left to right; parts of zero size are
// left out. Destination borders are the source borders × borderScale; when they do not fit in
// `rect` they shrink in proportion on that axis (the centre then vanishes).
std::vector<SlicePart> SliceParts(Rect source, Border border, float borderScale, Rect rect);

}  // namespace qm
