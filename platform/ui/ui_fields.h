#pragma once
// How scenes name sprites and fonts in component fields:
//   "sprite": "Sprites/stars"                          the resource's first sprite
//   "sprite": {"path": "Sprites/stars", "index": 2}    the sprite at that stored position
//   "sprite": {"path": "Sprites/icons", "name": "x"}   the first sprite of that name
//   "sprite": null                                     none
//   "font": "Fonts/Lato-Regular"
// A missing resource is logged by the resource loader and leaves the field empty, so a scene
// with a wrong picture still loads and shows the rest.
#include <string>

#include "platform/resources/resources.h"
#include "platform/scene/registry.h"

namespace qm {

template <>
struct FieldKind<SpritePtr> {
    static std::string Parse(const nlohmann::json& j, SpritePtr& out, const FieldContext&);
    static void Write(const SpritePtr& sprite, nlohmann::json& out);  // its name, or null
};

template <>
struct FieldKind<FontPtr> {
    static std::string Parse(const nlohmann::json& j, FontPtr& out, const FieldContext&);
    static void Write(const FontPtr& font, nlohmann::json& out);  // its name, or null
};

}  // namespace qm
