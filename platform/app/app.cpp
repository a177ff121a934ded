#include "platform/app/app.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "platform/app/driver.h"
#include "platform/app/loop.h"
#include "platform/app/pump.h"
#include "platform/app/window_size.h"
#include "platform/audio/audio.h"
#include "platform/audio/sdl_audio.h"
#include "platform/base/assets.h"
#include "platform/base/clock.h"
#include "platform/base/engine.h"
#include "platform/base/log.h"
#include "platform/base/prefs.h"
#include "platform/base/system.h"
#include "platform/input/input.h"
#include "platform/render/sdl_backend.h"
#include "platform/scene/frame.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/ui/ui.h"

namespace qm {
namespace {

struct ContentUrl {
    std::string url;
};
std::string& ContentUrlSetting() { return Engine::Current().Get<ContentUrl>().url; }

// While anything moves (input, a changing picture, a task due every frame) the loop runs at
// the display's rate; this many quiet frames later it falls idle.
constexpr int kSettleFrames = 30;
constexpr double kFrameSeconds = 1.0 / 60.0;
// When idle, the loop still wakes this often: Update hooks may read the clocks (a refill bar,
// a countdown label) without any task deadline to wake the loop for them.
constexpr double kIdleWakeSeconds = 0.25;
// A frame after a long stall (a dragged window, a suspended machine) counts at most this much
// game time, so nothing leaps ahead.
constexpr float kMaxFrameDelta = 0.5f;

using SteadyClock = std::chrono::steady_clock;

double SecondsSince(SteadyClock::time_point t) {
    return std::chrono::duration<double>(SteadyClock::now() - t).count();
}

// The window's size: --window, else the phone shape fitted to the desktop.
std::pair<int, int> WindowSize(const Options& options) {
    if (options.window) return *options.window;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return DefaultWindowSize(0, 0);
    return DefaultWindowSize(usable.w, usable.h);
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
    if (SDL_Init(options.headless ? SDL_INIT_EVENTS : SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "quillmoss: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    auto [width, height] = WindowSize(options);
    std::unique_ptr<SdlBackend> backend =
        options.headless ? SdlBackend::CreateHeadless(width, height)
                         : SdlBackend::CreateWindow("Quillmoss", width, height);
    if (!backend) {
        std::fprintf(stderr, "quillmoss: cannot open a window (try --headless)\n");
        SDL_Quit();
        return 1;
    }
    // High-density displays: the layout works in the renderer's pixels, not window points.
    Screen::SetSize(backend->Width(), backend->Height());

    System::SetScreenSleepHook([](bool allowed) {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
        allowed ? SDL_EnableScreenSaver() : SDL_DisableScreenSaver();
    });
    System::SetScreenSleep(false);
    InstallPrefs();
    if (!options.headless) Audio::Install(std::make_unique<SdlAudioDevice>());

    int exitCode = 0;
    if (!LoadStartScene(options)) {
        std::fprintf(stderr, "quillmoss: cannot load the start scene\n");
        exitCode = 1;
    } else {
        FrameLoop loop(*backend);
        SteadyClock::time_point last = SteadyClock::now();
        int busyFrames = kSettleFrames;
        while (!System::QuitRequested()) {
            double wait;
            if (busyFrames > 0) {
                wait = std::max(0.0, kFrameSeconds - SecondsSince(last));
            } else {
                std::optional<double> deadline = Frame::NextDeadline();
                wait = std::min(deadline.value_or(kIdleWakeSeconds), kIdleWakeSeconds);
            }
            PumpResult events = PumpEvents(wait);
            if (events.redraw) loop.ForceRedraw();
            if (System::QuitRequested()) break;

            float delta = static_cast<float>(std::min<double>(SecondsSince(last), kMaxFrameDelta));
            last = SteadyClock::now();
            bool drew = loop.RunFrame(delta);

            std::optional<double> next = Frame::NextDeadline();
            bool moving = events.input || drew || Frame::NeedsRedraw() || (next && *next <= 0);
            busyFrames = moving ? kSettleFrames : busyFrames - 1;
        }
    }
    // Scenes end first (OnDestroy hooks may still write preferences), then the stores are
    // flushed and closed and the audio device stops.
    Engine::Current().Reset();
    backend.reset();
    SDL_Quit();
    return exitCode;
}

}  // namespace

const std::string& ContentUrlOverride() { return ContentUrlSetting(); }
void SetContentUrlOverride(std::string url) { ContentUrlSetting() = std::move(url); }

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
    SetContentUrlOverride(options.contentUrl);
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
        if (config.window && SDL_Init(SDL_INIT_VIDEO) != 0) config.window = false;
        // --scene with a script: the script starts in that scene, as the game would.
        int code = RunScriptFile(*options.script, config, std::cout, std::cerr, options.scene);
        SDL_Quit();
        return code;
    }
    return RunGame(options);
}

}  // namespace qm
