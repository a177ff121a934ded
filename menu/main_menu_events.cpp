/*
 * Runs the main menu by polling: Update reads the sign-in state each frame and from it sets the
 * label, which buttons show and whether play can be tapped. Work that takes time, waiting for the
 * player's picture and hiding the help panel, runs in tasks beside it. An allowed play tap ends in
 * OpenMap, which stores the mode, asks for the map scene and raises the flag that stops Update.
 * The profile panel is held by Modal and reached through it.
 */
#include "menu/main_menu_events.h"

#include <cmath>
#include <string>

#include "audio/sound.h"
#include "build_settings.h"
#include "data/game_manager.h"
#include "menu/modal.h"
#include "platform/base/log.h"
#include "platform/base/prefs.h"
#include "platform/base/system.h"
#include "platform/input/input.h"
#include "platform/resources/resources.h"
#include "platform/resources/texture.h"
#include "platform/scene/canvas.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/scene/time.h"
#include "platform/ui/image.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace qm {

namespace {

// The reference is tested on each call, so a node that was never set or is already gone is
// skipped.
void Show(const WeakRef<Node>& node, bool shown) {
    if (node) node->SetActive(shown);
}

void SetInteractable(const WeakRef<Node>& node, bool on) {
    if (Selectable* s = node ? node->Get<Selectable>() : nullptr) s->interactable = on;
}

}  // namespace

void MainMenuEvents::Describe(ComponentType<MainMenuEvents>& type) {
    type.Field("canvasMain", &MainMenuEvents::canvasMain);
    type.Field("canvasBox", &MainMenuEvents::canvasBox);
    type.Field("buttonPlay", &MainMenuEvents::buttonPlay);
    type.Field("buttonPlayHard", &MainMenuEvents::buttonPlayHard);
    type.Field("googlePlayText", &MainMenuEvents::googlePlayText);
    type.Field("googlePlayButton", &MainMenuEvents::googlePlayButton);
    type.Field("profileButton", &MainMenuEvents::profileButton);
    type.Field("canvasHelp", &MainMenuEvents::canvasHelp);
    type.Field("_starsToUnlockHard", &MainMenuEvents::_starsToUnlockHard);
    type.Reading("hardUnlockedLook", &MainMenuEvents::HardUnlockedLook);
    type.Operation("OpenLevelsMap", &MainMenuEvents::OpenLevelsMap);
    type.Operation("OpenLevelsMapHard", &MainMenuEvents::OpenLevelsMapHard);
    type.Operation("SingIn", &MainMenuEvents::SingIn);
    type.Operation("SingOut", &MainMenuEvents::SingOut);
    type.Operation("ResetGameSave", &MainMenuEvents::ResetGameSave);
    type.Operation("LoadClick", &MainMenuEvents::LoadClick);
    type.Operation("SaveClick", &MainMenuEvents::SaveClick);
    type.Operation("OpenPrivacyPolicy", &MainMenuEvents::OpenPrivacyPolicy);
    type.Operation("OpenProfileModal", &MainMenuEvents::OpenProfileModal);
    type.Operation("CloseProfile", &MainMenuEvents::CloseProfile);
}

qm::Sound* MainMenuEvents::sound() { return Sound::Instance.Get(); }
qm::Modal* MainMenuEvents::modal() { return Modal::Instance.Get(); }
qm::GameManager& MainMenuEvents::gameManager() { return GameManager::Instance(); }

void MainMenuEvents::PlayClick() {
    if (qm::Sound* s = sound()) s->PlaySound(s->ClickSound);
}

void MainMenuEvents::Awake() {
    ClaimInstance(Instance, *this);
    // Failures from before the menu opened count as seen, so their error text does not appear on
    // the label.
    _signInFailuresSeen = gameManager().SignInFailures;
    _resolution = {float(Screen::Width()), float(Screen::Height())};
    ScreenUpdate();
    // The stored size already equals the screen's, so without this flag the first Update would
    // find no change and leave the canvas and box without their layout.
    _firstReload = true;
}

