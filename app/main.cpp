// quillmoss — the game. Registers the game's components with the engine, parses the command
// line and hands over to the application shell.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/dev/showcase_controller.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "content/load_level_bundles.h"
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
#include "menu/debug_console.h"
#include "menu/dialog.h"
#include "menu/dont_destroy_obj.h"
#include "menu/loader.h"
#include "menu/main_menu_events.h"
#include "menu/modal.h"
#include "menu/sign_in_panel.h"
#include "photolevels/photo_levels.h"
#include "photolevels/your_photos.h"
#include "platform/app/app.h"
#include "platform/app/options.h"
#include "platform/scene/registry.h"

namespace {

// Every component type a scene may name. Game subsystems add theirs here.
void RegisterComponents() {
    qm::Registry::Register<qm::ShowcaseController>();
    qm::Registry::Register<qm::Game>();
    qm::Registry::Register<qm::PictureZoom>();
    qm::Registry::Register<qm::ZoomFollow>();
    qm::Registry::Register<qm::Diff>();
    qm::Registry::Register<qm::Timer>();
    qm::Registry::Register<qm::Sound>();
    qm::Registry::Register<qm::Music>();
    qm::Registry::Register<qm::ScreenGame>();
    qm::Registry::Register<qm::ScreenModal>();
    qm::Registry::Register<qm::LoadLevelBundles>();
    qm::Registry::Register<qm::Loader>();
    qm::Registry::Register<qm::MainMenuEvents>();
    qm::Registry::Register<qm::SignInPanel>();
    qm::Registry::Register<qm::Modal>();
    qm::Registry::Register<qm::Dialog>();
    qm::Registry::Register<qm::DontDestroyObj>();
    qm::Registry::Register<qm::DebugConsole>();
    qm::Registry::Register<qm::LevelsMap>();
    qm::Registry::Register<qm::CanvasLevel>();
    qm::Registry::Register<qm::PhotosTile>();
    qm::Registry::Register<qm::YourPhotos>();
    qm::Registry::Register<qm::PhotoLevelRow>();
    qm::Registry::Register<qm::Hint>();
    qm::Registry::Register<qm::HintControl>();
    qm::Registry::Register<qm::HintBar>();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const char* contentUrl = std::getenv("QM_CONTENT_URL");
    qm::ParsedOptions parsed = qm::ParseOptions(args, contentUrl ? contentUrl : "");
    if (auto* error = std::get_if<qm::OptionsError>(&parsed)) {
        std::fprintf(stderr, "quillmoss: %s\n%s", error->message.c_str(), qm::UsageText().c_str());
        return 2;
    }
    qm::Options options = std::get<qm::Options>(parsed);
    if (options.help) {
        std::fputs(qm::UsageText().c_str(), stdout);
        return 0;
    }
    if (options.photo) {
        // The level is made on the screen of the player's own levels, which then opens it.
        std::error_code ec;
        std::filesystem::path photo = std::filesystem::absolute(*options.photo, ec);
        qm::PhotoLevels::SetLaunchPhoto(ec ? *options.photo : photo);
        if (options.scene.empty()) options.scene = qm::PhotosTile::kYourPhotosScene;
    }
    RegisterComponents();
    return qm::RunApp(options);
}
