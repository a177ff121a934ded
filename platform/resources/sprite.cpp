/*
 * Builds sprites, replacing a null texture with the placeholder and an unusable scale with 100.
 */
#include "platform/resources/sprite.h"

namespace qm {

// The scale test asks for greater than zero, so NaN also becomes 100. The rectangle is stored as
// given, unclamped.
Sprite::Sprite(TexturePtr texture, Rect rect, Vec2 pivot, float pixelsPerUnit, Border border,
               std::string name)
    : texture_(texture ? std::move(texture) : Texture::Placeholder()),
      rect_(rect),
      pivot_(pivot),
      border_(border),
      pixelsPerUnit_(pixelsPerUnit > 0 ? pixelsPerUnit : 100),
      name_(std::move(name)) {}

SpritePtr Sprite::Create(TexturePtr texture, Rect rect, Vec2 pivot, float pixelsPerUnit,
                         Border border, std::string name) {
    return std::make_shared<Sprite>(std::move(texture), rect, pivot, pixelsPerUnit, border,
                                    std::move(name));
}

}  // namespace qm
