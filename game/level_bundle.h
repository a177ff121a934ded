#pragma once
// Where the game scene finds its levels: the content bundle that start-up opened and keeps
// open for the run (LoadLevelBundles::Instance->Bundle()). A test (or a tool) with a bundle of
// its own hands it in through a source instead; either is asked again on every frame, so a
// bundle that opens later is seen as soon as it is there.
//
//     LevelBundle::SetSource([] { return myBundle.get(); });
//
// Sprites come out as the engine's sprites: the photograph "level7" is one picture; each
// difference of "level7d" is a texture of the photograph's size that holds pixels only in its
// own rectangle (lower-left origin), so the rectangle says where it lies on the photograph.
#include <functional>
#include <string_view>
#include <vector>

#include "platform/bundle/bundle.h"
#include "platform/resources/sprite.h"

namespace qm::LevelBundle {

using Source = std::function<const Bundle*()>;

// Replaces the source; an empty function goes back to the start-up controller's bundle.
void SetSource(Source source);
// The open bundle, or nullptr while there is none.
const Bundle* Current();

// The sprite `name` of the bundle, decoded; nullptr when it is missing or does not decode
// (logged).
SpritePtr LoadSprite(const Bundle& bundle, std::string_view name);
// Every sprite of the list `name`, in the bundle's order; empty when there is no such list.
// A sprite that does not decode is left out (logged).
std::vector<SpritePtr> LoadAllSprites(const Bundle& bundle, std::string_view name);

}  // namespace qm::LevelBundle
