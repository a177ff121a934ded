// The main menu: the two play buttons with the 120-star rule for the hard mode and its help
// panel, the sign-in area while signed out and while signing in, the profile panel, the
// privacy policy, the box placed for the orientation, and the back key, which quits.
#include "data/game_manager.h"
#include "menu/main_menu_events.h"
#include "platform/base/system.h"
#include "platform/services/game_services.h"
#include "platform/ui/selectable.h"
#include "tests/levelmap/scene_fixture.h"

namespace qm {
namespace {

using MainMenu = SceneTest;

// A game service whose sign-in never completes: the menu stays "signing in".
class HeldSignIn final : public GameServicesClient {
public:
    // The methods with empty bodies drop their callbacks, so no saved-game or progress call ever
    // reports back to the game.
    void Configure(const GameServicesConfig&) override {}
    void Activate() override {}
    // Keeps the callback and never runs it. Whoever asked for the sign-in goes on waiting, which
    // freezes the menu in the state the test looks at.
    void SignIn(SignInDone done) override { pending = std::move(done); }
    void SignOut() override {}
    bool IsSignedIn() const override { return false; }
    std::string PlayerId() const override { return ""; }
    std::string PlayerName() const override { return ""; }
    const PlayerPicture* Picture() const override { return nullptr; }
    void OpenSavedGame(std::string_view, OpenDone) override {}
    void ReadSavedGame(const SavedGame&, ReadDone) override {}
    void CommitSavedGame(const SavedGame&, std::vector<uint8_t>, const SavedGameUpdate&,
                         CommitDone) override {}
    void ReportProgress(std::string_view, double, ReportDone) override {}
    void Update() override {}
    SignInDone pending;
};

constexpr const char* kHard = "CanvasMain/CanvasBox/ButtonPlayHard";

// Gives `stars` stars in story levels (3 a level, the rest on the last).
void GiveStars(GameProgress& p, int stars) {
    // Counts down what is left: 119 stars become 39 levels of 3 and a 40th of 2, while 120 fill 40
    // levels exactly. With 0 the loop does not run. The record is used without a null check, so
    // the stars must fit into the levels that exist.
    for (int level = 1; stars > 0; ++level) {
        const int s = std::min(3, stars);
        p.GetLevelProgress(level, false)->LevelStarsCount = s;
        stars -= s;
    }
}

TEST_F(MainMenu, TheHardModeOpensAt120Stars) {
    // The two values lie on either side of the rule. Each pass builds a new harness with an
    // emptied data folder, so the first pass leaves no stars for the second.
    for (int stars : {119, 120}) {
        SCOPED_TRACE(stars);
        MakeHarness();
        // The stars go in before the scene loads, so the menu already finds them when it starts.
        GiveStars(Progress(), stars);
        ASSERT_TRUE(h->LoadScene("Game/Scenes/MainMenu"));
        const bool open = stars >= 120;
        EXPECT_EQ(MainMenuEvents::Instance->HardUnlockedLook(), open);
        EXPECT_EQ(Shown(std::string(kHard) + "/Locked"), !open);
        // The comparison itself is a bool: the button must be white when open and any other colour
        // when locked.
        EXPECT_EQ(h->Find(kHard)->Get<Selectable>()->colors.normalColor == Color::White(), open);
        ASSERT_TRUE(h->TapNode(kHard));
        h->Step();
        // One click is heard in both cases, so a locked button still answers the tap.
        EXPECT_EQ(h->SoundsPlayed(), std::vector<std::string>{"Sounds/click"});
        if (open) {
            EXPECT_EQ(ActiveScene(), "Game/Scenes/LevelsMap");
            EXPECT_EQ(h->Prefs().GetInt("GameMode"), 1);
        } else {
            EXPECT_EQ(ActiveScene(), "Game/Scenes/MainMenu");
            EXPECT_TRUE(Shown("CanvasMain/CanvasHelp"));
            // The waits add up to 5.1 s: the panel must still be there after 4.9 s and gone 0.2 s
            // later.
            h->Wait(4.9);
            EXPECT_TRUE(Shown("CanvasMain/CanvasHelp"));
            h->Wait(0.2);
            EXPECT_FALSE(Shown("CanvasMain/CanvasHelp")) << "hidden after 5 s";
        }
    }
}

TEST_F(MainMenu, StoryPlayOpensTheMapInStoryMode) {
    // Starts in hard mode, so the 0 checked below can only come from the tap on the button.
    MakeHarness({.mode = 1});
    ASSERT_TRUE(h->LoadScene("Game/Scenes/MainMenu"));
    ASSERT_TRUE(h->TapNode("CanvasMain/CanvasBox/ButtonPlay"));
    h->Step();
    EXPECT_EQ(h->Prefs().GetInt("GameMode"), 0);
    EXPECT_EQ(ActiveScene(), "Game/Scenes/LevelsMap");
}

TEST_F(MainMenu, SignedOutShowsTheSignInButtonAndWhileSigningInNothingCanBePlayed) {
    MakeHarness();
    // Installed after the harness is built and before the scene loads, so the menu meets this
    // service from its first frame.
    GameServices::Install(std::make_unique<HeldSignIn>());
    ASSERT_TRUE(h->LoadScene("Game/Scenes/MainMenu"));
    h->Step();
    EXPECT_TRUE(Shown("googlePlayButton"));
    EXPECT_FALSE(Shown("profileButton"));
    // A missing node reads as an empty text here, and so fails the check too.
    EXPECT_FALSE(h->Text("googlePlayText").value_or("").empty());
    EXPECT_TRUE(h->Find("CanvasMain/CanvasBox/ButtonPlay")->Get<Selectable>()->interactable);

    ASSERT_TRUE(h->TapNode("googlePlayButton"));
    ASSERT_TRUE(GameManager::Instance().Authenticating());
    h->Step();
    EXPECT_EQ(h->Text("googlePlayText"), "Authenticating");
    EXPECT_FALSE(h->Find("CanvasMain/CanvasBox/ButtonPlay")->Get<Selectable>()->interactable);
    EXPECT_FALSE(h->Find(kHard)->Get<Selectable>()->interactable);
    // The tap is delivered although the button is not interactable. What counts is that the scene
    // stays the same afterwards.
    ASSERT_TRUE(h->TapNode("CanvasMain/CanvasBox/ButtonPlay"));
    h->Step();
    EXPECT_EQ(ActiveScene(), "Game/Scenes/MainMenu") << "no mode while signing in";
}

TEST_F(MainMenu, BoxFollowsTheOrientationAndTheBackKeyQuits) {
    MakeHarness();
    ASSERT_TRUE(h->LoadScene("Game/Scenes/MainMenu"));
    h->Step();
    // The default screen is 1080 x 2340, so the box takes the full width and the middle 0.487 of
    // the height. On its side the same two fractions move to the x axis.
    EXPECT_EQ(h->Find("CanvasBox")->rect.anchorMin, (Vec2{0, 0.2568f}));
    EXPECT_EQ(h->Find("CanvasBox")->rect.anchorMax, (Vec2{1, 0.7438f}));
    h->SetScreen(2340, 1080);
    h->Step();
    EXPECT_EQ(h->Find("CanvasBox")->rect.anchorMin, (Vec2{0.2568f, 0}));
    EXPECT_EQ(h->Find("CanvasBox")->rect.anchorMax, (Vec2{0.7438f, 1}));

    ASSERT_TRUE(h->TapNode("CanvasMain/CanvasBox/Privacy"));
    ASSERT_EQ(h->UrlsOpened().size(), 1u);
    EXPECT_TRUE(h->SoundsPlayed().empty()) << "the privacy link makes no sound";

    // Checked before the key as well, so the later true is due to the back key alone.
    EXPECT_FALSE(System::QuitRequested());
    h->Key(HarnessKey::Escape);
    EXPECT_TRUE(h->Log().Contains("exit"));
    EXPECT_TRUE(System::QuitRequested());
}

TEST_F(MainMenu, TheProfilePanelShowsTheTotalStars) {
    MakeHarness();
    // Gives 3 stars to levels 1 to 4 and 2 to level 5, so the panel has to add up several levels.
    GiveStars(Progress(), 14);
    ASSERT_TRUE(h->LoadScene("Game/Scenes/MainMenu"));
    MainMenuEvents::Instance->OpenProfileModal();
    EXPECT_TRUE(Shown("Modals/CanvasProfile"));
    EXPECT_EQ(h->Text("StarsLocalSave"), "14");
    ASSERT_TRUE(h->TapNode("Modals/CanvasProfile/CanvasBg/CanvasMid/ButtonClose"));
    EXPECT_FALSE(Shown("Modals/CanvasProfile"));
    // Opening and closing the panel make two sounds together.
    EXPECT_EQ(h->SoundsPlayed().size(), 2u);
}

}  // namespace
}  // namespace qm
