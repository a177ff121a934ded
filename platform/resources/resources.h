#pragma once
// Resources by path below the assets folder (qm::Assets::Root()): "Sprites/stars" is
// assets/Sprites/stars.png (or .jpg) and its index stars.json; "Fonts/Lato-Regular" is
// assets/Fonts/Lato-Regular.ttf. Loaded once and shared until ClearCache.
//
// A sprite sheet's index lists its sprites in their stored order:
//   {"pixelsPerUnit": 100,
//    "sprites": [{"name": "stars_0", "rect": [x, y, w, h], "pivot": [0.5, 0.5],
//                 "border": [left, bottom, right, top]}, ...]}
// rect in pixels from the image's lower-left corner; pivot a fraction of the rect (default the
// centre); border in pixels (default none). An image without an index is one sprite covering
// it, named after the file.
//
// Failures never throw: a missing resource logs "Resource not found: " + path and gives
// nothing; an image that does not decode logs and gives the placeholder picture; an index that
// does not parse logs and the image is used whole.
#include <string_view>
#include <vector>

#include "platform/resources/font.h"
#include "platform/resources/sprite.h"
#include "platform/resources/texture.h"

namespace qm::Resources {

// The first sprite of the resource, or nullptr when it is missing.
SpritePtr LoadSprite(std::string_view path);
// All sprites of the resource in stored order; empty when it is missing.
std::vector<SpritePtr> LoadAllSprites(std::string_view path);
// The first sprite of the resource whose name is `name`, or nullptr.
SpritePtr LoadSprite(std::string_view path, std::string_view name);
// The whole image, or nullptr when it is missing.
TexturePtr LoadTexture(std::string_view path);
// The font at the path, or the fallback "Fonts/Lato-Regular" (logged) when it is missing.
FontPtr LoadFont(std::string_view path);
// The font labels use when they name none.
FontPtr DefaultFont();

// Drops every cached resource (tests; a change of the assets folder).
void ClearCache();

}  // namespace qm::Resources
