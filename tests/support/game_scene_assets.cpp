/*
 * Builds an assets folder under a given root from links into the source and build trees, plus
 * small files written on the spot.
 */
#include "tests/support/game_scene_assets.h"

#include <fstream>

namespace qm {

namespace fs = std::filesystem;

void WriteTestFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

fs::path MakeGameAssets(const fs::path& root) {
    const fs::path assets = root / "assets";
    fs::create_directories(assets);
    const fs::path source = fs::path(QM_SOURCE_DIR) / "assets";
    const fs::path built = fs::path(QM_BINARY_DIR) / "assets";
    // Creating a link throws if the name is already taken, so `root` must not hold the assets
    // folder of an earlier call.
    fs::create_directory_symlink(source / "Game", assets / "Game");
    fs::create_directory_symlink(source / "Fonts", assets / "Fonts");
    // Sprites are optional: without this test the link would still be made, but it would point to
    // nothing.
    if (fs::exists(built / "Sprites"))
        fs::create_directory_symlink(built / "Sprites", assets / "Sprites");
    WriteTestFile(assets / "BuildScenes.json", R"({"scenes": []})");
    // Without the built sounds, stand-ins: the silent device only records which clip played.
    if (fs::exists(built / "Sounds"))
        fs::create_directory_symlink(built / "Sounds", assets / "Sounds");
    else
        for (const char* clip :
             {"click", "success", "wrong", "gameWin", "gameOver", "hint", "music"})
            WriteTestFile(assets / "Sounds" / (std::string(clip) + ".wav"), "RIFF");
    return assets;
}

}  // namespace qm
