#include "tests/support/game_scene_assets.h"

#include <fstream>

#include "audio/music.h"
#include "audio/sound.h"
#include "game/diff.h"
#include "game/game.h"
#include "game/picture_zoom.h"
#include "game/timer.h"
#include "hints/hint.h"
#include "hints/hint_bar.h"
#include "hints/hint_control.h"
#include "layout/screen_game.h"
#include "layout/screen_modal.h"
#include "levelmap/canvas_level.h"
#include "levelmap/levels_map.h"
#include "levelmap/photos_tile.h"
#include "menu/dont_destroy_obj.h"
#include "menu/modal.h"
#include "platform/scene/registry.h"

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
    fs::create_directory_symlink(source / "Game", assets / "Game");
    fs::create_directory_symlink(source / "Fonts", assets / "Fonts");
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

void RegisterGameSceneComponents() {
    Registry::Register<Game>();
    Registry::Register<PictureZoom>();
    Registry::Register<ZoomFollow>();
    Registry::Register<Diff>();
    Registry::Register<Timer>();
    Registry::Register<Sound>();
    Registry::Register<Music>();
    Registry::Register<ScreenGame>();
    Registry::Register<ScreenModal>();
    Registry::Register<Modal>();
    Registry::Register<DontDestroyObj>();
    Registry::Register<Hint>();
    Registry::Register<HintControl>();
    Registry::Register<HintBar>();
    Registry::Register<LevelsMap>();
    Registry::Register<CanvasLevel>();
    Registry::Register<PhotosTile>();
}

}  // namespace qm
