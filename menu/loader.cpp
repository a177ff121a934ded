#include "menu/loader.h"

#include "platform/base/prefs.h"
#include "platform/base/system.h"
#include "platform/scene/registry.h"

namespace qm {

void Loader::Start() {
    System::SetScreenSleep(false);
    slider = Owner()->Get<Slider>();
    StartTask(LoaderTask());
}

void Loader::SetBar(float value) {
    if (slider) slider->SetValue(value);  // limited to the bar's range: past 1 shows full
}

bool Loader::SignInSettled() const {
    return gameManager().Authenticated() || !gameManager().Authenticating();
}

Task Loader::LoaderTask() {
    // The bundle phase. Without the bundle controller (it removed itself to restart the
    // scene) there is nothing to wait for.
    for (;;) {
        LoadLevelBundles* bundles = loadLevelBundles();
        if (!bundles || bundles->BundleError()) co_return;
        if (bundles->Bundle()) break;
        SetBar(BundleShare(bundles->progress));
        co_await NextFrame();
    }

    StartTask(LoadSceneTask());  // runs to its first wait: loadSceneAsync is set now
    const int autoLogin = Prefs::GetInt("AutoLogin");
    if (autoLogin == 1 && !gameManager().Authenticated()) StartTask(LoginTask());

    // The scene phase: a failed load ends its operation; its error is in the log.
    while (loadSceneAsync && !loadSceneAsync->failed && loadSceneAsync->progress < 0.9f) {
        const float bundleProgress = loadLevelBundles() ? loadLevelBundles()->progress : 1.0f;
        SetBar(BundleShare(bundleProgress) + SceneShare(loadSceneAsync->progress));
        co_await NextFrame();
    }
    if (!loadSceneAsync || loadSceneAsync->failed) co_return;

    if (autoLogin != 1) {
        loadSceneAsync->allowSceneActivation = true;
        co_return;
    }
    while (!SignInSettled())
        co_await NextFrame();
    loadSceneAsync->allowSceneActivation = true;
}

Task Loader::LoadSceneTask() {
    loadSceneAsync = SceneManager::LoadSceneAsync(kMainMenuScene);
    if (!loadSceneAsync) co_return;
    loadSceneAsync->allowSceneActivation = false;
    loadSceneAsync->priority = 2;
    while (!loadSceneAsync->failed && loadSceneAsync->progress < 0.9f)
        co_await NextFrame();
}

Task Loader::LoginTask() {
    gameManager().Authenticate();
    while (!SignInSettled())
        co_await NextFrame();
}

}  // namespace qm
