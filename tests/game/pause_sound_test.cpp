// The pause panel (back key, the pause button, ClosePause, the switch overlays, the picture
// credits) and the sound and music switches.
#include "audio/music.h"
#include "audio/sound.h"
#include "data/level_license.h"
#include "game/game.h"
#include "game/timer.h"
#include "platform/audio/silent_audio.h"
#include "platform/base/uri.h"
#include "tests/game/game_fixture.h"

namespace qm {
namespace {

// Tests that need a stored preference in place when the scene loads call MakeHarness, write the
// preference and then call LoadGame; the others use Open. A second MakeHarness or Open within one
// test starts over with a new scene.
class PauseAndSound : public GameSceneTest {
protected:
    static constexpr Start kTablet{.width = 1200, .height = 1800};
    static constexpr const char* kPause = "Modals/CanvasPaused";
    // Adds each comparison as 0 or 1 over the whole sound log. The log keeps growing, so a test
    // that has already made sounds takes the count first and compares against that.
    int Clicks() {
        int n = 0;
        for (const auto& played : h->SoundsPlayed())
            n += played == "Sounds/click";
        return n;
    }
    // Looked up again on each call, through the current Music and the current harness, because a
    // test can replace the harness halfway. The result can be null when no source has that id.
    const SilentAudioDevice::Source* MusicSource() {
        return h->Audio().FindSource(Music::Instance->Source().Id());
    }
};

TEST_F(PauseAndSound, BackKeyTwiceOpensAndClosesThePanelAndTheClockResumes) {
    Open(kTablet);
    Timer& timer = *Game::Instance->GetTimer();
    h->Key(HarnessKey::Escape);
    EXPECT_TRUE(Game::Instance->gamePaused);
    EXPECT_TRUE(Shown(kPause));
    // Read after the panel is open, so the exact comparison a second later shows that not even one
    // frame was added to the clock while paused.
    float stopped = timer.timeLeft;
    h->Wait(1);
    EXPECT_EQ(timer.timeLeft, stopped);
    h->Key(HarnessKey::Escape);
    EXPECT_FALSE(Game::Instance->gamePaused);
    EXPECT_FALSE(Shown(kPause));
    // One click for opening and one for closing.
    EXPECT_EQ(Clicks(), 2);
    h->Wait(1);
    // timeLeft goes up while the clock runs, whatever its name suggests. The bound is 0.9 rather
    // than 1 to leave room for frame rounding.
    EXPECT_GT(timer.timeLeft, stopped + 0.9f);
}

TEST_F(PauseAndSound, TheBackKeyDoesNothingOnceTheAttemptIsOver) {
    Open(kTablet);
    Game::Instance->GameOver();
    h->Key(HarnessKey::Escape);
    EXPECT_FALSE(Game::Instance->gamePaused);
    EXPECT_FALSE(Shown(kPause));
}

TEST_F(PauseAndSound, ClosePauseHidesThePanelButPlayStaysPausedUntilThePauseButton) {
    Open({.mode = 1, .width = 1200, .height = 1800});
    ASSERT_TRUE(h->TapNode("ButtonPause"));
    EXPECT_TRUE(Shown(kPause));
    // Hides the panel only. gamePaused stays set, so the clock and the taps remain blocked with
    // nothing on screen to show it.
    Game::Instance->ClosePause();
    h->Step();
    EXPECT_FALSE(Shown(kPause));
    EXPECT_TRUE(Game::Instance->gamePaused);
    TapCentre("Diff0");
    EXPECT_EQ(Game::Instance->FoundDiff(), 0);
    // The button goes by gamePaused, not by whether the panel is visible: with play paused and the
    // panel hidden, this press resumes instead of showing the panel again.
    ASSERT_TRUE(h->TapNode("ButtonPause"));
    EXPECT_FALSE(Game::Instance->gamePaused);
    EXPECT_FALSE(Shown(kPause));
    // The same tap that was ignored above now counts, so it was the pause that blocked it and not
    // the place.
    TapCentre("Diff0");
    EXPECT_EQ(Game::Instance->FoundDiff(), 1);
}

TEST_F(PauseAndSound, ThePanelShowsTheLevelsCreditsWithOnlyTheSitesHost) {
    // Level 1's row, and a row without an address (if the table has one): its site label keeps
    // the scene's text.
    std::vector<LevelLicense> rows = LevelLicense::Create();
    std::vector<int> levels = {1};
    for (const LevelLicense& row : rows)
        if (row.url.empty()) {
            levels.push_back(row.levelId);
            break;
        }
    for (int level : levels) {
        SCOPED_TRACE(level);
        // The credits are read from the licence table, so the panel can be filled without any
        // pictures.
        Open({.level = level, .width = 1200, .height = 1800, .bundle = false});
        const LevelLicense& row = rows[level - 1];
        // Rows are picked by position, level 1 at index 0, which holds only while the table is
        // sorted by level without gaps.
        ASSERT_EQ(row.levelId, level);
        Game::Instance->Pause();
        h->Step();
        std::string base = std::string(kPause) + "/CanvasBg/Canvas/";
        EXPECT_EQ(h->Text(base + "TextAuthorVal"), row.author);
        EXPECT_EQ(h->Text(base + "TextLicenseVal"), row.license);
        std::string site = Uri::IsWellFormedAbsolute(row.url) ? Uri::Host(row.url) : "-";
        EXPECT_EQ(h->Text(base + "TextSiteVal"), site);
    }
}

TEST_F(PauseAndSound, SwitchOverlaysFollowThePreferencesWhenThePanelOpens) {
    MakeHarness(kTablet);
    // Written before LoadGame, so the scene starts with the music already off.
    h->Prefs().SetInt("MusicDisabled", 1);
    ASSERT_TRUE(LoadGame());
    Game::Instance->Pause();
    h->Step();
    std::string mid = std::string(kPause) + "/CanvasBg/CanvasMid/";
    EXPECT_TRUE(Shown(mid + "MusicIcon/ImageDisabled"));
    // SoundDisabled was never written, and a missing value means the effects are on.
    EXPECT_FALSE(Shown(mid + "SoundIcon/ImageDisabled"));
}

TEST_F(PauseAndSound, MusicPlaysAtStartAndItsSwitchMutesAndUnmutes) {
    Open(kTablet);
    ASSERT_NE(MusicSource(), nullptr);
    EXPECT_EQ(MusicSource()->state, SilentAudioDevice::SourceState::Playing);
    EXPECT_FLOAT_EQ(MusicSource()->volume, 0.3f);
    EXPECT_TRUE(MusicSource()->loop);

    MakeHarness(kTablet);
    h->Prefs().SetInt("MusicDisabled", 1);
    ASSERT_TRUE(LoadGame());
    // Muted music still plays, at volume 0. That is what lets the switch bring it back where it is
    // without a second start.
    EXPECT_EQ(MusicSource()->state, SilentAudioDevice::SourceState::Playing);
    EXPECT_FLOAT_EQ(MusicSource()->volume, 0);
    Game::Instance->Pause();
    h->Step();
    // Taken after the panel has opened, so that only the sound of the switch itself is counted.
    size_t before = h->SoundsPlayed().size();
    Game::Instance->ClickMusic();
    h->Step();
    EXPECT_FLOAT_EQ(MusicSource()->volume, 0.3f);
    EXPECT_EQ(MusicSource()->starts, 1) << "unmuting goes on, it does not restart";
    EXPECT_EQ(h->Prefs().GetInt("MusicDisabled"), 0);
    EXPECT_FALSE(Shown(std::string(kPause) + "/CanvasBg/CanvasMid/MusicIcon/ImageDisabled"));
    EXPECT_EQ(h->SoundsPlayed().size(), before + 1) << "the click";
}

TEST_F(PauseAndSound, TheMusicPlaysOnAcrossScenesAndStaysMuted) {
    Open(kTablet);
    Music* music = Music::Instance.Get();
    Game::Instance->ClickMusic();
    Game::Instance->Restart();
    // Gives the restart two frames to bring up the new scene; the check that follows stops the
    // test if there is no Game yet.
    h->Step(2);
    ASSERT_NE(Game::Instance.Get(), nullptr);
    EXPECT_EQ(Music::Instance.Get(), music) << "the first music object stays";
    // Still one start after the restart: the new scene neither starts the track again nor lifts
    // the mute.
    EXPECT_EQ(MusicSource()->starts, 1);
    EXPECT_FLOAT_EQ(MusicSource()->volume, 0);
    EXPECT_EQ(MusicSource()->state, SilentAudioDevice::SourceState::Playing);
}

TEST_F(PauseAndSound, TheEffectsSwitchIsSilentGoingOffAndClicksComingOn) {
    Open(kTablet);
    Game::Instance->Pause();
    h->Step();
    int clicks = Clicks();
    Game::Instance->ClickSfx();  // off: no click
    h->Step();
    EXPECT_EQ(Clicks(), clicks);
    // The preference is stored as a negative: 1 is off, 0 is on.
    EXPECT_EQ(h->Prefs().GetInt("SoundDisabled"), 1);
    EXPECT_TRUE(Shown(std::string(kPause) + "/CanvasBg/CanvasMid/SoundIcon/ImageDisabled"));
    Game::Instance->ClickMusic();  // effects off: the music switch is silent too
    h->Step();
    EXPECT_EQ(Clicks(), clicks);
    Game::Instance->ClickSfx();  // on: the click after the switch
    h->Step();
    EXPECT_EQ(Clicks(), clicks + 1);
    EXPECT_EQ(h->Prefs().GetInt("SoundDisabled"), 0);
    EXPECT_FALSE(Shown(std::string(kPause) + "/CanvasBg/CanvasMid/SoundIcon/ImageDisabled"));
}

TEST_F(PauseAndSound, WithEffectsOffNoEffectPlaysAndThePanelsComeSilently) {
    MakeHarness({.mode = 1, .width = 1200, .height = 1800});
    h->Prefs().SetInt("SoundDisabled", 1);
    ASSERT_TRUE(LoadGame());
    // One wrong tap costs a star but leaves the attempt alive, so the ten finds below can still
    // win it.
    WrongTap();
    for (int i = 0; i < 10; ++i)
        TapCentre("Diff" + std::to_string(i));
    // The win panel does not show at the moment of the last find, so the test waits for it.
    h->Wait(2);
    EXPECT_TRUE(Shown("Modals/CanvasWin"));
    // The effects were off before the scene loaded, so the whole log must be empty and no earlier
    // count is needed.
    EXPECT_TRUE(h->SoundsPlayed().empty());
}

}  // namespace
}  // namespace qm
