// The game scene with a real level of the built bundle (the `content` target):
//   BM_GameSceneFirstFrame  loading "Game/Scenes/Game" until the first frame that shows both
//                           pictures and every overlay, against the floor measured turn about
//                           in the same run: decoding that level's photograph and its ten
//                           overlays from the bundle (libjpeg-turbo, libpng), nothing else.
//                           Counters: medians in ms and their ratio (target: at most 4).
//   BM_IdleFrameCpu         CPU time of one frame while the level sits idle (headless).
//   BM_PinchFrameCpu        CPU time of one frame while two fingers pinch picture B without
//                           pause, in and out between 1x and 4x (headless): the frame's own
//                           work (input, hooks, layout, the draw list; target at most 2 ms),
//                           and with the headless surface's software drawing of it too, each
//                           against the idle frame measured in the same run.
//   BM_IdleProcessCpuShare  the real game in a window (run it under xvfb-run), 30 s in the
//                           game scene, as a share of one core (target: at most 1 %). Started
//                           straight into the scene, it has no bundle: the pictures stay empty.
//   BM_IdleLevelCpuShare    the same with a real level showing: this process runs the game's
//                           own desktop loop (the runner that sleeps between frames, SDL's
//                           window, the sound device) on the game scene with level 1 of the
//                           built bundle set up, and measures its CPU over 30 s idle as a
//                           share of one core (target: at most 1 %). Under xvfb-run.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/game_components.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "game/diff.h"
#include "game/game.h"
#include "game/level_bundle.h"
#include "game/picture_zoom.h"
#include "game/timer.h"
#include "hints/hint.h"
#include "hints/hint_bar.h"
#include "hints/hint_control.h"
#include "layout/screen_game.h"
#include "layout/screen_modal.h"
#include "menu/dont_destroy_obj.h"
#include "menu/modal.h"
#include "platform/app/harness.h"
#include "platform/app/loop.h"
#include "platform/app/runner.h"
#include "platform/audio/audio.h"
#include "platform/base/assets.h"
#include "platform/base/engine.h"
#include "platform/base/prefs.h"
#include "platform/base/system.h"
#include "platform/bundle/bundle.h"
#include "platform/input/input.h"
#include "platform/scene/node.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_window.h"
#include "platform/ui/ui.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kBuilt = fs::path(QM_BINARY_DIR) / "content" / "serve" / "levels";
constexpr int kLevel = 1;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Scene {
    Scene() {
        qm::RegisterGameComponents();
        dir = fs::temp_directory_path() / ("qm-bench-game-" + std::to_string(getpid()));
        fs::remove_all(dir);
        qm::HarnessConfig config;
        config.dataDir = dir;
        config.assetsDir = fs::path(QM_BINARY_DIR) / "assets";
        config.width = 1080;
        config.height = 2340;
        h = std::make_unique<qm::Harness>(config);
        auto opened = qm::Bundle::Open(kBuilt);
        if (opened) bundle = std::move(opened.value());
        qm::LevelBundle::SetSource([b = bundle.get()] { return b; });
        h->Prefs().SetInt("StartLevelId", kLevel);
        h->Prefs().SetFloat("StartLevelTime", 120);
        h->Prefs().SetInt("GameMode", 1);  // all ten overlays
    }
    ~Scene() {
        h.reset();
        fs::remove_all(dir);
    }
    // Loads the scene and runs frames until the level is set up and drawn; false on failure.
    bool LoadAndDraw() {
        if (!h->LoadScene("Game/Scenes/Game")) return false;
        qm::Game* game = qm::Game::Instance.Get();
        return game && game->LevelLoaded() && game->diffB.size() == 10;
    }
    fs::path dir;
    std::unique_ptr<qm::Harness> h;
    std::unique_ptr<qm::Bundle> bundle;
};

