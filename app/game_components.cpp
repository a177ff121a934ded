/*
 * Hands the game's component types to the engine's registry, one Register call for each type, all
 * in a single function that takes no input and returns nothing. In the game, main reaches it
 * through RegisterComponents once the options are parsed and before RunApp, so the types are known
 * by the time a scene is loaded. The engine showcase's ShowcaseController is left out of the list,
 * and main registers it separately.
 */
#include "app/game_components.h"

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
#include "platform/scene/registry.h"

namespace qm {

void RegisterGameComponents() {
    Registry::Register<Game>();
    Registry::Register<PictureZoom>();
    Registry::Register<ZoomFollow>();
    Registry::Register<Diff>();
    Registry::Register<Timer>();
    // Sound::Start looks for the Music instance and starts it, so scenes use these two types
    // together.
    Registry::Register<Sound>();
    Registry::Register<Music>();
    Registry::Register<ScreenGame>();
    Registry::Register<ScreenModal>();
    Registry::Register<LoadLevelBundles>();
    Registry::Register<Loader>();
    Registry::Register<MainMenuEvents>();
    Registry::Register<SignInPanel>();
    Registry::Register<Modal>();
    Registry::Register<Dialog>();
    Registry::Register<DontDestroyObj>();
    Registry::Register<DebugConsole>();
    Registry::Register<LevelsMap>();
    Registry::Register<CanvasLevel>();
    Registry::Register<PhotosTile>();
    Registry::Register<YourPhotos>();
    Registry::Register<PhotoLevelRow>();
    Registry::Register<Hint>();
    Registry::Register<HintControl>();
    Registry::Register<HintBar>();
}

}  // namespace qm
