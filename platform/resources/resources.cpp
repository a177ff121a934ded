/*
 * Turns asset paths into shared sprites, textures and fonts, loading each path once and answering
 * later calls from a cache held by the current engine. A public loader locks the cache and looks
 * the path up; on a miss it resolves the file, loads it and, for an image, reads the JSON index
 * into sprites, all under the same lock. One mutex guards both maps and is not recursive, so code
 * that holds it must not call another public loader. Missing resources are cached as well, so they
 * are searched for and logged once until ClearCache.
 */
#include "platform/resources/resources.h"

#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/base/assets.h"
#include "platform/base/engine.h"
#include "platform/base/files.h"
#include "platform/base/log.h"

namespace qm::Resources {
namespace {

// One image with its sprites. An index that parses but has no usable entry leaves sprites empty
// beside a texture that is set, so the two must be tested separately.
struct Sheet {
    TexturePtr texture;  // nullptr: the resource is missing
    std::vector<SpritePtr> sprites;
};

struct Cache {
    std::mutex mutex;
    // std::less<> lets find take a string_view without building a string; the keys own their text,
    // since callers pass only views.
    std::map<std::string, Sheet, std::less<>> sheets;
    std::map<std::string, FontPtr, std::less<>> fonts;
};

Cache& TheCache() { return Engine::Current().Get<Cache>(); }

std::string Describe(const std::filesystem::path& file) { return file.string(); }

// Succeeds only when the array has exactly as many elements as there are targets. Values are
// stored as they are read, so a failure part way leaves the earlier targets changed.
bool ReadNumbers(const nlohmann::json& j, std::initializer_list<float*> out) {
    if (!j.is_array() || j.size() != out.size()) return false;
    size_t i = 0;
    for (float* v : out) {
        if (!j[i].is_number()) return false;
        *v = j[i++].get<float>();
    }
    return true;
}

// Keeps a sprite's rectangle inside its texture and its borders inside the rectangle.
void ClampSprite(Rect& rect, Border& border, const Texture& texture, const std::string& where) {
    Rect inside = Intersect(rect, Rect{0, 0, float(texture.Width()), float(texture.Height())});
    if (!(inside == rect)) {
        Log::Warning("Sprite rectangle outside its image: " + where);
        rect = inside;
    }
    // The borders are clamped after the rectangle because they must fit its trimmed size. Left and
    // bottom take their share first and the opposite side gets what remains: with width 10, left 7
    // and right 5, right becomes 3.
    border.left = std::clamp(border.left, 0.0f, rect.width);
    border.right = std::clamp(border.right, 0.0f, rect.width - border.left);
    border.bottom = std::clamp(border.bottom, 0.0f, rect.height);
    border.top = std::clamp(border.top, 0.0f, rect.height - border.bottom);
}

// The result may be empty for a sound index too, so ok alone tells the caller whether the index
// was usable.
std::vector<SpritePtr> ReadIndex(const std::filesystem::path& file, const TexturePtr& texture,
                                 bool& ok) {
    ok = false;
    std::vector<SpritePtr> sprites;
    const auto bytes = Files::Current().Read(file);
    // With exceptions switched off, bad JSON gives a discarded value instead of a throw; an
    // unreadable file gives null. The test below catches both.
    nlohmann::json index =
        bytes ? nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false) : nullptr;
    if (!bytes || index.is_discarded() || !index.is_object() || !index.contains("sprites") ||
        !index["sprites"].is_array()) {
        Log::Error("Sprite sheet index is invalid: " + Describe(file));
        return sprites;
    }
    float ppu = index.value("pixelsPerUnit", 100.0f);
    for (const auto& entry : index["sprites"]) {
        std::string name = entry.is_object() ? entry.value("name", "") : "";
        std::string where = Describe(file) + " " + name;
        Rect rect;
        if (!entry.is_object() || !entry.contains("rect") ||
            !ReadNumbers(entry["rect"], {&rect.x, &rect.y, &rect.width, &rect.height})) {
            // A skipped entry leaves no gap: if the second of three is bad, the third becomes
            // element 1, so positions can differ from the index while names still match.
            Log::Warning("Sprite without a valid rect skipped: " + where);
            continue;
        }
        Vec2 pivot{0.5f, 0.5f};
        Border border;
        if (entry.contains("pivot") && !ReadNumbers(entry["pivot"], {&pivot.x, &pivot.y}))
            Log::Warning("Sprite pivot ignored: " + where);
        if (entry.contains("border") &&
            !ReadNumbers(entry["border"],
                         {&border.left, &border.bottom, &border.right, &border.top})) {
            // The sides read before the bad element are already written, so the whole border is
            // reset.
            Log::Warning("Sprite border ignored: " + where);
            border = {};
        }
        if (texture->IsPlaceholder()) {
            // The picture did not decode: keep the names and the count, show the placeholder.
            rect = {0, 0, float(texture->Width()), float(texture->Height())};
            border = {};
        } else {
            ClampSprite(rect, border, *texture, where);
        }
        sprites.push_back(Sprite::Create(texture, rect, pivot, ppu, border, name));
    }
    ok = true;
    return sprites;
}

Sheet LoadSheet(std::string_view path) {
    Sheet sheet;
    auto image = Assets::Resolve(path, {".png", ".jpg", ".jpeg"});
    if (!image) {
        Log::Error("Resource not found: " + std::string(path));
        return sheet;
    }
    // LoadFile gives the placeholder rather than nullptr on failure, which is why the texture can
    // be dereferenced below without a test.
    sheet.texture = Texture::LoadFile(*image);
    if (auto index = Assets::Resolve(path, {".json"})) {
        bool ok = false;
        sheet.sprites = ReadIndex(*index, sheet.texture, ok);
        // A usable index ends the load even when it lists no sprites; only an unusable one falls
        // through to the single whole-image sprite.
        if (ok) return sheet;
    }
    const Texture& t = *sheet.texture;
    sheet.sprites = {Sprite::Create(sheet.texture, Rect{0, 0, float(t.Width()), float(t.Height())},
                                    Vec2{0.5f, 0.5f}, 100, {}, image->stem().string())};
    return sheet;
}

// The caller must hold the cache's mutex. Map elements do not move on insertion, so the reference
// stays good until ClearCache empties the map.
const Sheet& FindSheet(Cache& cache, std::string_view path) {
    auto it = cache.sheets.find(path);
    if (it == cache.sheets.end())
        it = cache.sheets.emplace(std::string(path), LoadSheet(path)).first;
    return it->second;
}

}  // namespace