void BM_GameSceneFirstFrame(benchmark::State& state) {
    if (!fs::exists(kBuilt)) {
        state.SkipWithError("no built content: cmake --build --preset release --target content");
        return;
    }
    Scene scene;
    const qm::BundleSprite* photo = scene.bundle->FindSprite("level" + std::to_string(kLevel));
    auto overlays = scene.bundle->SubSprites("level" + std::to_string(kLevel) + "d");
    std::vector<double> floors, scenes;
    for (auto _ : state) {
        auto start = Clock::now();
        bool decoded = photo && scene.bundle->Decode(*photo);
        for (const qm::BundleSprite* s : overlays)
            decoded = decoded && scene.bundle->Decode(*s);
        floors.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        bool shown = scene.LoadAndDraw();
        scenes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!decoded || !shown) {
            state.SkipWithError("the level did not decode or set up");
            return;
        }
    }
    state.counters["floor_ms"] = Median(floors);
    state.counters["scene_ms"] = Median(scenes);
    state.counters["ratio"] = Median(scenes) / Median(floors);
}
BENCHMARK(BM_GameSceneFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_IdleFrameCpu(benchmark::State& state) {
    if (!fs::exists(kBuilt)) {
        state.SkipWithError("no built content");
        return;
    }
    Scene scene;
    if (!scene.LoadAndDraw()) {
        state.SkipWithError("the level did not set up");
        return;
    }
    scene.h->Step(60);  // the panels' and marks' first draws are over
    double cpu = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        double before = CpuSeconds();
        scene.h->Step();
        cpu += CpuSeconds() - before;
        ++frames;
    }
    state.counters["cpu_us_per_frame"] = cpu / double(frames) * 1e6;
}
BENCHMARK(BM_IdleFrameCpu)->Iterations(600);

void BM_PinchFrameCpu(benchmark::State& state) {
    if (!fs::exists(kBuilt)) {
        state.SkipWithError("no built content");
        return;
    }
    Scene scene;
    if (!scene.LoadAndDraw()) {
        state.SkipWithError("the level did not set up");
        return;
    }
    scene.h->Step(60);
    // The floor, in the same run: idle frames, their own work and drawn.
    double idle = 0, idleDrawn = 0;
    constexpr int kIdleFrames = 120;
    for (int i = 0; i < kIdleFrames; ++i) {
        double before = CpuSeconds();
        qm::Ui::RunFrame(qm::Harness::kFrameSeconds);
        idle += CpuSeconds() - before;
        before = CpuSeconds();
        scene.h->Step();
        idleDrawn += CpuSeconds() - before;
    }
    qm::Node* b = scene.h->Find("B");
    qm::Rect r = b ? b->WorldRect() : qm::Rect{};
    qm::Vec2 c = r.Center();
    constexpr float kHalfSpan = 120;
    qm::Input::Press(1, c.x - kHalfSpan, c.y);
    qm::Input::Press(2, c.x + kHalfSpan, c.y);
    scene.h->Step();
    double cpu = 0, drawn = 0;
    int64_t frames = 0;
    float peak = 1;
    for (auto _ : state) {
        // Two frames a step, one measured alone and one drawn, the fingers moving on each.
        for (int pass = 0; pass < 2; ++pass) {
            float t = float(frames * 2 + pass) * 0.05f;
            float spread = kHalfSpan * (2.5f - 1.5f * std::cos(t));  // 1x to 4x and back
            float drift = 40 * std::sin(t * 0.7f);
            qm::Input::Move(1, c.x - spread + drift, c.y + drift);
            qm::Input::Move(2, c.x + spread + drift, c.y - drift);
            double before = CpuSeconds();
            if (pass == 0)
                qm::Ui::RunFrame(qm::Harness::kFrameSeconds);
            else
                scene.h->Step();
            (pass == 0 ? cpu : drawn) += CpuSeconds() - before;
        }
        ++frames;
        if (qm::PictureZoom* zoom = qm::PictureZoom::Instance.Get())
            peak = std::max(peak, zoom->Scale());
    }
    qm::Input::Release(1, c.x, c.y);
    qm::Input::Release(2, c.x, c.y);
    scene.h->Step();
    double n = double(std::max<int64_t>(frames, 1));
    state.counters["frame_us"] = cpu / n * 1e6;
    state.counters["idle_frame_us"] = idle / kIdleFrames * 1e6;
    state.counters["frame_ratio"] = (cpu / n) / std::max(idle / kIdleFrames, 1e-9);
    state.counters["drawn_us"] = drawn / n * 1e6;
    state.counters["idle_drawn_us"] = idleDrawn / kIdleFrames * 1e6;
    state.counters["drawn_ratio"] = (drawn / n) / std::max(idleDrawn / kIdleFrames, 1e-9);
    state.counters["peak_scale"] = peak;
}
BENCHMARK(BM_PinchFrameCpu)->Iterations(600);

