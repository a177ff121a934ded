// The main menu's sign-in against quillmoss-server: the sign-in panel (two quick presses start
// one sign-in, cancel, back key, a wrong password whose text stays on the sign-in label), the
// profile with the server's picture, a picture that does not decode, and sign-out with the
// "no picture" face.
#include <gtest/gtest.h>

#include "menu/main_menu_events.h"
#include "menu/sign_in_panel.h"
#include "platform/base/system.h"
#include "platform/resources/resources.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/selectable.h"
#include "tests/services/services_fixture.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPanel = "Modals/SignIn/CanvasSignIn";
constexpr const char* kCard = "Modals/SignIn/CanvasSignIn/Card/";
constexpr const char* kPlay = "CanvasMain/CanvasBox/ButtonPlay";
constexpr const char* kFace = "CanvasMain/CanvasBox/SignIn/profileButton/SpriteMask/SpriteFace";
constexpr const char* kPassword = "lantern-boats";

class MenuSignIn : public ServicesTest {
protected:
    void OpenMenu() {
        MakeMachine();
        ASSERT_TRUE(h->LoadScene("Game/Scenes/MainMenu"));
        h->Step();
    }
    bool Tappable(const std::string& path) {
        return h->Find(path)->Get<Selectable>()->interactable;
    }
    // Opens the panel from the menu's sign-in button and types into both fields.
    void FillIn(const std::string& name, const std::string& password) {
        ASSERT_TRUE(h->TapNode("googlePlayButton"));
        ASSERT_TRUE(Shown(kPanel));
        h->Find(std::string(kCard) + "NameField")->Get<InputField>()->SetText("");
        ASSERT_TRUE(h->TapNode(std::string(kCard) + "NameField"));
        h->Type(name);
        ASSERT_TRUE(h->TapNode(std::string(kCard) + "PasswordField"));
        h->Type(password);
    }
    void SignIn(const std::string& name, bool create) {
        FillIn(name, kPassword);
        ASSERT_TRUE(h->TapNode(std::string(kCard) + (create ? "ButtonCreate" : "ButtonSignIn")));
        ASSERT_TRUE(RunUntil([&] { return Owner().Authenticated(); }));
        Settle();
    }
    const Sprite* Face() { return h->Find(kFace)->Get<Image>()->sprite.get(); }
    static SpritePtr NoPictureFace() {
        return Resources::LoadAllSprites(MainMenuEvents::kNoPictureSheet)
            .at(MainMenuEvents::kNoPictureSprite);
    }
};

TEST_F(MenuSignIn, TwoQuickPressesStartOneSignInWithAMaskedPasswordAndNothingIsPlayableMeanwhile) {
    OpenMenu();
    EXPECT_EQ(h->Text("googlePlayText"), "Quillmoss Sign In");
    FillIn("Moss", kPassword);
    // A second press of the menu's button (the panel covers it) starts nothing.
    MainMenuEvents::Instance->SingIn();
    EXPECT_TRUE(h->Log().Contains("Ignoring repeated call to SignIn()."));
    EXPECT_EQ(h->Text(std::string(kCard) + "PasswordField"), "*************");
    EXPECT_EQ(h->Text(std::string(kCard) + "PasswordField/Text"), "*************");
    h->Step();
    EXPECT_EQ(h->Text("googlePlayText"), "Authenticating");
    EXPECT_FALSE(Tappable(kPlay));

    // Two quick presses of "Create account": one account request.
    ASSERT_TRUE(h->TapNode(std::string(kCard) + "ButtonCreate"));
    SignInPanel* panel = h->Find("Modals/SignIn")->Get<SignInPanel>();
    EXPECT_TRUE(panel->Submitted());
    EXPECT_FALSE(Tappable(std::string(kCard) + "ButtonCreate"));
    EXPECT_FALSE(Tappable(std::string(kCard) + "PasswordField"));
    panel->CreateAccount();
    EXPECT_EQ(h->Text(std::string(kCard) + "Status"), SignInPanel::kSigningIn);
    ASSERT_TRUE(RunUntil([&] { return Owner().Authenticated(); }));
    Settle();
    EXPECT_EQ(Requests("POST /api/accounts"), 1);
    EXPECT_EQ(Requests("POST /api/sessions"), 0);
    EXPECT_FALSE(Shown(kPanel));
    EXPECT_EQ(h->Text("googlePlayText"), "Moss");
    EXPECT_TRUE(Shown("profileButton"));
    EXPECT_FALSE(Shown("googlePlayButton"));
    EXPECT_TRUE(Tappable(kPlay));
    EXPECT_EQ(h->Prefs().GetInt("AutoLogin"), 1);
    // The password went to the server only: not to the log, the preferences or the token.
    EXPECT_FALSE(h->Log().Contains(kPassword));
    for (const auto& file : fs::recursive_directory_iterator(dataDir))
        if (file.is_regular_file()) {
            EXPECT_EQ(ReadAll(file.path()).find(kPassword), std::string::npos) << file.path();
        }
    EXPECT_EQ(h->Text(std::string(kCard) + "PasswordField"), "");
}

