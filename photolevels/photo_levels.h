#pragma once
// The levels made of the player's own photographs, kept in the data folder apart from the
// 99 levels' records: "photo-levels/NAME.bundle" (the level, in the bundle format the game
// reads) and "photo-levels/NAME.json" (its two records, story and hard, and its title).
// A record file is replaced durably, off the frame thread, after every finished attempt; a
// damaged one is kept aside as NAME.json.unreadable and the level starts with fresh records.
//
//     {"title": "holiday", "made": 3, "story": {"stars": 2, "played": 4, ...}, "hard": {...}}
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/game_progress.h"
#include "platform/base/result.h"

namespace qm::PhotoLevels {

struct MadeLevel {
    std::string name;   // file name without extension: letters, digits and '-'
    std::string title;  // shown on the list: the photograph's file name without extension
    int made = 0;       // order of making, 1 for the first
    LevelProgress story, hard;
};

inline constexpr std::string_view kFolderName = "photo-levels";
inline constexpr float kLevelTime = 120;  // seconds: where the level clock starts

std::filesystem::path Folder();
std::filesystem::path BundlePath(std::string_view name);
std::filesystem::path RecordPath(std::string_view name);

// The made levels in the order they were made (read from the folder on every call).
std::vector<MadeLevel> List();
// A free name for a level of `photo` (its file name cleaned, then -2, -3, ... when taken),
// with the folder created.
Result<std::string> NewName(const std::filesystem::path& photo);
// Records a newly made level (its bundle already in place): fresh records, in the background.
MadeLevel Add(std::string_view name, const std::filesystem::path& photo);
// Opens the level in the game scene in the given mode; false (with the reason) when its
// bundle cannot be opened.
Result<void> Play(std::string_view name, bool hardMode);

// The record file's text, and reading it back (a missing field keeps its fresh value).
std::string RecordText(const MadeLevel& level);
Result<MadeLevel> ParseRecord(std::string_view name, std::string_view text);

// The photograph the command line (--photo) asked to make, once: the next call returns none.
// It is fixed by the command line for the whole process, like the program's other settings.
void SetLaunchPhoto(std::filesystem::path photo);
std::optional<std::filesystem::path> TakeLaunchPhoto();

}  // namespace qm::PhotoLevels
