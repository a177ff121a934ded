#include "platform/app/app.h"

#include "build_settings.h"

#include <cstdio>
#include <iostream>

#include "platform/app/driver.h"
#include "platform/app/image_decoding.h"
#include "platform/app/loop.h"
#include "platform/app/runner.h"
#include "platform/app/window_size.h"
#include "platform/audio/audio.h"
#include "platform/base/assets.h"
#include "platform/base/clock.h"
#include "platform/base/engine.h"
#include "platform/base/log.h"
#include "platform/base/prefs.h"
#include "platform/base/system.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_window.h"
#include "platform/services/http_game_services.h"
#include "platform/ui/ui.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/page.h"
#endif

namespace qm {
namespace {

struct ContentUrl {
    std::string url;
};
std::string& ContentUrlSetting() { return Engine::Current().Get<ContentUrl>().url; }
struct NetworkType {
    std::string type;
};

// The window's size: --window, else the phone shape fitted to the desktop.
std::pair<int, int> WindowSize(const Options& options, const SdlHost& host) {
    if (options.window) return *options.window;
#ifdef __EMSCRIPTEN__
    // In a page the game fills the browser window (the canvas's size on the page).
    if (auto [width, height] = Page::CanvasPixels(); width > 0 && height > 0)
        return {width, height};
#endif
    auto [width, height] = host.UsableDisplaySize();
    return DefaultWindowSize(width, height);
}

// --scene, else the first scene of the build, else the showcase.
bool LoadStartScene(const Options& options) {
    if (!options.scene.empty()) return SceneManager::LoadScene(options.scene);
    if (SceneManager::SceneCountInBuild() > 0) return SceneManager::LoadScene(0);
    return SceneManager::LoadScene(kShowcaseScene);
}

void InstallPrefs() {
    std::error_code ec;
    std::filesystem::create_directories(System::DataDir(), ec);
    if (ec) Log::Warning("Cannot create the data folder: " + System::DataDir().string());
    Prefs::Install(std::make_unique<PrefsStore>(System::DataDir() / kPrefsFileName));
}

int RunGame(const Options& options) {
    std::string error;
    std::unique_ptr<SdlHost> host = SdlHost::Start(!options.headless, error);
    if (!host) {
        std::fprintf(stderr, "quillmoss: cannot start SDL: %s\n", error.c_str());
        return 1;
    }
    auto [width, height] = WindowSize(options, *host);
    InstallGameImageDecoder();
    std::unique_ptr<SdlBackend> backend =
        options.headless ? SdlBackend::CreateHeadless(width, height)
                         : SdlBackend::CreateWindow("Quillmoss", width, height);
    if (!backend) {
        std::fprintf(stderr, "quillmoss: cannot open a window (try --headless)\n");
        return 1;
    }
    // High-density displays: the layout works in the renderer's pixels, not window points.
    Screen::SetSize(backend->Width(), backend->Height());

    System::SetScreenSleepHook(SdlHost::AllowScreenSleep);
    System::SetScreenSleep(false);
    InstallPrefs();
    InstallGameServices(ServicesUrl(), System::DataDir());
    if (!options.headless) Audio::Install(std::make_unique<SdlAudioDevice>());

    int exitCode = 0;
    if (!LoadStartScene(options)) {
        std::fprintf(stderr, "quillmoss: cannot load the start scene\n");
        exitCode = 1;
    } else {
        FrameLoop loop(*backend);
        Runner runner(*host, loop);
#ifdef __EMSCRIPTEN__
        // The page's animation frames drive the game from here on; this never returns (the
        // runner and what it drives stay on this stack). The first frame is drawn first, so
        // the page can take its loading bar away.
        runner.Tick();
        Page::FirstFrameShown();
        RunBrowser(runner);
#else
        RunDesktop(runner, *host);
#endif
    }
    // Scenes end first (OnDestroy hooks may still write preferences), then the stores are
    // flushed and closed and the audio device stops.
    Engine::Current().Reset();
    backend.reset();
    return exitCode;  // the host stops SDL last
}

}  // namespace

// The services URL of the build, else the content server's (as overridden).
std::string ServicesUrl() {
    std::string url = BuildSettings::kServicesBaseUrl;
    if (url.empty())
        url = ContentUrlOverride().empty() ? BuildSettings::kContentBaseUrl : ContentUrlOverride();
    return url;
}

// The game's own service. The session token and the last opened saved game live in the data
// folder.
void InstallGameServices(const std::string& url, const std::filesystem::path& dataDir) {
    GameServices::Install(std::make_unique<HttpGameServices>(url, dataDir / "services-token.json",
                                                             dataDir / "autosave.json"));
}

const std::string& ContentUrlOverride() { return ContentUrlSetting(); }
void SetContentUrlOverride(std::string url) { ContentUrlSetting() = std::move(url); }
const std::string& NetworkOverride() { return Engine::Current().Get<NetworkType>().type; }
void SetNetworkOverride(std::string type) {
    Engine::Current().Get<NetworkType>().type = std::move(type);
}

int RunApp(const Options& options) {
    if (options.assetsDir) {
        std::error_code ec;
        if (!std::filesystem::is_directory(*options.assetsDir, ec)) {
            std::fprintf(stderr, "quillmoss: --assets: no folder %s\n",
                         options.assetsDir->string().c_str());
            return 2;
        }
        Assets::SetRoot(*options.assetsDir);
    }
    if (options.dataDir) System::SetDataDir(*options.dataDir);
#ifdef __EMSCRIPTEN__
    else if (Page::Present())
        System::SetDataDir(Page::DataFolder());
#endif
    SetContentUrlOverride(options.contentUrl);
    SetNetworkOverride(options.network);
#ifdef __EMSCRIPTEN__
    if (options.contentUrl.empty() && Page::Present()) SetContentUrlOverride(Page::Origin() + "/");
#endif
    Culture::FromEnvironment();
    Ui::RegisterComponents();

    if (options.script) {
        HarnessConfig config;
        config.dataDir = System::DataDir();
        if (options.window) std::tie(config.width, config.height) = *options.window;
        config.assetsDir = Assets::Root();
        config.window = !options.headless;
        config.echoLog = true;
        config.contentUrl = options.contentUrl;
        config.network = options.network;
        config.culture = Culture::Current();  // the environment's, as the game itself runs
        config.servicesUrl = ServicesUrl();
        std::unique_ptr<SdlHost> host;
        if (config.window) {
            std::string error;
            host = SdlHost::Start(true, error);
            if (!host) config.window = false;
        }
        // --scene with a script: the script starts in that scene, as the game would.
        return RunScriptFile(*options.script, config, std::cout, std::cerr, options.scene);
    }
    return RunGame(options);
}

}  // namespace qm
