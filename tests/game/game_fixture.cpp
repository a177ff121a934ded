/*
 * Supplies the game scene tests with a picture bundle made in memory and a harness to run the
 * scene in. TestBundleBytes builds the bundle once; MakeHarness opens it, hands it to LevelBundle
 * and stores the start settings, and LoadGame then loads the scene. Open does both steps, while a
 * test that needs to change something in between can call them separately. The tap helpers work on
 * the loaded scene, so they come after it.
 */
#include "tests/game/game_fixture.h"
#include "app/game_components.h"

#include <fstream>

#include "audio/music.h"
#include "audio/sound.h"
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
#include "menu/modal.h"
#include "platform/base/engine.h"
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

constexpr int kPhotoW = 1200, kPhotoH = 800;

Bytes Png(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Four bytes per pixel. The width is widened to size_t before multiplying, so the size is not
    // computed in int.
    Bitmap bitmap{w, h, 4, Bytes(std::size_t(w) * h * 4)};
    for (std::size_t i = 0; i < bitmap.pixels.size(); i += 4) {
        bitmap.pixels[i] = r;
        bitmap.pixels[i + 1] = g;
        bitmap.pixels[i + 2] = b;
        bitmap.pixels[i + 3] = 255;
    }
    return EncodePng(bitmap).value();
}

BundleSprite Sprite(std::string name, DiffPlace place) {
    BundleSprite s;
    s.name = std::move(name);
    s.textureWidth = kPhotoW;
    s.textureHeight = kPhotoH;
    s.rect = {place.x, place.y, place.w, place.h};
    // Starts with no pictures attached; the callers fill in only the image blob.
    s.imageBlob = s.alphaBlob = s.previewBlob = bf::kNoBlob;
    return s;
}

void AddPhoto(BundleWriter& writer, int level) {
    BundleSprite photo = Sprite("level" + std::to_string(level), {0, 0, kPhotoW, kPhotoH});
    photo.imageBlob = writer.AddBlob(Png(kPhotoW, kPhotoH, 90, 140, 110), bf::Codec::Png);
    writer.AddSprite(photo);
}

void AddDiffs(BundleWriter& writer, int level, const std::vector<DiffPlace>& places) {
    std::vector<std::uint32_t> assets;
    // Sprites are named by level and position, such as "level2d_0", and the list "level2d" holds
    // their numbers in the order of the places. Each picture is exactly as large as its place.
    for (size_t i = 0; i < places.size(); ++i) {
        BundleSprite s =
            Sprite("level" + std::to_string(level) + "d_" + std::to_string(i), places[i]);
        s.imageBlob = writer.AddBlob(Png(places[i].w, places[i].h, 230, 80, 60), bf::Codec::Png);
        assets.push_back(writer.AddSprite(s));
    }
    writer.AddList("level" + std::to_string(level) + "d", assets);
}

}  // namespace

std::vector<DiffPlace> LevelOneDiffs() {
    std::vector<DiffPlace> out;
    // Lays out two rows of five, each a pixel larger than the one before. For i = 7 the place is x
    // = 100 + 2 * 200 = 500, y = 50 + 400 = 450, 47 wide and 37 high. With at most 49 pixels of
    // width and steps of 200, none overlap.
    for (int i = 0; i < 10; ++i)
        out.push_back({100 + (i % 5) * 200, 50 + (i / 5) * 400, 40 + i, 30 + i});
    return out;
}

const Bytes& TestBundleBytes() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid. The levels vary on purpose: 4 has differences but no photograph, 5 a photograph but
    // no differences, 3 only three differences and 6 twelve.
    static const Bytes bytes = [] {
        BundleWriter writer;
        AddPhoto(writer, 1);
        AddDiffs(writer, 1, LevelOneDiffs());
        AddPhoto(writer, 2);
        std::vector<DiffPlace> overlapping = LevelOneDiffs();
        // The first place spans x 100 to 140 and y 50 to 80, so the two share the square from
        // (120, 60) to (140, 80).
        overlapping[1] = {120, 60, 60, 40};  // over part of the first
        AddDiffs(writer, 2, overlapping);
        AddPhoto(writer, 3);
        std::vector<DiffPlace> three = LevelOneDiffs();
        three.resize(3);
        AddDiffs(writer, 3, three);
        AddDiffs(writer, 4, LevelOneDiffs());
        AddPhoto(writer, 5);
        AddPhoto(writer, 6);
        std::vector<DiffPlace> twelve = LevelOneDiffs();
        twelve.push_back({700, 700, 20, 20});
        twelve.push_back({900, 700, 20, 20});
        AddDiffs(writer, 6, twelve);
        AddPhoto(writer, 99);
        AddDiffs(writer, 99, LevelOneDiffs());
        return writer.Finish();
    }();
    return bytes;
}

