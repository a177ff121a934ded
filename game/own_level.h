#pragma once
// A level that is not one of the 99: one made of the player's own photograph. While one is
// chosen the game scene plays it in place of "StartLevelId": its pictures come from its own
// bundle, its results go to its own two records (story, hard) and are saved by its own
// writer, so the 99 levels' records are never read or changed by it. Tap judging, stars, the
// clock, lives and the wait after a loss work as for any level. Leaving for the level map
// ends the choice; a restart keeps it.
#include <functional>
#include <memory>
#include <string>

#include "data/game_progress.h"
#include "platform/bundle/bundle.h"

namespace qm::OwnLevel {

// The screen of the player's own levels: where they are made and chosen, and where a chosen
// level's way back leads.
inline constexpr const char* kYourPhotosScene = "Game/Scenes/YourPhotos";

struct Chosen {
    std::shared_ptr<const Bundle> bundle;  // holds "level" + levelNumber and its list
    int levelNumber = 1;
    std::string label;      // shown in place of the level number
    bool hardMode = false;  // the mode it is played in (not the map's "GameMode")
    // The level's record for the mode, changed in place by the game scene; then `save`.
    std::function<LevelProgress*(bool hardMode)> record;
    std::function<void()> save;
};

void Choose(Chosen chosen);
void Clear();
// The chosen level, or nullptr while the game plays its 99.
const Chosen* Current();

}  // namespace qm::OwnLevel
