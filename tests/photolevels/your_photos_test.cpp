// The player's own photographs through the headless harness: the "Your photos" screen makes a
// level of a photograph the test writes, opens it in the game scene, and the level is won by
// tapping its differences; its records go to its own file and the 99 levels' record is never
// touched. Refused photographs show their reason and leave nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "app/game_components.h"
#include "game/game.h"
#include "game/own_level.h"
#include "photolevels/photo_levels.h"
#include "photolevels/your_photos.h"
#include "platform/app/harness.h"
#include "platform/base/engine.h"
#include "platform/base/files.h"
#include "platform/input/input.h"
#include "platform/scene/node.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/input_field.h"
#include "tests/photolevels/fake_portal.h"
#include "tests/photolevels/photo_files.h"
#include "tests/support/game_scene_assets.h"
#include "tests/tools/levelgen/synthetic_photo.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace photo_test;

class YourPhotosTest : public ::testing::Test {
protected:
    // The components are registered before the harness exists, so that scenes loaded later can
    // build them. The data and asset folders lie below root, which is emptied for each test.
    void SetUp() override {
        root = TempDir("screen");
        RegisterGameComponents();
        HarnessConfig config;
        config.dataDir = root / "data";
        config.assetsDir = MakeGameAssets(root);
        config.width = 1080;
        config.height = 2340;
        h = std::make_unique<Harness>(config);
    }
    // The harness goes before the engine is reset. Tests that have already dropped it are fine, as
    // resetting an empty unique_ptr does nothing.
    void TearDown() override {
        h.reset();
        Engine::Current().Reset();
    }

    // Frames run while the level is made on its own thread (real time passes between them),
    // until the screen is no longer making one.
    void StepWhileMaking() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        // Instance is looked up anew on each pass: once the level is made the game scene replaces
        // this screen, and a pointer kept from before would dangle.
        while (YourPhotos::Instance && YourPhotos::Instance->IsMaking() &&
               std::chrono::steady_clock::now() < deadline) {
            h->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A few frames more, so that the change of scene or the message has taken effect before
        // the test looks.
        h->Step(3);
    }

    // The tap gives the field the focus that Type needs. A failed assertion returns from this
    // helper only, and the calling test goes on.
    void TypeAndMake(const fs::path& photo) {
        ASSERT_TRUE(h->TapNode("PathField"));
        h->Type(photo.string());
        ASSERT_TRUE(h->TapNode("ButtonMake"));
    }

    // The saved text of the 99 levels' progress, compared whole, so any change to it shows.
    std::string Progress() const { return h->Prefs().GetString("quillmoss-game-progress"); }

    fs::path Folder() const { return root / "data" / "photo-levels"; }

    // With exceptions off, a missing or broken file gives a discarded value instead of throwing.
    // Check is_object() before reading fields from the result.
    nlohmann::json Record(const std::string& name) {
        std::ifstream in(Folder() / (name + ".json"));
        return nlohmann::json::parse(in, nullptr, false);
    }

    fs::path root;
    std::unique_ptr<Harness> h;
};