SpritePtr LoadSprite(std::string_view path) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    const Sheet& sheet = FindSheet(cache, path);
    return sheet.sprites.empty() ? nullptr : sheet.sprites.front();
}

std::vector<SpritePtr> LoadAllSprites(std::string_view path) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    // The copy is made before the lock is released, so the caller's list survives a later
    // ClearCache.
    return FindSheet(cache, path).sprites;
}

// Takes no lock itself, because LoadAllSprites does and locking twice on one thread is not
// allowed.
SpritePtr LoadSprite(std::string_view path, std::string_view name) {
    for (SpritePtr& s : LoadAllSprites(path))
        if (s->Name() == name) return s;
    return nullptr;
}

TexturePtr LoadTexture(std::string_view path) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    return FindSheet(cache, path).texture;
}

FontPtr LoadFont(std::string_view path) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.fonts.find(path); it != cache.fonts.end()) return it->second;
    FontPtr font;
    if (auto file = Assets::Resolve(path, {".ttf", ".otf"})) {
        font = Font::FromFile(*file, std::string(path));
    } else {
        Log::Error("Resource not found: " + std::string(path));
        constexpr std::string_view kFallback = "Fonts/Lato-Regular";
        auto fallback = Assets::Resolve(kFallback, {".ttf"});
        // With no fallback file the font still measures and simply draws nothing.
        font = Font::FromFile(fallback.value_or(std::filesystem::path{}), std::string(path));
    }
    // Stored under the requested path even when the fallback file was used, so the next request
    // returns the same font without another search or log line.
    cache.fonts.emplace(std::string(path), font);
    return font;
}

FontPtr DefaultFont() { return LoadFont("Fonts/Lato-Regular"); }

// Sprites, textures and fonts that callers still hold stay alive through their shared pointers;
// the next load of a path makes new objects.
void ClearCache() {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    cache.sheets.clear();
    cache.fonts.clear();
}

}  // namespace qm::Resources
