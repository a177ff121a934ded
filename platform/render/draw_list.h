#pragma once
// The draw list: what one frame draws, as plain data, in drawing order (later commands cover
// earlier ones). The UI builds it from the scene each frame; a back end executes it. All
// rectangles are screen pixels with the origin at the lower-left corner.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/resources/font.h"
#include "platform/resources/texture.h"

namespace qm {

enum class DrawKind : uint8_t {
    Quad,      // `source` of `texture` stretched over `rect`; no texture: a solid rectangle
    Sliced,    // nine-slice: corners kept, edges stretched along one axis, centre both
    Text,      // one line of text; `rect` is the line's box, the text starts at its top left
    PushClip,  // later draws are clipped to `rect`, intersected with the enclosing clip
    PopClip,   // ends the innermost PushClip
};

// Plain data, cheap to make and copy: the texture and font are borrowed (they live as long as
// the sprites and labels that drew them, at least until the frame is drawn) and a line's text is
// kept in its list. Two lists are compared by what they show, so `resource`, the texture's or
// font's run-unique id, stands for it (an address may be reused by a later texture).
struct DrawCommand {
    DrawCommand() = default;
    // Every field written once, in one go: the list is refilled every frame.
    DrawCommand(DrawKind k, Rect r, Color c, const Texture* t, Font* f, uint64_t id, Rect src,
                Border b, float bScale, int px, uint32_t start, uint32_t size)
        : rect(r),
          color(c),
          source(src),
          border(b),
          texture(t),
          font(f),
          resource(id),
          borderScale(bScale),
          pixelSize(px),
          textStart(start),
          textSize(size),
          kind(k) {}

    Rect rect;                         // destination, or the clip rectangle
    Color color = Color::White();      // multiplies the texture's colour and alpha
    Rect source;                       // texture pixels, lower-left origin
    Border border;                     // Sliced: the source borders in texture pixels
    const Texture* texture = nullptr;  // Quad, Sliced (null: solid colour)
    Font* font = nullptr;              // Text
    uint64_t resource = 0;             // the texture's or the font's Id (0: none)
    float borderScale = 1;             // Sliced: screen pixels per source border pixel
    int pixelSize = 0;                 // Text
    uint32_t textStart = 0;            // Text: the line's UTF-8 bytes in the list (TextOf)
    uint32_t textSize = 0;
    DrawKind kind = DrawKind::Quad;

    friend bool operator==(const DrawCommand& a, const DrawCommand& b) {
        return a.kind == b.kind && a.rect == b.rect && a.color == b.color &&
               a.resource == b.resource && a.source == b.source && a.border == b.border &&
               a.borderScale == b.borderScale && a.pixelSize == b.pixelSize &&
               a.textStart == b.textStart && a.textSize == b.textSize;
    }
};

class DrawList {
public:
    void Quad(const Texture* texture, Rect source, Rect rect, Color color) {
        PushImage(DrawKind::Quad, texture, source, rect, color);
    }
    void Quad(const TexturePtr& texture, Rect source, Rect rect, Color color) {
        Quad(texture.get(), source, rect, color);
    }
    void SolidRect(Rect rect, Color color) {
        Quad(static_cast<const Texture*>(nullptr), {}, rect, color);
    }
    void Sliced(const Texture* texture, Rect source, Border border, float borderScale, Rect rect,
                Color color);
    void Sliced(const TexturePtr& texture, Rect source, Border border, float borderScale, Rect rect,
                Color color) {
        Sliced(texture.get(), source, border, borderScale, rect, color);
    }
    void Text(Font* font, int pixelSize, std::string_view text, Rect lineBox, Color color);
    void Text(const FontPtr& font, int pixelSize, std::string_view text, Rect lineBox,
              Color color) {
        Text(font.get(), pixelSize, text, lineBox, color);
    }
    void PushClip(Rect rect);
    void PopClip();

    void Clear() {
        commands_.clear();
        text_.clear();
    }
    const std::vector<DrawCommand>& Commands() const { return commands_; }
    size_t Size() const { return commands_.size(); }
    // The UTF-8 text of a Text command of this list.
    std::string_view TextOf(const DrawCommand& c) const {
        return std::string_view(text_).substr(c.textStart, c.textSize);
    }
    // Same commands in the same order (textures and fonts by identity): the same picture.
    friend bool operator==(const DrawList& a, const DrawList& b) {
        return a.commands_ == b.commands_ && a.text_ == b.text_;
    }

private:
    // Appends an image command, or nothing (nullptr) when it would not show.
    void PushImage(DrawKind kind, const Texture* texture, Rect source, Rect rect, Color color,
                   Border border = {}, float borderScale = 1) {
        if (IsEmpty(rect) || color.a <= 0) return;  // nothing would show
        commands_.emplace_back(kind, rect, color, texture, nullptr, texture ? texture->Id() : 0,
                               source, border, borderScale, 0, 0, 0);
    }
    std::vector<DrawCommand> commands_;
    std::string text_;  // every Text command's bytes, one after another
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
