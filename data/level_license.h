#pragma once
// The picture-credits table: one row per level crediting its photograph, shown on the pause panel.
#include <string>
#include <vector>

namespace qm {

struct LevelLicense {
    int levelId = 0;      // the level (1-99) whose photograph the row credits
    std::string author;   // photographer, publishing account or photo site; "" for no credit
    std::string license;  // as shown to the player; "wallpaper" for a level without credit
    std::string url;      // absolute address of the photograph's source; "" for no credit

    // A new list of the 99 rows in increasing levelId order. The rows are generated at build time
    // from photos/photos.json (data/level_license.cmake).
    static std::vector<LevelLicense> Create();
};

}  // namespace qm