void BM_IdleProcessCpuShare(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    fs::path data = fs::temp_directory_path() / ("qm-bench-idle-" + std::to_string(getpid()));
    fs::remove_all(data);
    {
        // The game scene on its own: without the loader no bundle is opened, so the level sits
        // in its not-set-up state (bars, labels, clock and every controller running).
        qm::PrefsStore prefs(data / "prefs.json");
        prefs.SetInt("StartLevelId", kLevel);
        prefs.SetFloat("StartLevelTime", 120);
        prefs.Flush();
    }
    for (auto _ : state) {
        std::vector<std::string> args = {QM_QUILLMOSS, "--window",   "1280",
                                         "720",        "--scene",    "Game/Scenes/Game",
                                         "--data-dir", data.string()};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the game");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));  // start-up is not idling
        // The child's usage so far is not readable before it ends: sample /proc instead.
        auto cpuOf = [pid] {
            FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
            if (!f) return -1.0;
            char buf[1024] = {};
            size_t n = std::fread(buf, 1, sizeof buf - 1, f);
            std::fclose(f);
            std::string s(buf, n);
            size_t close = s.rfind(')');
            std::vector<std::string> fields;
            size_t at = close + 2;
            while (at < s.size()) {
                size_t end = s.find(' ', at);
                fields.push_back(s.substr(at, end - at));
                if (end == std::string::npos) break;
                at = end + 1;
            }
            // utime and stime are fields 14 and 15 of the line (11 and 12 after the name).
            return (std::stod(fields[11]) + std::stod(fields[12])) / double(sysconf(_SC_CLK_TCK));
        };
        double cpu0 = cpuOf();
        auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(30));
        double cpu1 = cpuOf();
        double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        if (cpu0 < 0 || cpu1 < 0) {
            state.SkipWithError("the game ended early");
            return;
        }
        state.counters["cpu_share_percent"] = (cpu1 - cpu0) / wall * 100;
    }
    fs::remove_all(data);
}
BENCHMARK(BM_IdleProcessCpuShare)->Unit(benchmark::kSecond)->Iterations(1);

void BM_IdleLevelCpuShare(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    if (!fs::exists(kBuilt)) {
        state.SkipWithError("no built content");
        return;
    }
    for (auto _ : state) {
        // What the game's start-up does, with the level's bundle handed in instead of opened by
        // the loader scene; then the game's own desktop loop until a quit arrives.
        std::string error;
        std::unique_ptr<qm::SdlHost> host = qm::SdlHost::Start(true, error);
        if (!host) {
            state.SkipWithError(("cannot start SDL: " + error).c_str());
            return;
        }
        std::unique_ptr<qm::SdlBackend> backend =
            qm::SdlBackend::CreateWindow("Quillmoss idle bench", 1920, 1080);
        if (!backend) {
            state.SkipWithError("cannot open a window");
            return;
        }
        qm::Screen::SetSize(backend->Width(), backend->Height());
        fs::path data = fs::temp_directory_path() / ("qm-bench-level-" + std::to_string(getpid()));
        fs::remove_all(data);
        fs::create_directories(data);
        qm::System::SetDataDir(data);
        qm::Assets::SetRoot(fs::path(QM_BINARY_DIR) / "assets");
        qm::Prefs::Install(std::make_unique<qm::PrefsStore>(data / "prefs.json"));
        qm::Prefs::SetInt("StartLevelId", kLevel);
        qm::Prefs::SetFloat("StartLevelTime", 120);
        qm::Prefs::SetInt("GameMode", 1);  // all ten overlays
        qm::Audio::Install(std::make_unique<qm::SdlAudioDevice>());
        qm::Ui::RegisterComponents();
        qm::RegisterGameComponents();
        auto opened = qm::Bundle::Open(kBuilt);
        if (!opened) {
            state.SkipWithError("the built bundle does not open");
            return;
        }
        std::unique_ptr<qm::Bundle> bundle = std::move(opened.value());
        qm::LevelBundle::SetSource([b = bundle.get()] { return b; });
        if (!qm::SceneManager::LoadScene("Game/Scenes/Game")) {
            state.SkipWithError("cannot load the game scene");
            return;
        }
        qm::FrameLoop loop(*backend);
        qm::Runner runner(*host, loop);

        // Another thread only sleeps and reads this process's CPU clock: 3 s for the set-up and
        // the first frames, then the 30 s measured, then a quit for the loop.
        double share = -1;
        bool levelShown = false;
        std::thread watch([&] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            double cpu0 = CpuSeconds();
            auto t0 = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(30));
            double cpu1 = CpuSeconds();
            double wall = std::chrono::duration<double>(Clock::now() - t0).count();
            share = (cpu1 - cpu0) / wall * 100;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        });
        qm::RunDesktop(runner, *host);
        watch.join();
        qm::Game* game = qm::Game::Instance.Get();
        levelShown = game && game->LevelLoaded() && game->diffB.size() == 10;
        qm::Engine::Current().Reset();
        qm::LevelBundle::SetSource({});
        bundle.reset();
        backend.reset();
        host.reset();
        fs::remove_all(data);
        if (!levelShown) {
            state.SkipWithError("the level was not set up");
            return;
        }
        state.counters["cpu_share_percent"] = share;
    }
}
BENCHMARK(BM_IdleLevelCpuShare)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