TEST_F(MenuSignIn, ACancelledSignInAndTheBackKeyEndTheAttemptWithoutQuitting) {
    struct Case {
        const char* how;
        std::function<void(Harness&)> cancel;
    };
    const Case cases[] = {
        {"Cancel",
         [](Harness& harness) {
             ASSERT_TRUE(harness.TapNode(std::string(kCard) + "ButtonCancel"));
         }},
        {"back key", [](Harness& harness) { harness.Key(HarnessKey::Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        OpenMenu();
        FillIn("Moss", kPassword);
        c.cancel(*h);
        h->Step(2);
        EXPECT_FALSE(Shown(kPanel));
        EXPECT_FALSE(Owner().Authenticating());
        EXPECT_FALSE(Owner().Authenticated());
        EXPECT_TRUE(h->Log().Contains("Failed Authentication: Sign-in cancelled"));
        EXPECT_EQ(h->Text("googlePlayText"), "Sign-in cancelled");
        EXPECT_EQ(h->Prefs().GetInt("AutoLogin"), 1);
        EXPECT_TRUE(Tappable(kPlay));
        EXPECT_FALSE(System::QuitRequested());
        EXPECT_EQ(Requests("/api/"), 0) << "nothing was sent";
    }
}

TEST_F(MenuSignIn, AFailedSignInsTextStaysOnTheLabelAndTheNextTryStartsOver) {
    OpenMenu();
    SignIn("Moss", true);
    MainMenuEvents::Instance->SingOut();
    Settle();

    FillIn("Moss", "not-the-password");
    ASSERT_TRUE(h->TapNode(std::string(kCard) + "ButtonSignIn"));
    ASSERT_TRUE(RunUntil([&] { return !Owner().Authenticating(); }));
    h->Step(60);  // a second later it still says why
    EXPECT_EQ(h->Text("googlePlayText"), "Wrong player name or password.");
    EXPECT_TRUE(h->Log().Contains("Failed Authentication: Wrong player name or password."));
    EXPECT_FALSE(Shown(kPanel));
    EXPECT_TRUE(Shown("googlePlayButton"));

    // The panel opens again with the name kept, the password empty and the reason shown.
    ASSERT_TRUE(h->TapNode("googlePlayButton"));
    EXPECT_EQ(h->Text("googlePlayText"), "Authenticating");
    EXPECT_EQ(h->Text(std::string(kCard) + "NameField"), "Moss");
    EXPECT_EQ(h->Text(std::string(kCard) + "PasswordField"), "");
    EXPECT_EQ(h->Text(std::string(kCard) + "Status"), "Wrong player name or password.");
    // Empty fields are asked for before anything is sent.
    ASSERT_TRUE(h->TapNode(std::string(kCard) + "ButtonSignIn"));
    EXPECT_EQ(h->Text(std::string(kCard) + "Status"), SignInPanel::kNoPassword);
    EXPECT_TRUE(Shown(kPanel));
    h->Type(kPassword);
    h->Key(HarnessKey::Return);  // Return in the password field signs in
    ASSERT_TRUE(RunUntil([&] { return Owner().Authenticated(); }));
    EXPECT_EQ(Requests("POST /api/sessions"), 2);
}

TEST_F(MenuSignIn, TheProfileShowsTheServersPictureAndSignOutTheNoPictureFace) {
    OpenMenu();
    SignIn("Moss", true);
    ASSERT_TRUE(RunUntil([&] { return Face() && Face()->Name() == "avatar"; }));
    ASSERT_TRUE(h->TapNode("profileButton"));
    EXPECT_TRUE(Shown("Modals/CanvasProfile"));
    EXPECT_EQ(h->Text("Modals/CanvasProfile/CanvasBg/CanvasMid/TextPlayerName"), "Moss");
    const Sprite* big =
        h->Find("CanvasProfile/CanvasBg/CanvasMid/ImagePlayer/ProfileButton/SpriteMask/SpriteFace")
            ->Get<Image>()
            ->sprite.get();
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->Name(), "avatar");
    EXPECT_EQ(big->GetTexture()->Width(), Owner().Avatar->width);

    ASSERT_TRUE(h->TapNode("Modals/CanvasProfile/CanvasBg/CanvasMid/ButtonSignOut"));
    Settle();
    EXPECT_TRUE(h->Log().Contains("Sing out"));
    EXPECT_FALSE(h->Prefs().HasKey("AutoLogin"));
    EXPECT_EQ(Owner().UserName, "");
    EXPECT_EQ(Owner().Avatar, nullptr);
    EXPECT_FALSE(fs::exists(dataDir / "services-token.json"));
    EXPECT_EQ(Requests("DELETE /api/sessions/current 204"), 1);
    const SpritePtr noPicture = NoPictureFace();
    EXPECT_EQ(noPicture->Name(), "player");
    EXPECT_EQ(Face(), noPicture.get());
    EXPECT_FALSE(Shown("Modals/CanvasProfile")) << "closed with the sign-out";
    EXPECT_TRUE(Shown("googlePlayButton"));
    EXPECT_FALSE(Shown("profileButton"));
    EXPECT_EQ(h->Text("googlePlayText"), "Quillmoss Sign In");
}

TEST_F(MenuSignIn, APictureThatDoesNotDecodeLeavesTheNoPictureFace) {
    OpenMenu();
    SignIn("Moss", true);
    const std::string id = Owner().UserId;
    // The server takes anything that starts like a PNG; the game must not.
    const std::string notAPicture = std::string("\x89PNG\r\n\x1a\n", 8) + "not a picture at all";
    ASSERT_EQ(Call(WebMethod::Put, "api/players/" + id + "/picture", notAPicture)->responseCode(),
              204);
    MainMenuEvents::Instance->SingOut();
    Settle();
    SignIn("Moss", false);
    RunFor(0.5);  // the decoding, off the frame thread
    EXPECT_EQ(Requests("GET /api/players/" + id + "/picture 200"), 2);
    EXPECT_EQ(Owner().Avatar, nullptr);
    EXPECT_EQ(Face(), NoPictureFace().get());
    EXPECT_EQ(h->Text("googlePlayText"), "Moss");
}

TEST_F(MenuSignIn, ASessionTheServerEndedAsksForTheNameAndPasswordAgain) {
    OpenMenu();
    SignIn("Moss", true);
    // The session ends at the server (another device signed it out, say); the game is started
    // again with the dead token in its data folder.
    ASSERT_EQ(Call(WebMethod::Delete, "api/sessions/current")->responseCode(), 204);
    ASSERT_TRUE(fs::exists(dataDir / "services-token.json"));
    InstallGameServices(server->BaseUrl(), dataDir);
    h->Step();
    ASSERT_FALSE(Owner().Authenticated());
    MainMenuEvents::Instance->SingIn();
    ASSERT_TRUE(RunUntil([&] { return Shown(kPanel); }));
    EXPECT_FALSE(fs::exists(dataDir / "services-token.json"));
    EXPECT_TRUE(Owner().Authenticating());
    EXPECT_EQ(h->Text("googlePlayText"), "Authenticating");
    h->Type(kPassword);  // the name is still there; the password field has the focus
    ASSERT_TRUE(h->TapNode(std::string(kCard) + "ButtonSignIn"));
    ASSERT_TRUE(RunUntil([&] { return Owner().Authenticated(); }));
    EXPECT_EQ(h->Text("googlePlayText"), "Moss");
}

}  // namespace
}  // namespace qm