TEST_F(YourPhotosTest, MadeFromAPhotographOpensAndIsWonWithItsOwnRecords) {
    WritePng(root / "Garden Party.png", SyntheticPhoto(1));
    ASSERT_TRUE(h->LoadScene("Game/Scenes/YourPhotos"));
    EXPECT_EQ(h->Active("Empty"), true);
    // Taken before the level is made, so that making it, opening it and winning it all fall
    // between the two readings.
    const std::string before = Progress();

    TypeAndMake(root / "Garden Party.png");
    EXPECT_EQ(h->Active("Progress"), true);
    StepWhileMaking();

    // Made and opened in the game scene, in the map's mode (story: five to find).
    ASSERT_NE(Game::Instance.Get(), nullptr);
    ASSERT_NE(OwnLevel::Current(), nullptr);
    // The reference holds only while the game scene is loaded; it must not be used after the tap
    // that leads back to the photos screen.
    Game& game = *Game::Instance;
    EXPECT_TRUE(game.LevelLoaded());
    EXPECT_FALSE(game.HardMode());
    EXPECT_EQ(game.DiffCount(), 5);
    EXPECT_EQ(h->Text("Level"), "P1");
    // The file's name is the photograph's in small letters with a hyphen for the space, while the
    // record's title keeps "Garden Party" as it was.
    EXPECT_TRUE(fs::exists(Folder() / "garden-party.bundle"));

    // Taps the middle of each difference: a rectangle at x 100 and 40 wide is hit at 120. With no
    // wrong tap among them, all three stars are expected.
    for (size_t i = 0; i < game.diffB.size(); ++i) {
        const qm::Rect r = game.diffB[i]->WorldRect();
        h->Tap(r.x + r.width / 2, r.y + r.height / 2);
    }
    EXPECT_TRUE(game.IsGameOver());
    EXPECT_EQ(game.FoundDiff(), 5);
    EXPECT_EQ(game.EarnedStars(), 3);
    h->Wait(2);
    EXPECT_EQ(h->Active("CanvasWin"), true);
    EXPECT_EQ(h->Active("CanvasWin/CanvasBg/CanvasMid/NextIcon"), false) << "no level after it";
    // Its way back leads to where it was made, not to the map of the 99.
    ASSERT_TRUE(h->TapNode("CanvasWin/CanvasBg/CanvasFoot/LevelsMap"));
    // The scene changes some frames after the tap, so up to ten are run, stopping as soon as the
    // screen is there.
    for (int i = 0; i < 10 && !YourPhotos::Instance; ++i)
        h->Step();
    ASSERT_NE(YourPhotos::Instance.Get(), nullptr);
    EXPECT_EQ(OwnLevel::Current(), nullptr);
    EXPECT_EQ(YourPhotos::Instance->Rows(), 1);

    h.reset();  // the record is written on its own thread, which the run's end waits for
    const nlohmann::json record = Record("garden-party");
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["title"], "Garden Party");
    EXPECT_EQ(record["story"]["stars"], 3);
    EXPECT_EQ(record["story"]["won"], 1);
    // -1 marks a mode never won, which keeps it apart from any number of stars.
    EXPECT_EQ(record["hard"]["stars"], -1);
    // The 99 levels' record is neither written nor changed by the level.
    HarnessConfig again;
    // A second run on the same data folder reads what the first one saved, so this compares the
    // stored progress and not a value still in memory. The assets made by SetUp are used again.
    again.dataDir = root / "data";
    again.assetsDir = root / "assets";
    h = std::make_unique<Harness>(again);
    EXPECT_EQ(Progress(), before);
}

TEST_F(YourPhotosTest, TheListShowsTheStarsAndOpensEitherMode) {
    WritePng(root / "pond.png", SyntheticPhoto(2));
    ASSERT_TRUE(h->LoadScene("Game/Scenes/YourPhotos"));
    TypeAndMake(root / "pond.png");
    StepWhileMaking();
    ASSERT_NE(Game::Instance.Get(), nullptr);

    // Back on the screen: one row, never won in either mode, so no stars yet.
    ASSERT_TRUE(h->LoadScene("Game/Scenes/YourPhotos"));
    ASSERT_NE(YourPhotos::Instance.Get(), nullptr);
    EXPECT_EQ(YourPhotos::Instance->Rows(), 1);
    EXPECT_EQ(h->Active("Empty"), false);
    EXPECT_EQ(h->Text("Row_pond/Title"), "pond");
    // The level was first opened in story mode, so ten differences here show that the row's button
    // sets the mode and that one bundle serves both.
    ASSERT_TRUE(h->TapNode("Row_pond/ButtonHard"));
    h->Step(2);
    ASSERT_NE(Game::Instance.Get(), nullptr);
    EXPECT_TRUE(Game::Instance->HardMode());
    EXPECT_EQ(Game::Instance->DiffCount(), 10);
    EXPECT_EQ(Game::Instance->diffB.size(), 10u);
}

