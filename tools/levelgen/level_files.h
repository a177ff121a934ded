#pragma once
// A level folder on disk: a.jpg, d01.png..d10.png, level.json, preview.jpg, sheet.jpg
// (photos/README.md describes the files).
#include <string>

#include "tools/levelgen/level.h"

namespace qm {

// level.json's text. Rectangles are written with the origin at the LOWER left of the
// photograph, as the game's sprites count them.
std::string LevelJson(const Level& level, int number, uint64_t seed);

// Writes every file of the level into `dir` (created if missing); the contact sheet, for
// review only, may be left out (the game never reads it).
void WriteLevel(const Level& level, int number, uint64_t seed, const std::string& dir,
                bool contactSheet = true);

}  // namespace qm
