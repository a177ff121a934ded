#pragma once
// What the game's scene tests share: an assets folder of their own holding the game's scenes
// and fonts, the sprites and sounds the build made (stand-in sounds where it made none), and
// the registration of the game's components those scenes name.
#include <filesystem>
#include <string>

namespace qm {

void WriteTestFile(const std::filesystem::path& file, const std::string& bytes);

// Makes `root`/assets as above and returns it. The build list is empty: a test loads its scene.
std::filesystem::path MakeGameAssets(const std::filesystem::path& root);

}  // namespace qm