TEST_F(YourPhotosTest, ARefusedPhotographShowsWhyAndLeavesNothing) {
    cv::Mat tiny;
    cv::resize(SyntheticPhoto(3), tiny, cv::Size(320, 200));
    WritePng(root / "tiny.png", tiny);
    // 1800 x 1200 is large enough, so the flat colour is the only ground for refusing it.
    Write(root / "snow.jpg",
          JpegWithOrientation(cv::Mat(1200, 1800, CV_8UC3, cv::Scalar(245, 245, 245)), 1));
    // Not const, because the last reason names a path known only at run time and is filled in
    // below.
    struct {
        const char* file;
        const char* why;
    } cases[] = {
        {"tiny.png", "The photograph is only 320 x 200 pixels: a level needs at least 600 x 400."},
        {"snow.jpg",
         "The photograph is almost all one flat colour: it has too little detail to "
         "hide ten differences in. Try one with more objects in it."},
        {"nowhere.png", nullptr}};
    const std::string nowhere = "There is no picture at " + (root / "nowhere.png").string() + ".";
    // The pointer refers to the text inside nowhere, which therefore has to live, unchanged, until
    // the loop is over.
    cases[2].why = nowhere.c_str();
    ASSERT_TRUE(h->LoadScene("Game/Scenes/YourPhotos"));
    for (const auto& c : cases) {
        // Each case starts from an empty field, so that the path typed is the whole of its text.
        h->Find("PathField")->Get<InputField>()->SetText("");
        TypeAndMake(root / c.file);
        StepWhileMaking();
        EXPECT_EQ(h->Text("Message"), c.why) << c.file;
        EXPECT_EQ(h->Active("Message"), true);
        EXPECT_EQ(h->Active("Progress"), false);
        EXPECT_EQ(h->Active("ButtonMake"), true);
        EXPECT_EQ(YourPhotos::Instance->Rows(), 0);
    }
    EXPECT_EQ(Game::Instance.Get(), nullptr);
    // is_empty throws for a folder that does not exist, so its existence is asked first. Either
    // state will do, as long as no file is left.
    EXPECT_TRUE(!fs::exists(Folder()) || fs::is_empty(Folder()));
}

TEST_F(YourPhotosTest, APhotographDroppedOnTheWindowIsMade) {
    WritePng(root / "dropped.png", SyntheticPhoto(4));
    ASSERT_TRUE(h->LoadScene("Game/Scenes/YourPhotos"));
    Input::Drop((root / "dropped.png").string());
    // A drop is taken up by the screen in the next frame, so one step comes before asking whether
    // a level is being made.
    h->Step();
    EXPECT_TRUE(YourPhotos::Instance->IsMaking());
    StepWhileMaking();
    ASSERT_NE(Game::Instance.Get(), nullptr);
    EXPECT_TRUE(fs::exists(Folder() / "dropped.bundle"));
}

// A file manager drops a file: address; it names the file as the dialog's answer would, and a
// damaged one is refused by what was dropped.
TEST_F(YourPhotosTest, AFileAddressDroppedOnTheWindowNamesItsFile) {
    WritePng(root / "my photo.png", SyntheticPhoto(4));
    ASSERT_TRUE(h->LoadScene("Game/Scenes/YourPhotos"));
    // %zz is no escape, so the address names no file. The message must repeat the text as it was
    // dropped, not a half-decoded path.
    const std::string damaged = "file://" + root.string() + "/my%zzphoto.png";
    Input::Drop(damaged);
    h->Step();
    EXPECT_FALSE(YourPhotos::Instance->IsMaking());
    EXPECT_EQ(h->Text("Message"), "There is no picture at " + damaged + ".");

    // root begins with a slash, so the host ends at "localhost" and the path follows; %20 stands
    // for the space in the file's name.
    Input::Drop("file://localhost" + root.string() + "/my%20photo.png");
    h->Step();
    ASSERT_TRUE(YourPhotos::Instance->IsMaking());
    // Starting is proof enough that the address was understood, so the job is cancelled rather
    // than run to its end. The screen then stays, and its message can be read.
    YourPhotos::Instance->Cancel();
    StepWhileMaking();
    EXPECT_EQ(h->Text("Message"), "Cancelled: no level was made.");
}

