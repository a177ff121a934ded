#pragma once
// Where the game's assets live: scenes, sprites, sounds and fonts, by resource path
// ("Game/Scenes/MainMenu", "Sprites/stars", "Sounds/click"). The built-in folder is the
// repository's assets/ (QM_ASSETS_DIR); `--assets DIR` replaces it.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace qm::Assets {
const std::filesystem::path& Root();
void SetRoot(std::filesystem::path root);
// The first existing file Root()/path + extension, trying the extensions in order
// (Resolve("Sounds/click", {".ogg", ".wav"})). Paths that would leave Root() resolve to nothing.
std::optional<std::filesystem::path> Resolve(std::string_view path,
                                             std::initializer_list<std::string_view> extensions);
}  // namespace qm::Assets