void MainMenuEvents::Start() {
    System::SetScreenSleep(false);
    GameManager& gm = gameManager();
    if (gm.Authenticated()) {
        gm.SetGooglePlayUsername();
        StartTask(KeepCheckingAvatar());
    } else if (Prefs::GetInt("AutoLogin") == 1) {
        // A remembered sign-in may still be under way, so the task starts without a player and
        // picks up the name and picture if they arrive within its wait.
        StartTask(KeepCheckingAvatar());
    }
    // This look is decided once, when the scene starts, while OpenLevelsMapHard compares the
    // current total at each tap. Both must use the same limit: with 120, a total of 120 unlocks
    // and 119 does not.
    if (buttonPlayHard && gm.GameProgress.TotalStars() >= _starsToUnlockHard) {
        if (Selectable* button = buttonPlayHard->Get<Selectable>()) {
            button->colors.normalColor = ColorFromBytes(255, 255, 255, 255);
            button->colors.highlightedColor = ColorFromBytes(245, 245, 245, 255);
            button->colors.selectedColor = ColorFromBytes(245, 245, 245, 255);
        }
        if (Node* locked = buttonPlayHard->FindChild("Locked")) locked->SetActive(false);
        _hardUnlockedLook = true;
    }
}

void MainMenuEvents::Update() {
    // Once the map has been asked for, the back key no longer quits and the menu is left as it
    // stands.
    if (_leaving) return;
    if (Input::BackPressed()) {
        Log::Info("exit");
        System::Quit();
        return;
    }
    ScreenUpdate();
    GameManager& gm = gameManager();
    const bool authenticating = gm.Authenticating();
    const bool signedIn = gm.Authenticated();
    // A failure's error text replaces the label and stays until the next attempt.
    if (gm.SignInFailures != _signInFailuresSeen) {
        // Comparing the failure count and not the text lets a second failure with the same message
        // show again after the new attempt has cleared the first.
        _signInFailuresSeen = gm.SignInFailures;
        _signInError = gm.LastSignInError;
    }
    if (authenticating || signedIn) _signInError.clear();
    // The order of the cases sets the priority: a running attempt hides the name and any error,
    // and the service name shows only when nothing else applies.
    if (Text* label = googlePlayText ? googlePlayText->Get<Text>() : nullptr)
        label->text = authenticating          ? "Authenticating"
                      : signedIn              ? gm.UserName
                      : !_signInError.empty() ? _signInError
                                              : std::string(BuildSettings::kServiceName);
    Show(googlePlayButton, !signedIn);
    Show(profileButton, signedIn);
    // Both play buttons are off during an attempt, so a tap cannot change the scene in the middle
    // of it.
    SetInteractable(buttonPlay, !authenticating);
    SetInteractable(buttonPlayHard, !authenticating);
}

void MainMenuEvents::ScreenUpdate() {
    const float w = float(Screen::Width()), h = float(Screen::Height());
    // A difference of up to one pixel on both sides counts as no change; turning 1080 x 2376 to
    // 2376 x 1080 passes the test and lays the menu out again.
    if (std::abs(_resolution.x - w) <= 1 && std::abs(_resolution.y - h) <= 1 && !_firstReload)
        return;
    _firstReload = false;
    const bool landscape = Screen::IsLandscape();
    if (CanvasScaler* scaler = canvasMain ? canvasMain->Get<CanvasScaler>() : nullptr)
        scaler->referenceResolution = landscape ? Vec2{2960, 1440} : Vec2{1440, 2960};
    // The anchors span 0.487 of the long side, about 1441 of 2960 units, close to the 1440 of the
    // short side, so at the reference shape the box is nearly square.
    if (canvasBox) {
        if (landscape)
            canvasBox->rect.SetAnchors({0.2568f, 0}, {0.7438f, 1});
        else
            canvasBox->rect.SetAnchors({0, 0.2568f}, {1, 0.7438f});
    }
    _resolution = {w, h};
}

