/*
 * Builds the world the scene tests run in: a folder for each test, a harness on top of it and a
 * bundle of photographs held in memory. SetUp prepares the folders and registers the components,
 * but a test must call MakeHarness or OpenMap itself before it uses the harness. The bundle's
 * bytes are made once and shared, while each harness that wants them opens its own Bundle. The
 * game reaches that Bundle through a raw pointer, so the fixture has to keep it alive as long as
 * the harness runs.
 */
#include "tests/levelmap/scene_fixture.h"
#include "app/game_components.h"

#include <cstdlib>
#include <fstream>

#include "audio/music.h"
#include "audio/sound.h"
#include "data/game_manager.h"
#include "game/diff.h"
#include "game/game.h"
#include "game/level_bundle.h"
#include "game/timer.h"
#include "hints/hint.h"
#include "hints/hint_bar.h"
#include "hints/hint_control.h"
#include "layout/screen_game.h"
#include "layout/screen_modal.h"
#include "levelmap/canvas_level.h"
#include "levelmap/levels_map.h"
#include "menu/dont_destroy_obj.h"
#include "menu/main_menu_events.h"
#include "menu/modal.h"
#include "menu/sign_in_panel.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_manager.h"
#include "tests/support/game_scene_assets.h"
#include "tools/bundle/bundle_writer.h"
#include "tools/bundle/image_encode.h"

namespace qm {

namespace fs = std::filesystem;
namespace bf = bundle_format;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int kPhotoW = 120, kPhotoH = 80;

// The static is filled on the first call and reused by later tests in the process, which saves
// encoding and writing the bundle again.
const Bytes& MapBundleBytes() {
    static const Bytes bytes = [] {
        // Every byte is 200, at 4 bytes a pixel: 120 x 80 x 4 = 38,400 bytes.
        Bitmap bitmap{kPhotoW, kPhotoH, 4, Bytes(std::size_t(kPhotoW) * kPhotoH * 4, 200)};
        const Bytes png = EncodePng(bitmap).value();
        BundleWriter writer;
        for (int level = 1; level <= 99; ++level) {
            if (level == 5) continue;  // a level without its photograph
            BundleSprite photo;
            photo.name = "level" + std::to_string(level);
            photo.textureWidth = kPhotoW;
            photo.textureHeight = kPhotoH;
            photo.rect = {0, 0, kPhotoW, kPhotoH};
            photo.imageBlob = writer.AddBlob(png, bf::Codec::Png);
            photo.alphaBlob = photo.previewBlob = bf::kNoBlob;
            writer.AddSprite(photo);
        }
        return writer.Finish();
    }();
    return bytes;
}

}  // namespace

void SceneTest::SetUp() {
    auto* info = testing::UnitTest::GetInstance()->current_test_info();
    fs::path root =
        fs::path(testing::TempDir()) / "qm-levelmap" / info->test_suite_name() / info->name();
    // Clears what an earlier run of the same test left behind, before the assets are made anew.
    fs::remove_all(root);
    dataDir = root / "data";
    assetsDir = MakeGameAssets(root);
    RegisterGameComponents();
    Registry::Register<MainMenuEvents>();
    Registry::Register<SignInPanel>();
}

void SceneTest::TearDown() {
    // The harness goes first, because the game running in it may still use the bundle.
    h.reset();
    bundle.reset();
}

void SceneTest::MakeHarness(const Start& start) {
    // The old harness must be gone before its data folder is deleted, or it could still write
    // there.
    h.reset();
    fs::remove_all(dataDir);
    HarnessConfig config;
    config.dataDir = dataDir;
    config.assetsDir = assetsDir;
    config.width = start.width;
    config.height = start.height;
    config.echoLog = std::getenv("QM_TEST_ECHO_LOG") != nullptr;
    h = std::make_unique<Harness>(config);
    if (start.bundle) {
        auto opened = Bundle::FromBytes(MapBundleBytes());
        ASSERT_TRUE(opened) << opened.error();
        bundle = std::move(opened.value());
        // The lambda holds a plain pointer and owns nothing; the fixture's member keeps the bundle
        // alive.
        LevelBundle::SetSource([b = bundle.get()] { return b; });
    }
    // Written before any scene loads, so the scene reads these values when it starts.
    h->Prefs().SetInt("GameMode", start.mode);
    if (start.startLevel >= 0) h->Prefs().SetInt("StartLevelId", start.startLevel);
}

void SceneTest::OpenMap(const Start& start) {
    MakeHarness(start);
    ASSERT_TRUE(h->LoadScene("Game/Scenes/LevelsMap"));
}

GameProgress& SceneTest::Progress() { return GameManager::Instance().GameProgress; }

void SceneTest::WinAll(bool hardMode, int stars) {
    GameProgress& p = Progress();
    // Levels count from 1, and one without a record in this mode is skipped.
    for (int level = 1; level <= p.levelsCount; ++level)
        if (LevelProgress* r = p.GetLevelProgress(level, hardMode)) {
            r->LevelStarsCount = stars;
            r->GameWin = true;
        }
}

std::string SceneTest::ActiveScene() const { return SceneManager::ActiveScene().Name(); }

}  // namespace qm
