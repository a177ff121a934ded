#pragma once
// The loader scene's controller: keeps the progress bar moving while the level bundle is
// obtained (the first 80 %), then loads the main menu in the background with its activation
// held back (the last 20 %), signs the player in again when they had signed in before, and
// only then lets the main menu replace the loader. Sits on the progress bar itself.
#include <memory>

#include "content/load_level_bundles.h"
#include "data/game_manager.h"
#include "platform/scene/component.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/task.h"
#include "platform/ui/slider.h"

namespace qm {

class Loader final : public Component {
public:
    static constexpr const char* kMainMenuScene = "Game/Scenes/MainMenu";

    void Start() override;

    LoadLevelBundles* loadLevelBundles() const { return LoadLevelBundles::Instance.Get(); }
    qm::GameManager& gameManager() const { return qm::GameManager::Instance(); }

    // The bar: the bundle's progress fills 80 % by 0.9, the scene's the last 20 % by 0.9.
    static float BundleShare(float bundleProgress) { return bundleProgress / 0.9f * 0.8f; }
    static float SceneShare(float sceneProgress) { return sceneProgress / 0.9f * 0.2f; }

    WeakRef<Slider> slider;
    std::shared_ptr<SceneLoad> loadSceneAsync;

private:
    Task LoaderTask();
    Task LoadSceneTask();
    Task LoginTask();
    void SetBar(float value);
    // A sign-in that ended without success no longer holds the main menu back: it opens
    // signed out.
    bool SignInSettled() const;
};

}  // namespace qm
