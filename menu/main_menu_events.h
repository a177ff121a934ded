#pragma once
// The main menu's controller: the story and hard play buttons (the hard mode opens at 120
// stars; a tap while it is locked shows the help panel for 5 seconds), the sign-in area that
// follows the game service every frame, the profile panel, the privacy policy, and the back
// key, which quits. The menu's box takes the middle of the screen's long side in either
// orientation.
#include <cstddef>
#include <string>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/scene/singleton.h"
#include "platform/scene/task.h"
#include "platform/scene/weak_ref.h"

namespace qm {

class GameManager;
class Modal;
class Node;
class Sound;

class MainMenuEvents final : public Component {
public:
    static inline Singleton<MainMenuEvents> Instance;
    static void Describe(ComponentType<MainMenuEvents>& type);

    static constexpr const char* kLevelsMapScene = "Game/Scenes/LevelsMap";
    static constexpr float kHelpSeconds = 5;
    static constexpr float kAvatarWaitSeconds = 20;
    static constexpr float kAvatarStepSeconds = 0.2f;
    // The profile button's face while there is no picture: this sprite of the sheet.
    static constexpr const char* kNoPictureSheet = "Sprites/icons";
    static constexpr std::size_t kNoPictureSprite = 9;

    void Awake() override;
    void Start() override;
    void Update() override;

    // Bound to the menu's buttons.
    void OpenLevelsMap();
    void OpenLevelsMapHard();
    void SingIn();
    void SingOut();
    void ResetGameSave();
    void LoadClick();
    void SaveClick();
    void OpenPrivacyPolicy();
    void OpenProfileModal();
    void CloseProfile();

    void ScreenUpdate();
    Task KeepCheckingAvatar();
    Task ShowHelp();

    static qm::Sound* sound();
    static qm::Modal* modal();
    static qm::GameManager& gameManager();

    WeakRef<Node> canvasMain;
    WeakRef<Node> canvasBox;
    WeakRef<Node> buttonPlay;
    WeakRef<Node> buttonPlayHard;
    WeakRef<Node> googlePlayText;
    WeakRef<Node> googlePlayButton;
    WeakRef<Node> profileButton;
    WeakRef<Node> canvasHelp;
    int _starsToUnlockHard = 120;

    bool HardUnlockedLook() const { return _hardUnlockedLook; }
    // The error text of a sign-in that failed while the menu was open; it stays on the sign-in
    // label until the next attempt or sign-in.
    const std::string& SignInError() const { return _signInError; }

private:
    void PlayClick();
    void OpenMap(int mode);
    // Puts the signed-in player's picture on the profile button, or the "no picture" face.
    void ShowAvatar();

    Vec2 _resolution;
    bool _firstReload = false;
    bool _hardUnlockedLook = false;
    bool _leaving = false;
    std::string _signInError;
    int _signInFailuresSeen = 0;
};

}  // namespace qm