void MainMenuEvents::OpenMap(int mode) {
    // The mode must be stored before the map loads, since the map scene reads "GameMode" from the
    // preferences when it starts.
    Prefs::SetInt("GameMode", mode);
    if (gameManager().Authenticated()) gameManager().LoadGameFromCloud();
    _leaving = true;
    SceneManager::LoadScene(kLevelsMapScene);
}

void MainMenuEvents::OpenLevelsMap() {
    PlayClick();
    OpenMap(0);
}

void MainMenuEvents::OpenLevelsMapHard() {
    PlayClick();
    if (gameManager().GameProgress.TotalStars() < _starsToUnlockHard) {
        StartTask(ShowHelp());
        return;
    }
    OpenMap(1);
}

void MainMenuEvents::SingIn() {
    gameManager().Authenticate();
    StartTask(KeepCheckingAvatar());
}

void MainMenuEvents::SingOut() {
    gameManager().SignOutClick();
    ShowAvatar();  // signed out: the "no picture" face
    // The profile panel's sign-out button: the panel has nothing left to show.
    qm::Modal* m = modal();
    if (m && m->canvasProfile) m->canvasProfile->SetActive(false);
}
void MainMenuEvents::ResetGameSave() { gameManager().ResetGameSaveClick(); }
void MainMenuEvents::LoadClick() { gameManager().LoadGameFromCloud(); }
void MainMenuEvents::SaveClick() { gameManager().SaveProgress(); }

void MainMenuEvents::OpenPrivacyPolicy() { System::OpenUrl(BuildSettings::kPrivacyPolicyUrl); }

void MainMenuEvents::OpenProfileModal() {
    PlayClick();
    qm::Modal* m = modal();
    if (!m) return;
    if (m->canvasProfile) m->canvasProfile->SetActive(true);
    m->LoadProfileModal();
}

void MainMenuEvents::CloseProfile() {
    PlayClick();
    qm::Modal* m = modal();
    if (m && m->canvasProfile) m->canvasProfile->SetActive(false);
}

// A missing picture and one that PictureSprite refuses both lead to the sheet's face. If the sheet
// has too few sprites for that index, the image keeps what it had.
void MainMenuEvents::ShowAvatar() {
    const PlayerPicture* picture = gameManager().Avatar;
    Node* face = profileButton ? profileButton->FindChild("SpriteMask/SpriteFace") : nullptr;
    Image* image = face ? face->Get<Image>() : nullptr;
    if (!image) return;
    if (SpritePtr sprite = picture ? Modal::PictureSprite(*picture) : nullptr) {
        image->sprite = std::move(sprite);
        return;
    }
    const std::vector<SpritePtr> icons = Resources::LoadAllSprites(kNoPictureSheet);
    if (icons.size() > kNoPictureSprite) image->sprite = icons[kNoPictureSprite];
}

// Checks about 100 times, 0.2 seconds apart, and ends at the first picture found. The name is
// refreshed on each pass because the sign-in can finish between two of them. The limit counts
// steps, not measured time.
Task MainMenuEvents::KeepCheckingAvatar() {
    float left = kAvatarWaitSeconds;
    for (;;) {
        if (gameManager().Authenticated()) gameManager().SetGooglePlayUsername();
        if (gameManager().Avatar) {
            ShowAvatar();
            co_return;
        }
        left -= kAvatarStepSeconds;
        co_await WaitSeconds(kAvatarStepSeconds);
        if (left <= 0) co_return;
    }
}

// The panel can be gone by the time the wait ends; Show tests the reference again before hiding
// it.
Task MainMenuEvents::ShowHelp() {
    Show(canvasHelp, true);
    co_await WaitSeconds(kHelpSeconds);
    Show(canvasHelp, false);
}

}  // namespace qm
