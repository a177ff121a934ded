/*
 * Picks the content bundle that levels are read from and turns its sprite records into engine
 * sprites. A source set in the current engine's state takes precedence over the start-up
 * controller's bundle. Both loaders share one conversion: decode the picture, put its pixels in a
 * region of a texture, wrap that in a sprite. They work on the bundle passed in and don't ask for
 * the current one.
 */
#include "game/level_bundle.h"

#include <string>
#include <utility>

#include "content/load_level_bundles.h"
#include "platform/base/engine.h"
#include "platform/base/log.h"
#include "platform/resources/texture.h"

namespace qm::LevelBundle {

namespace {

struct State {
    Source source;
};
State& S() { return Engine::Current().Get<State>(); }

SpritePtr MakeSprite(const Bundle& bundle, const BundleSprite& sprite) {
    Result<SpriteImage> image = bundle.Decode(sprite);
    if (!image) {
        Log::Error("Sprite does not decode: " + sprite.name + ": " + image.error());
        return nullptr;
    }
    RectI region{sprite.rect.x, sprite.rect.y, sprite.rect.width, sprite.rect.height};
    // The pixels are moved out of the decoded image here, so nothing after this may read them.
    TexturePtr texture = Texture::FromRgbaRegion(sprite.textureWidth, sprite.textureHeight, region,
                                                 std::move(image->pixels.pixels), sprite.name);
    Rect rect{float(region.x), float(region.y), float(region.w), float(region.h)};
    return Sprite::Create(std::move(texture), rect, Vec2{sprite.pivotX, sprite.pivotY}, 100, {},
                          sprite.name);
}

}  // namespace

void SetSource(Source source) { S().source = std::move(source); }

const Bundle* Current() {
    State& s = S();
    // A source that is set decides alone: if it returns nullptr, that is the answer, and the
    // loader is not tried.
    if (s.source) return s.source();
    // The run's bundle, kept open by the start-up controller across scene changes.
    LoadLevelBundles* loader = LoadLevelBundles::Instance.Get();
    return loader ? loader->Bundle() : nullptr;
}

SpritePtr LoadSprite(const Bundle& bundle, std::string_view name) {
    const BundleSprite* sprite = bundle.FindSprite(name);
    return sprite ? MakeSprite(bundle, *sprite) : nullptr;
}

std::vector<SpritePtr> LoadAllSprites(const Bundle& bundle, std::string_view name) {
    std::vector<SpritePtr> out;
    for (const BundleSprite* sprite : bundle.SubSprites(name))
        if (SpritePtr s = MakeSprite(bundle, *sprite)) out.push_back(std::move(s));
    return out;
}

}  // namespace qm::LevelBundle