// The file dialog button is there only when the desktop has a dialog; a photograph chosen in
// the portal's dialog is made, and a cancelled dialog changes nothing.
TEST_F(YourPhotosTest, APhotographChosenInTheDesktopsDialogIsMade) {
    // The bus and the empty PATH are set before the scene loads, since the screen's button depends
    // on which dialogs are there.
    PrivateBus bus(root);
    if (!bus.Problem().empty()) GTEST_SKIP() << bus.Problem();
    FakeZenityPath noZenity(root, false, "");
    ASSERT_TRUE(h->LoadScene("Game/Scenes/YourPhotos"));
    EXPECT_EQ(h->Active("ButtonChoose"), false);

    WritePng(root / "chosen.png", SyntheticPhoto(5));
    {
        // With the portal now on the bus, the scene is loaded again so that the screen looks for a
        // dialog afresh.
        FakePortal cancelled(1, {});
        ASSERT_TRUE(h->LoadScene("Game/Scenes/YourPhotos"));
        EXPECT_EQ(h->Active("ButtonChoose"), true);
        ASSERT_TRUE(h->TapNode("ButtonChoose"));
        // A cancelled dialog changes nothing that could be waited for, so the answer is simply
        // given 20 frames and at least 100 milliseconds to arrive.
        for (int i = 0; i < 20; ++i) {
            h->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(YourPhotos::Instance->IsMaking());
        EXPECT_EQ(h->Text("PathField"), "");
        // Without this, a tap that never opened the dialog would pass the two checks above just as
        // well.
        EXPECT_EQ(cancelled.Calls().size(), 1u);
    }
    // The first portal ended with its block, so this one alone answers on the bus.
    FakePortal portal(0, {"file://" + (root / "chosen.png").string()});
    ASSERT_TRUE(h->LoadScene("Game/Scenes/YourPhotos"));
    ASSERT_TRUE(h->TapNode("ButtonChoose"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The answer comes over the bus in its own time, so frames are run until the level is being
    // made, for 20 seconds at most.
    while (!YourPhotos::Instance->IsMaking() && std::chrono::steady_clock::now() < deadline) {
        h->Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(YourPhotos::Instance->IsMaking());
    EXPECT_EQ(h->Text("PathField"), (root / "chosen.png").string());
    StepWhileMaking();
    ASSERT_NE(Game::Instance.Get(), nullptr);
    EXPECT_TRUE(fs::exists(Folder() / "chosen.bundle"));
}

TEST_F(YourPhotosTest, ADamagedRecordIsKeptAsideAndTheLevelStartsAfresh) {
    WritePng(root / "barn.png", SyntheticPhoto(5));
    ASSERT_TRUE(h->LoadScene("Game/Scenes/YourPhotos"));
    TypeAndMake(root / "barn.png");
    StepWhileMaking();
    // Ending the run waits for the record's writer; otherwise a late write could replace the
    // damaged text put there next.
    h.reset();
    { std::ofstream(Folder() / "barn.json", std::ios::trunc) << "{\"story\": {\"stars\": 9"; }
    HarnessConfig again;
    again.dataDir = root / "data";
    again.assetsDir = root / "assets";
    h = std::make_unique<Harness>(again);
    // The damaged record must not cost the player the level: it is still listed, with its stars
    // back at -1.
    const std::vector<PhotoLevels::MadeLevel> levels = PhotoLevels::List();
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].story.LevelStarsCount, -1);
    EXPECT_TRUE(fs::exists(Folder() / "barn.json.unreadable"));
    EXPECT_TRUE(
        h->Log().Contains("Photo level record is unreadable, kept aside: barn.json: not JSON"));
}

TEST(PhotoLevelRecord, ReadsBackWhatItWritesAndRefusesNonsense) {
    PhotoLevels::MadeLevel level;
    level.name = "dune";
    level.title = "Dune at dusk";
    level.made = 4;
    level.story.LevelStarsCount = 2;
    level.story.LevelPlayedCount = 5;
    level.story.LevelWinCount = 3;
    level.story.LevelLoseCount = 2;
    level.story.LevelBestTime = 180;
    level.story.GameWin = true;
    level.hard.LevelStarsCount = -1;
    // Writes and parses in memory, without touching a file; the name is passed in beside the text.
    auto back = PhotoLevels::ParseRecord("dune", PhotoLevels::RecordText(level));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->title, level.title);
    EXPECT_EQ(back->made, 4);
    EXPECT_EQ(back->story.LevelStarsCount, 2);
    EXPECT_EQ(back->story.LevelWinCount, 3);
    EXPECT_EQ(back->story.LevelBestTime, 180);
    EXPECT_TRUE(back->story.GameWin);
    EXPECT_EQ(back->hard.LevelStarsCount, -1);
    // HardMode was set on neither half above, so these values come from the parser, which marks
    // each half by its place in the record.
    EXPECT_FALSE(back->story.HardMode);
    EXPECT_TRUE(back->hard.HardMode);
    // Each text is valid JSON with one thing wrong: an array at the top, four stars where three is
    // the most, a negative count, and values of the wrong type.
    for (const char* bad : {"[1]", "{\"story\": {\"stars\": 4}}", "{\"hard\": {\"played\": -1}}",
                            "{\"title\": 3}", "{\"story\": {\"lastWon\": 1}}"})
        EXPECT_FALSE(PhotoLevels::ParseRecord("dune", bad)) << bad;
}

}  // namespace
}  // namespace qm
