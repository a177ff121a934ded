#pragma once
// The "Your photos" tile of the level map, after the last level's tile in the grid's order
// (it follows the grid as the orientation changes): the count of levels made of the player's
// own photographs with the stars they earned in the map's mode, and the tap that opens their
// screen ("Game/Scenes/YourPhotos").
#include <string>
#include <vector>

#include "photolevels/photo_levels.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/scene/weak_ref.h"

namespace qm {

class Text;

class PhotosTile final : public Component {
public:
    static void Describe(ComponentType<PhotosTile>& type);

    void Start() override;
    void Update() override;
    void Open();

    // The place of the tile after `tiles` others, laid out from `first` in lines of `rows`
    // (the level grid's rule: along a row in portrait, down a column in landscape).
    static Vec2 PlaceAfter(Vec2 first, int tiles, float rows, bool landscape, float step);

    // The tile's line under its caption: "Make a level" before the first, then how many there
    // are and, once any is won in that mode, their stars ("2 levels, 4 stars").
    static std::string CountText(const std::vector<PhotoLevels::MadeLevel>& made, bool hardMode);

    WeakRef<Text> countText;

private:
    void Place();
};

}  // namespace qm
