#pragma once
// Where the game's assets live: scenes, sprites, sounds and fonts, by resource path
// ("Game/Scenes/MainMenu", "Sprites/stars", "Sounds/click"). The folder is found beside the
// running program (DefaultRoot); `--assets DIR` replaces it.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace qm::Assets {
// The folder "assets" (one holding BuildScenes.json) in the program's folder or the nearest
// folder above it: an installed game keeps it beside the program, a build tree a few folders
// above. When none is found, the one the program's folder would hold.
std::filesystem::path DefaultRoot();
// The same search from `programFolder`; nothing when no folder on the way holds assets.
std::optional<std::filesystem::path> FindRoot(const std::filesystem::path& programFolder);

const std::filesystem::path& Root();
void SetRoot(std::filesystem::path root);
// The first existing file Root()/path + extension, trying the extensions in order
// (Resolve("Sounds/click", {".ogg", ".wav"})). Paths that would leave Root() resolve to nothing.
std::optional<std::filesystem::path> Resolve(std::string_view path,
                                             std::initializer_list<std::string_view> extensions);
}  // namespace qm::Assets
