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
    static std::string Parse(const nlohmann::json& j, SpritePtr& out, const FieldContext&) {
        if (j.is_null()) {
            out = nullptr;
            return "";
        }
        if (j.is_string()) {
            out = Resources::LoadSprite(j.get<std::string>());
            return "";
        }
        if (!j.is_object() || !j.contains("path") || !j["path"].is_string())
            return "expected a sprite path or {\"path\": ..., \"index\" or \"name\": ...}";
        std::string path = j["path"].get<std::string>();
        if (j.contains("name")) {
            if (!j["name"].is_string()) return "expected a sprite name";
            out = Resources::LoadSprite(path, j["name"].get<std::string>());
            return "";
        }
        int index = 0;
        if (j.contains("index")) {
            if (!j["index"].is_number_integer()) return "expected a sprite index";
            index = j["index"].get<int>();
        }
        std::vector<SpritePtr> all = Resources::LoadAllSprites(path);
        out = index >= 0 && index < static_cast<int>(all.size()) ? all[index] : nullptr;
        return "";
    }
};

template <>
struct FieldKind<FontPtr> {
    static std::string Parse(const nlohmann::json& j, FontPtr& out, const FieldContext&) {
        if (!j.is_string()) return "expected a font path";
        out = Resources::LoadFont(j.get<std::string>());
        return "";
    }
};

}  // namespace qm
