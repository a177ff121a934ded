// The level map with every level open, on the built bundle (the `content` target):
//   BM_LevelsMapFirstFrame  loading "Game/Scenes/LevelsMap" until the first frame with every
//                           visible tile's picture, against the floor measured turn about in
//                           the same run: decoding those tiles' previews alone. Counters:
//                           medians in ms and their ratio (target: at most 2).
//   BM_ScrollEndToEnd       the map scrolled from level 1 to 99 and back, 60 units a frame:
//                           the longest frame's CPU time (target: at most 8 ms), the most
//                           pictures held at once, and memory with all 99 tiles visited: the
//                           process's peak, and the map's own share (the highest resident
//                           size after any frame, less the resident size before the map's
//                           scene was first loaded, with the bundle already open).
// Both run headless: each frame is drawn by SDL's software renderer into a memory surface,
// which is most of a frame's time here (perf: SDL's blitters and fills well ahead of the map's
// own work).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game_components.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "data/game_manager.h"
#include "game/level_bundle.h"
#include "levelmap/canvas_level.h"
#include "levelmap/levels_map.h"
#include "levelmap/photos_tile.h"
#include "menu/dont_destroy_obj.h"
#include "platform/app/harness.h"
#include "platform/bundle/bundle.h"
#include "platform/scene/node.h"
#include "platform/scene/registry.h"
#include "platform/ui/image.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kBuilt = fs::path(QM_BINARY_DIR) / "content" / "serve" / "levels";

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The process's resident memory now, in MiB.
double ResidentMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Map {
    Map() {
        qm::RegisterGameComponents();
        dir = fs::temp_directory_path() / ("qm-bench-map-" + std::to_string(getpid()));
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
        // Every level open, so that every tile has a picture to show.
        qm::GameProgress& p = qm::GameManager::Instance().GameProgress;
        for (int level = 1; level <= p.levelsCount; ++level)
            if (qm::LevelProgress* r = p.GetLevelProgress(level, false)) r->LevelStarsCount = 3;
    }
    ~Map() {
        h.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::unique_ptr<qm::Harness> h;
    std::unique_ptr<qm::Bundle> bundle;
};

// The tiles whose picture is shown, by level.
std::vector<int> ShownPictures(qm::Harness& h) {
    std::vector<int> out;
    for (int level = 1; level <= 99; ++level) {
        qm::Node* n = h.Find("Level_" + std::to_string(level) + "/Image");
        qm::Image* image = n ? n->Get<qm::Image>() : nullptr;
        if (image && image->Enabled() && image->sprite) out.push_back(level);
    }
    return out;
}

void BM_LevelsMapFirstFrame(benchmark::State& state) {
    if (!fs::exists(kBuilt)) {
        state.SkipWithError("no built content: cmake --build --preset release --target content");
        return;
    }
    Map map;
    std::vector<double> floors, scenes;
    std::vector<int> shown;
    qm::Vec2 pixels;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!map.h->LoadScene("Game/Scenes/LevelsMap")) {
            state.SkipWithError("the level map did not load");
            return;
        }
        scenes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        shown = ShownPictures(*map.h);
        pixels = map.h->Find("Level_1/Image")->WorldRect().Size();
        // The floor: the same previews at the same size, and nothing else.
        start = Clock::now();
        for (int level : shown) {
            const qm::BundleSprite* s = map.bundle->FindSprite("level" + std::to_string(level));
            if (!s || !map.bundle->DecodePreview(*s, int(pixels.x) + 1, int(pixels.y) + 1)) {
                state.SkipWithError("a preview did not decode");
                return;
            }
        }
        floors.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["tiles_shown"] = double(shown.size());
    state.counters["floor_ms"] = Median(floors);
    state.counters["scene_ms"] = Median(scenes);
    state.counters["ratio"] = Median(scenes) / Median(floors);
}
BENCHMARK(BM_LevelsMapFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_ScrollEndToEnd(benchmark::State& state) {
    if (!fs::exists(kBuilt)) {
        state.SkipWithError("no built content");
        return;
    }
    Map map;
    double longest = 0;
    int held = 0;
    // The harness with the bundle open and no scene yet.
    const double baseline = ResidentMiB();
    double highest = 0;
    for (auto _ : state) {
        if (!map.h->LoadScene("Game/Scenes/LevelsMap")) {
            state.SkipWithError("the level map did not load");
            return;
        }
        qm::Node* content = map.h->Find("Content");
        const float end = content->rect.sizeDelta.y;
        auto frame = [&](float y) {
            content->rect.anchoredPosition = {0, y};
            const double before = CpuSeconds();
            map.h->Step();
            longest = std::max(longest, CpuSeconds() - before);
            held = std::max(held, qm::LevelsMap::Instance->PicturesHeld());
            highest = std::max(highest, ResidentMiB());
        };
        for (float y = 0; y <= end; y += 60)
            frame(y);
        for (float y = end; y >= 0; y -= 60)
            frame(y);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["longest_frame_ms"] = longest * 1e3;
    state.counters["pictures_held_max"] = held;
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["map_rss_mb"] = highest - baseline;
}
BENCHMARK(BM_ScrollEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
