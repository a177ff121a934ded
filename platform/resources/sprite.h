#pragma once
// A sprite: a rectangle of a texture with a pivot, slicing borders and a name.
#include <memory>
#include <string>

#include "platform/base/geometry.h"
#include "platform/resources/texture.h"

namespace qm {

class Sprite {
public:
    // `rect` is in texture pixels with the origin at the texture's lower-left corner; `pivot`
    // is a fraction of the rectangle's size ((0.5, 0.5) is its centre). `border` gives the
    // slicing borders in pixels. A null texture is replaced by the placeholder.
    static std::shared_ptr<Sprite> Create(TexturePtr texture, Rect rect, Vec2 pivot,
                                          float pixelsPerUnit = 100, Border border = {},
                                          std::string name = "");

    const TexturePtr& GetTexture() const { return texture_; }
    const Rect& TextureRect() const { return rect_; }
    const Vec2& Pivot() const { return pivot_; }
    const Border& GetBorder() const { return border_; }
    float PixelsPerUnit() const { return pixelsPerUnit_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    Sprite(TexturePtr texture, Rect rect, Vec2 pivot, float pixelsPerUnit, Border border,
           std::string name);

private:
    TexturePtr texture_;
    Rect rect_;
    Vec2 pivot_;
    Border border_;
    float pixelsPerUnit_;
    std::string name_;
};

using SpritePtr = std::shared_ptr<Sprite>;

}  // namespace qm