void GameSceneTest::SetUp() {
    auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The suite and test names make the directory, so tests do not see each other's data.
    fs::path root =
        fs::path(testing::TempDir()) / "qm-game" / info->test_suite_name() / info->name();
    fs::remove_all(root);
    dataDir = root / "data";
    assetsDir = MakeGameAssets(root);
    RegisterGameComponents();
}

void GameSceneTest::TearDown() {
    // The harness goes before the bundle, because LevelBundle's source hands out a plain pointer
    // to it.
    h.reset();
    bundle.reset();
}

void GameSceneTest::MakeHarness(const Start& start) {
    // The old harness is closed before its data directory is deleted and before the bundle can be
    // replaced.
    h.reset();
    fs::remove_all(dataDir);  // each harness starts with no saved progress
    HarnessConfig config;
    config.dataDir = dataDir;
    config.assetsDir = assetsDir;
    config.width = start.width;
    config.height = start.height;
    h = std::make_unique<Harness>(config);
    h->Seed(start.seed);
    if (start.bundle) {
        auto opened = Bundle::FromBytes(TestBundleBytes());
        ASSERT_TRUE(opened) << opened.error();
        bundle = std::move(opened.value());
        // The lambda holds a plain pointer and owns nothing; the fixture's bundle member keeps the
        // object alive.
        LevelBundle::SetSource([b = bundle.get()] { return b; });
    }
    // Stored in the new harness's own preferences, so they have to be written again for each
    // harness, before the scene is loaded.
    h->Prefs().SetInt("StartLevelId", start.level);
    h->Prefs().SetInt("GameMode", start.mode);
    h->Prefs().SetFloat("StartLevelTime", start.startTime);
}

bool GameSceneTest::LoadGame() { return h->LoadScene("Game/Scenes/Game"); }

void GameSceneTest::Open(const Start& start) {
    MakeHarness(start);
    ASSERT_TRUE(LoadGame());
}

Vec2 GameSceneTest::Centre(std::string_view path) {
    Node* n = h->Find(path);
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. A
    // missing node fails the test and yields a default point.
    EXPECT_NE(n, nullptr) << path;
    return n ? n->WorldRect().Center() : Vec2{};
}

void GameSceneTest::TapCentre(std::string_view path) {
    Vec2 c = Centre(path);
    h->Tap(c.x, c.y);
}

void GameSceneTest::WrongTap() {
    // Photograph pixel (600, 300) is on no difference of level 1; on picture B, near its middle.
    Node* b = h->Find("B");
    ASSERT_NE(b, nullptr);
    qm::Rect r = b->WorldRect();
    // Scales the photograph pixel to the size at which the picture is shown: half the width and
    // 0.375 of the height. The float literals matter, as 300 / 800 in integers would be 0. Row 300
    // lies between the two rows of differences, which end by y = 84 and begin at y = 450.
    h->Tap(r.x + r.width * (600.0f / 1200), r.y + r.height * (300.0f / 800));
}

std::vector<std::string> GameSceneTest::Names(const std::vector<WeakRef<Node>>& nodes) {
    std::vector<std::string> out;
    // A node that no longer exists keeps its place as "(gone)", so the result has the same length
    // and order as the input.
    for (const auto& n : nodes)
        out.push_back(n ? n->Name() : "(gone)");
    return out;
}

std::string GameSceneTest::ActiveScene() const { return SceneManager::ActiveScene().Name(); }

}  // namespace qm
