#pragma once
// Ordering the levels from easier to harder by rewriting the "level" fields of photos.json.
#include <string>
#include <vector>

namespace qm {

// Levels whose photograph needs no credit line keep these numbers (the game shows them where
// no credit can be displayed); they are ordered by difficulty among themselves.
inline const std::vector<int> kUncreditedLevels = {1, 4, 9, 10, 47};

struct PhotoEntry {
    int level = 0;  // current level number
    std::string slug;
    bool credited = true;   // false for "credit": false
    double difficulty = 0;  // from that level's level.json
};

// The new level number of every entry (same order as `entries`): uncredited photographs on
// kUncreditedLevels, the others on the remaining numbers, easier ones first in each group.
std::vector<int> OrderByDifficulty(const std::vector<PhotoEntry>& entries);

// The entries of photos.json's text (photos/photo_list.h). Throws std::runtime_error on
// malformed input.
std::vector<PhotoEntry> ParsePhotos(const std::string& photosJson);

// photos.json's text with its "level" values replaced by `levels`, everything else unchanged,
// byte for byte.
std::string RewriteLevels(const std::string& photosJson, const std::vector<int>& levels);

}  // namespace qm
