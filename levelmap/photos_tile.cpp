/*
 * Keeps one extra tile placed just past the last level tile and writes its line of text once.
 * Start clears the own-level choice, builds the text from the made levels and the stored mode,
 * then places the tile; Update places it again each frame, so a change of grid or orientation
 * needs no event.
 */
#include "levelmap/photos_tile.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/sound.h"
#include "game/own_level.h"
#include "levelmap/levels_map.h"
#include "photolevels/photo_levels.h"
#include "platform/base/prefs.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/ui/text.h"

namespace qm {

void PhotosTile::Describe(ComponentType<PhotosTile>& type) {
    type.Field("countText", &PhotosTile::countText);
    type.Operation("Open", &PhotosTile::Open);
}

void PhotosTile::Start() {
    OwnLevel::Clear();  // the map plays the 99 levels
    if (countText) countText->text = CountText(PhotoLevels::List(), Prefs::GetInt("GameMode") == 1);
    Place();
}

std::string PhotosTile::CountText(const std::vector<PhotoLevels::MadeLevel>& made, bool hardMode) {
    if (made.empty()) return "Make a level";
    int stars = 0;
    // A negative star count adds nothing, so it cannot lower the sum of the other levels.
    for (const PhotoLevels::MadeLevel& level : made)
        stars += std::max(0, (hardMode ? level.hard : level.story).LevelStarsCount);
    std::string text = made.size() == 1 ? "1 level" : std::to_string(made.size()) + " levels";
    if (stars > 0) text += stars == 1 ? ", 1 star" : ", " + std::to_string(stars) + " stars";
    return text;
}

void PhotosTile::Update() { Place(); }

// With 99 tiles in rows of 4, line is 24 and across is 3: in landscape the tile sits 24 steps
// right and 3 down, in portrait 3 right and 24 down.
Vec2 PhotosTile::PlaceAfter(Vec2 first, int tiles, float rows, bool landscape, float step) {
    if (rows < 1) rows = 1;
    const float line = std::floor(float(tiles) / rows);
    const float across = float(tiles) - line * rows;
    return landscape ? Vec2{first.x + line * step, first.y - across * step}
                     : Vec2{first.x + across * step, first.y - line * step};
}

void PhotosTile::Place() {
    LevelsMap* map = LevelsMap::Instance.Get();
    // Without a first tile to measure from, the position stays as it is and the next frame tries
    // again.
    if (!map || map->Levels().empty() || !map->Levels()[0]) return;
    const Vec2 at = PlaceAfter(map->Levels()[0]->rect.anchoredPosition, int(map->Levels().size()),
                               map->levelsRows, Screen::IsLandscape(), LevelsMap::kTileStep);
    Vec2& place = Owner()->rect.anchoredPosition;
    if (place.x != at.x || place.y != at.y) place = at;
}

void PhotosTile::Open() {
    if (Sound* s = Sound::Instance.Get()) s->PlaySound(s->ClickSound);
    SceneManager::LoadScene(OwnLevel::kYourPhotosScene);
}

}  // namespace qm
