/*
 * Reads sprite and font fields from scene JSON and writes them back as names. Parse returns an
 * empty string when the JSON has an accepted shape, and otherwise a message, leaving the field as
 * it was. Write stores the name alone, so the path or index a sprite was chosen by is not kept.
 */
#include "platform/ui/ui_fields.h"

#include <nlohmann/json.hpp>

namespace qm {

std::string FieldKind<SpritePtr>::Parse(const nlohmann::json& j, SpritePtr& out,
                                        const FieldContext&) {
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
    // A name wins over an index when both are given.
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
    // An index outside the list gives an empty field, not an error: index 2 of two sprites is
    // null.
    out = index >= 0 && index < static_cast<int>(all.size()) ? all[index] : nullptr;
    return "";
}

void FieldKind<SpritePtr>::Write(const SpritePtr& sprite, nlohmann::json& out) {
    if (sprite)
        out = sprite->Name();
    else
        out = nullptr;
}

std::string FieldKind<FontPtr>::Parse(const nlohmann::json& j, FontPtr& out, const FieldContext&) {
    // Null is refused here, unlike for sprites; a scene without a font of its own leaves the field
    // out.
    if (!j.is_string()) return "expected a font path";
    out = Resources::LoadFont(j.get<std::string>());
    return "";
}

void FieldKind<FontPtr>::Write(const FontPtr& font, nlohmann::json& out) {
    if (font)
        out = font->Name();
    else
        out = nullptr;
}

}  // namespace qm
