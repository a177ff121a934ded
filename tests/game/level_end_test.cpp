// Level end: what a win and a loss write into the level record and save, the rounding of the
// clock, the achievements a win completes and the panel that shows them, the next-level
// button, the wait after a loss, and lives through restarts and the level map.
#include "data/game_manager.h"
#include "game/game.h"
#include "game/timer.h"
#include "platform/base/clock.h"
#include "platform/scene/scene_manager.h"
#include "platform/services/game_services.h"
#include "platform/services/offline_game_services.h"
#include "platform/ui/image.h"
#include "tests/game/game_fixture.h"

namespace qm {
namespace {

// The offline service that also writes down every achievement report, in the order made.
class ReportRecorder final : public GameServicesClient {
public:
    // Holds a reference to the caller's list, not a copy, so the test reads reports as they
    // arrive. The list must outlive the recorder.
    explicit ReportRecorder(std::vector<std::string>& reports) : reports_(reports) {}
    void Configure(const GameServicesConfig& c) override { offline_.Configure(c); }
    void Activate() override { offline_.Activate(); }
    void SignIn(SignInDone done) override { offline_.SignIn(std::move(done)); }
    void SignOut() override { offline_.SignOut(); }
    // The identity queries have fixed answers, signed out with no player, whatever the offline
    // service would say. The achievement tests still expect reports, so reporting must not depend
    // on being signed in.
    bool IsSignedIn() const override { return false; }
    std::string PlayerId() const override { return {}; }
    std::string PlayerName() const override { return {}; }
    const PlayerPicture* Picture() const override { return nullptr; }
    void OpenSavedGame(std::string_view name, OpenDone done) override {
        offline_.OpenSavedGame(name, std::move(done));
    }
    void ReadSavedGame(const SavedGame& game, ReadDone done) override {
        offline_.ReadSavedGame(game, std::move(done));
    }
    void CommitSavedGame(const SavedGame& game, std::vector<uint8_t> data,
                         const SavedGameUpdate& update, CommitDone done) override {
        offline_.CommitSavedGame(game, std::move(data), update, std::move(done));
    }
    // Writes the entry before forwarding, so the list follows the order of the calls and not of
    // their completion. The percentage is cut to a whole number: 100.0 gives "@100", and 99.9
    // would give "@99".
    void ReportProgress(std::string_view id, double percent, ReportDone done) override {
        reports_.push_back(std::string(id) + "@" + std::to_string(int(percent)));
        offline_.ReportProgress(id, percent, std::move(done));
    }
    void Update() override { offline_.Update(); }

private:
    std::vector<std::string>& reports_;
    OfflineGameServices offline_;
};

class LevelEnd : public GameSceneTest {
protected:
    // The fields not named keep their defaults: level 1, normal mode, a clock starting at 120 and
    // the test bundle in place.
    static constexpr Start kTablet{.width = 1200, .height = 1800};
    GameProgress& Progress() { return GameManager::Instance().GameProgress; }
    // Gives the live record by reference, so a test can seed it between MakeHarness and LoadGame.
    // The lookup result is dereferenced unchecked, so the level must exist; the tests stay within
    // 1 to 99.
    LevelProgress& Record(int level = 1, bool hard = false) {
        return *Progress().GetLevelProgress(level, hard);
    }
    // The record as saved in the preferences store.
    LevelProgress Saved(int level = 1, bool hard = false) {
        // Parses the stored text afresh on each call, so a change made in memory but not saved
        // does not show up. The result is a copy because the parsed progress ends with this
        // function.
        GameProgress saved =
            GameProgress::GameFromString(h->Prefs().GetString(GameProgress::SaveKey));
        return *saved.GetLevelProgress(level, hard);
    }
    // Sets the running clock directly. A frame stepped afterwards would add to it, so a test that
    // needs an exact value ends the attempt straight away.
    void SetClock(float t) { Game::Instance->GetTimer()->timeLeft = t; }
    // From here on every achievement report of this harness is written down in `reports`,
    // as "identifier@percent".
    void RecordReports() {
        // Table-driven tests use the same list for each case, so the entries of the previous case
        // are dropped first. The tests call this before LoadGame, so that the recorder is in place
        // when the win comes.
        reports.clear();
        GameServices::Install(std::make_unique<ReportRecorder>(reports));
    }
    static std::string Unlocked(const std::string& id) { return id + "@100"; }
    std::vector<std::string> reports;
    // Finds each difference by tapping its overlay on picture B. The loop runs over a copy of the
    // list, so a tap that alters the list cannot upset the iteration. The last tap is what wins
    // the level, with no separate call.
    void WinAll() {
        for (const auto& d : std::vector<WeakRef<Node>>(Game::Instance->diffB))
            TapCentre(d->Name());
    }
};

struct WinCase {
    const char* name;
    int storedStars;  // -1: never won
    int wrongTaps;
    int expectStars;
};

// A win earns three stars less one for each wrong tap. GameStarsCount takes this attempt's stars
// and LevelStarsCount keeps the larger of stored and earned: with 3 stored and two wrong taps,
// they become 1 and 3. A first win with no stars still raises -1 to 0, which marks the level as
// won.
TEST_F(LevelEnd, AWinKeepsTheBetterStarCountAndCountsAndSaves) {
    const WinCase cases[] = {
        {"first win after three wrong taps", -1, 3, 0},
        {"three stars over two", 2, 0, 3},
        {"one star under three", 3, 2, 3},
    };
    for (const WinCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeHarness(kTablet);
        Record().LevelStarsCount = c.storedStars;
        ASSERT_TRUE(LoadGame());
        // Three wrong taps are the most an attempt survives; a fourth ends it as a loss.
        for (int i = 0; i < c.wrongTaps; ++i)
            WrongTap();
        WinAll();
        ASSERT_TRUE(Game::Instance->gameOver);
        // Read from the preferences, so these checks cover the save as well as the counting.
        LevelProgress r = Saved();
        EXPECT_EQ(r.LevelStarsCount, c.expectStars);
        EXPECT_EQ(r.GameStarsCount, 3 - c.wrongTaps);
        EXPECT_EQ(r.LevelPlayedCount, 1);
        EXPECT_EQ(r.LevelWinCount, 1);
        EXPECT_EQ(r.LevelLoseCount, 0);
        EXPECT_TRUE(r.GameWin);
        // The stars image shows the sprite at the index of the stars earned.
        h->Wait(1.5);
        auto* stars = h->Find("Modals/CanvasWin/CanvasBg/CanvasBot/Stars")->Get<Image>();
        ASSERT_NE(stars->sprite, nullptr);
        EXPECT_EQ(stars->sprite->Name(), "stars_" + std::to_string(3 - c.wrongTaps));
    }
}

struct ClockCase {
    const char* name;
    float t;
    int bestBefore;
    int expectRounded, expectBest;
};

// The two half values together pin the rounding: half up would turn 164.5 into 165, and half down
// would turn 165.5 into 165. Both are exact in single precision, so they really are ties. The best
// time is the largest clock value, and it is taken after rounding, as 165.6 giving 166 shows.
TEST_F(LevelEnd, TheClockIsRecordedRoundedHalfToEvenAndKeptAsBestWhenLarger) {
    const ClockCase cases[] = {
        {"level 12 won after 45.6 s from 120", 165.6f, 100, 166, 166},
        {"164.5 rounds down to even", 164.5f, 0, 164, 164},
        {"165.5 rounds up to even", 165.5f, 0, 166, 166},
        {"a smaller time keeps the best", 130.2f, 200, 130, 200},
    };
    // A loss records the clock by the same rules as a win, so each row runs both ways.
    for (bool win : {true, false})
        for (const ClockCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (win ? " (win)" : " (loss)"));
            MakeHarness(kTablet);
            Record().LevelBestTime = c.bestBefore;
            ASSERT_TRUE(LoadGame());
            SetClock(c.t);
            // Ends the attempt by a direct call with no frame since SetClock, so the clock cannot
            // move off the tie.
            win ? Game::Instance->Win() : Game::Instance->GameOver();
            LevelProgress r = Saved();
            EXPECT_EQ(r.GameTimeLeft, c.expectRounded);
            EXPECT_EQ(r.LevelBestTime, c.expectBest);
        }
}

TEST_F(LevelEnd, TheClockCountsUpFromTheStartValueUntilTheAttemptEnds) {
    Open({.startTime = 90, .width = 1200, .height = 1800});
    Timer& timer = *Game::Instance->GetTimer();
    EXPECT_EQ(timer.startLevelTime, 90);
    h->Wait(2);
    EXPECT_NEAR(timer.timeLeft, 92, 0.05);
    // Pause is a toggle: this call stops the clock and the next one lets it run again. The second
    // spent paused is not made up afterwards, hence 93 and not 94.
    Game::Instance->Pause();
    h->Wait(1);
    EXPECT_NEAR(timer.timeLeft, 92, 0.05);
    Game::Instance->Pause();
    h->Wait(1);
    EXPECT_NEAR(timer.timeLeft, 93, 0.05);
    Game::Instance->GameOver();
    h->Wait(1);
    EXPECT_NEAR(timer.timeLeft, 93, 0.05);
}

// The fourth wrong tap ends the attempt by itself. The record is saved in the same moment, before
// the panel appears.
TEST_F(LevelEnd, ALossRecordsSavesAndStartsTheWaitAsCultureText) {
    Open(kTablet);
    for (int i = 0; i < 4; ++i)
        WrongTap();
    ASSERT_TRUE(Game::Instance->gameOver);
    LevelProgress r = Saved();
    EXPECT_EQ(r.LevelPlayedCount, 1);
    EXPECT_EQ(r.LevelLoseCount, 1);
    EXPECT_EQ(r.LevelWinCount, 0);
    EXPECT_FALSE(r.GameWin);
    EXPECT_EQ(r.GameStarsCount, 0);
    // A loss leaves the star count at -1, so the level still counts as not won; writing 0 would
    // make it look like a win without stars.
    EXPECT_EQ(r.LevelStarsCount, -1);
    // Checked before the wait below, so that both texts name the same second. The next attempt
    // reads this text back to decide whether it opens lost.
    EXPECT_EQ(h->Prefs().GetString("GameOver"), Culture::FormatGeneral(Clock::Now()));
    // The panel and its sound come a second later; the restart button shows at once.
    EXPECT_FALSE(Shown("Modals/CanvasGameOver"));
    h->Wait(1);
    EXPECT_TRUE(Shown("Modals/CanvasGameOver"));
    EXPECT_TRUE(Shown("Modals/CanvasGameOver/CanvasBg/CanvasBot/Reload"));
    EXPECT_EQ(h->SoundsPlayed().back(), "Sounds/gameOver");
}

struct WaitCase {
    const char* name;
    const char* stored;  // "GameOver"
    bool lost;
};

// The limit is strict: 9:59:01 is 59 seconds before the harness's time and still blocks, while
// 9:59:00 is exactly 60 and does not. Empty or unreadable text counts as no loss, so a damaged
// preference cannot lock the player out.
TEST_F(LevelEnd, AnAttemptWithinSixtySecondsOfALossOpensLost) {
    // The harness's clock reads 2024-01-15 10:00:00.
    const WaitCase cases[] = {
        {"59 s after", "1/15/2024 9:59:01 AM", true},
        {"60 s after", "1/15/2024 9:59:00 AM", false},
        {"no loss", "", false},
        {"unreadable text", "yesterday at noon", false},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeHarness(kTablet);
        // Has to be stored before the scene loads, because the decision is made during loading:
        // gameOver is checked below without a single frame in between.
        h->Prefs().SetString("GameOver", c.stored);
        ASSERT_TRUE(LoadGame());
        EXPECT_EQ(Game::Instance->gameOver, c.lost);
        // Gives a delayed panel time to appear, so the rows that expect none cannot pass just by
        // looking too early.
        h->Wait(1);
        EXPECT_EQ(Shown("Modals/CanvasGameOver"), c.lost);
        if (c.lost) {
            EXPECT_TRUE(Shown("Modals/CanvasGameOver/CanvasBg/CanvasBot/Reload"));
            EXPECT_EQ(Record().LevelPlayedCount, 0) << "the record is not touched";
            EXPECT_TRUE(h->SoundsPlayed().empty()) << "no sound when it opens lost";
        }
    }
}

// The win itself brings three stars in a fresh record, so a threshold of 0 is met and one of 500
// is out of reach.
TEST_F(LevelEnd, TheNextButtonShowsOnlyWhenTheNextLevelIsUnlocked) {
    struct Case {
        const char* name;
        int level;
        int unlockNext;  // stars needed for the next level
        bool shown;
    } cases[] = {
        {"level 2 open", 1, 0, true},
        {"level 2 locked", 1, 500, false},
        {"after level 99", 99, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeHarness({.level = c.level, .width = 1200, .height = 1800});
        // Level 99 is the last, so there is no following record to set a threshold on.
        if (c.level < 99) Record(c.level + 1).LevelStarsToUnlock = c.unlockNext;
        ASSERT_TRUE(LoadGame());
        WinAll();
        h->Wait(1.5);
        EXPECT_TRUE(Shown("Modals/CanvasWin"));
        EXPECT_EQ(Shown("Modals/CanvasWin/CanvasBg/CanvasMid/NextIcon"), c.shown);
        EXPECT_EQ(h->SoundsPlayed().back(), "Sounds/gameWin");
    }
}

// The wrong tap matters: it would make Restart or the level map cost a life, so an unchanged count
// shows that going on to the next level is exempt.
TEST_F(LevelEnd, NextLevelWritesTheLevelAndKeepsTheClockStartAndLives) {
    Open({.level = 1, .startTime = 120, .width = 1200, .height = 1800});
    WrongTap();
    int life = Progress().life;
    Game::Instance->NextLevel();
    h->Step();
    EXPECT_EQ(h->Prefs().GetInt("StartLevelId"), 2);
    // The next level begins from the original start value, not from where the clock stood when the
    // level was left.
    EXPECT_EQ(h->Prefs().GetFloat("StartLevelTime"), 120);
    EXPECT_EQ(Progress().life, life);
    EXPECT_EQ(ActiveScene(), "Game/Scenes/Game");
}

// Level 1 is won last and without a wrong tap, so it completes whatever the seeded levels leave
// open. One win can earn several achievements, and they share one panel, so the title shown is
// that of the last one reported.
TEST_F(LevelEnd, AchievementsAreReportedInOrderAndTheLastPanelShown) {
    struct Case {
        const char* name;
        bool othersWon, allThree;
        const char* title;  // "" for no panel
        std::vector<std::string> reported;
    } cases[] = {
        {"first level won", false, false, "", {Unlocked(GameManager::FirstLevelCompleted)}},
        {"story completed",
         true,
         false,
         "Story mode completed",
         {Unlocked(GameManager::FirstLevelCompleted), Unlocked(GameManager::StoreModeCompleted)}},
        {"story with every level at 3 stars",
         true,
         true,
         "You won in Story mode",
         {Unlocked(GameManager::FirstLevelCompleted), Unlocked(GameManager::StoreModeCompleted),
          Unlocked(GameManager::StoreModeCompletedAll)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeHarness(kTablet);
        RecordReports();
        if (c.othersWon)
            for (int level = 2; level <= 99; ++level) {
                // One star is enough for a level to count as completed, but it keeps the
                // three-star achievement out of reach.
                Record(level).LevelStarsCount = c.allThree ? 3 : 1;
                // Completion must follow from the star counts alone: the story achievements are
                // expected although these levels have no winning attempt on record.
                Record(level).GameWin = false;
            }
        ASSERT_TRUE(LoadGame());
        WinAll();
        // Reported to the game service at the win, in order, each once.
        EXPECT_EQ(reports, c.reported);
        GameProgress& p = Progress();
        EXPECT_TRUE(p.achFirstLevelCompleted);
        EXPECT_EQ(p.achStoreModeCompleted, c.othersWon);
        EXPECT_EQ(p.achStoreModeCompletedAll, c.allThree);
        EXPECT_FALSE(p.achHardModeCompleted);
        EXPECT_FALSE(p.achAllCompleted);
        bool panel = *c.title != 0;
        EXPECT_EQ(Shown("Modals/CanvasAchievement"), panel) << "shown at once";
        if (panel) {
            EXPECT_EQ(h->Text("Modals/CanvasAchievement/CanvasBg/CanvasTop/TextTop"), c.title);
            auto* badge =
                h->Find("Modals/CanvasAchievement/CanvasBg/CanvasMid/Image")->Get<Image>();
            ASSERT_NE(badge->sprite, nullptr);
            EXPECT_EQ(badge->sprite->Name(), c.allThree ? "StoryModeAll" : "StoryMode");
        }
        EXPECT_FALSE(Shown("Modals/CanvasAchievementAll"));
        // The flags are saved with the record.
        GameProgress saved =
            GameProgress::GameFromString(h->Prefs().GetString(GameProgress::SaveKey));
        // Read back from the saved text, so a flag set after the save would be caught here.
        EXPECT_EQ(saved.achStoreModeCompletedAll, c.allThree);
        // A later win of the same record reports nothing again and shows no panel.
        Game::Instance->CloseAchievement();
        ASSERT_TRUE(LoadGame());
        WinAll();
        ASSERT_TRUE(Game::Instance->gameOver);
        // The list was not cleared before the second win, so equality with the first result means
        // nothing was added to it.
        EXPECT_EQ(reports, c.reported);
        EXPECT_FALSE(Shown("Modals/CanvasAchievement"));
    }
}

// Leaves one gap in a finished game, level 1 in normal mode, so that a single win completes both
// modes and the whole game at once.
TEST_F(LevelEnd, EverythingAtThreeStarsShowsTheAllPanel) {
    MakeHarness(kTablet);
    for (int level = 1; level <= 99; ++level) {
        Record(level, true).LevelStarsCount = 3;
        // Level 1 is skipped here because the win below has to supply its three stars.
        if (level > 1) Record(level).LevelStarsCount = 3;
    }
    RecordReports();
    ASSERT_TRUE(LoadGame());
    WinAll();
    // The order is part of the check: completing each mode comes first, then three stars
    // throughout each mode, then everything.
    const std::vector<std::string> all = {
        Unlocked(GameManager::FirstLevelCompleted),  Unlocked(GameManager::StoreModeCompleted),
        Unlocked(GameManager::HardModeCompleted),    Unlocked(GameManager::StoreModeCompletedAll),
        Unlocked(GameManager::HardModeCompletedAll), Unlocked(GameManager::AllCompleted),
    };
    EXPECT_EQ(reports, all);
    // The last title panel applied is the hard mode's, under the all-completed one.
    EXPECT_EQ(h->Text("Modals/CanvasAchievement/CanvasBg/CanvasTop/TextTop"),
              "You won in Hard mode");
    EXPECT_TRUE(Progress().achAllCompleted);
    EXPECT_TRUE(Shown("Modals/CanvasAchievementAll"));
    // The title panel's own image is made clear while the all-completed panel lies over it.
    EXPECT_EQ(h->Find("Modals/CanvasAchievement")->Get<Image>()->color, Color::Clear());
    Game::Instance->CloseAchievementAll();
    EXPECT_FALSE(Shown("Modals/CanvasAchievementAll"));
}

// Leaving means a restart or a move to the level map, and the two cost the same.
TEST_F(LevelEnd, LivesAreSpentLeavingAfterAWrongTapAndRefillFromZero) {
    // 2 -> 1 -> 0 -> 2 over three costed leaves; a leave without a wrong tap costs nothing.
    MakeHarness(kTablet);
    ASSERT_TRUE(LoadGame());
    EXPECT_EQ(h->Text("life"), "2");
    std::vector<int> lives;
    for (int i = 0; i < 3; ++i) {
        // Needed on each round, since a new attempt starts without wrong taps and leaving it would
        // be free.
        WrongTap();
        Game::Instance->Restart();
        h->Step(2);
        lives.push_back(Progress().life);
    }
    // The third leave starts from 0 and brings the count back to 2 instead of going below zero.
    EXPECT_EQ(lives, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(h->Text("life"), "2");
    // No wrong tap was made since the last restart, so this one leaves the count at 2.
    Game::Instance->Restart();
    h->Step(2);
    EXPECT_EQ(Progress().life, 2);
    WrongTap();
    Game::Instance->ClickLevelsMap();
    h->Step();
    EXPECT_EQ(Progress().life, 1);
    EXPECT_EQ(ActiveScene(), "Game/Scenes/LevelsMap");
}

}  // namespace
}  // namespace qm
