// A level of the player's own photograph, on real photographs (photos/images):
//   BM_PhotoToLevel  from the moment a photograph is chosen on the "Your photos" screen until
//                    its level is set up in the game scene (frames at 60 per second while it
//                    is made), against the floor measured turn about in the same run: the
//                    level generator alone on the same photograph (read, make, write its
//                    folder), and the game scene's set-up of the made level alone. Counters:
//                    medians in ms, and the ratio (chosen-to-open minus the scene's set-up)
//                    over the generator alone (target: at most 1.2). `firstMs` is the first
//                    level of the run, which also loads the level maker's module.
//   BM_CancelWait    how long a player who presses Cancel waits for the generator to stop:
//                    the longest time between two of its progress reports on each photograph
//                    (the most a cancel can wait; `gapShare` is that over the whole
//                    generation) and the median time from Cancel, pressed halfway through
//                    the search, to the job's end (`cancelMs`).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/game_components.h"
#include "game/game.h"
#include "photolevels/photo_levels.h"
#include "photolevels/photo_maker.h"
#include "photolevels/your_photos.h"
#include "platform/app/harness.h"
#include "platform/base/engine.h"
#include "platform/scene/registry.h"
#include "tests/support/game_scene_assets.h"
#include "tools/levelgen/image_io.h"
#include "tools/levelgen/level.h"
#include "tools/levelgen/level_files.h"
#include "tools/levelgen/rng.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

const char* const kPhotos[] = {"001-citrus-fruits.jpg", "002-forest-creek.jpg",
                               "003-castle-maintenon.jpg"};

// Runs frames 1/60 s apart (real time) until the game scene has set its level up.
bool StepUntilLevel(qm::Harness& h, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        const auto next = Clock::now() + std::chrono::microseconds(16667);
        h.Step();
        if (qm::Game* game = qm::Game::Instance.Get(); game && game->LevelLoaded()) return true;
        std::this_thread::sleep_until(next);
    }
    return false;
}

struct Screen {
    explicit Screen(const fs::path& data) {
        qm::RegisterGameComponents();
        qm::HarnessConfig config;
        config.dataDir = data;
        config.width = 1080;
        config.height = 2340;
        config.assetsDir = fs::path(QM_BINARY_DIR) / "assets";
        h = std::make_unique<qm::Harness>(config);
    }
    std::unique_ptr<qm::Harness> h;
};

void BM_PhotoToLevel(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("qm-bench-photo-" + std::to_string(getpid()));
    fs::remove_all(dir);
    std::vector<double> made, floor, setup;
    double first = 0;
    int round = 0;
    for (auto _ : state) {
        for (const char* name : kPhotos) {
            const fs::path photo = fs::path(QM_SOURCE_DIR) / "photos/images" / name;
            // The generator alone, as `levelgen` runs it.
            auto start = Clock::now();
            const qm::Level level = qm::GenerateLevel(qm::LoadPhoto(photo.string()),
                                                      qm::HashSeed(photo.stem().string()));
            qm::WriteLevel(level, 1, 0, (dir / "levelgen" / std::to_string(round)).string());
            floor.push_back(Ms(Clock::now() - start));

            // Chosen on the screen, made, opened.
            Screen screen(dir / ("data" + std::to_string(round)));
            screen.h->LoadScene("Game/Scenes/YourPhotos");
            start = Clock::now();
            qm::YourPhotos::Instance->MakeFrom(photo);
            if (!StepUntilLevel(*screen.h, start + std::chrono::minutes(3))) {
                state.SkipWithError("the level did not open");
                return;
            }
            const double ms = Ms(Clock::now() - start);
            if (round == 0)
                first = ms;
            else
                made.push_back(ms);

            // The same level opened again: the game scene's set-up alone.
            const std::string levelName = qm::PhotoLevels::List().front().name;
            screen.h->LoadScene("Game/Scenes/YourPhotos");
            start = Clock::now();
            qm::YourPhotos::Instance->PlayLevel(levelName, false);
            StepUntilLevel(*screen.h, start + std::chrono::seconds(30));
            setup.push_back(Ms(Clock::now() - start));
            ++round;
        }
    }
    fs::remove_all(dir);
    const double m = Median(made), f = Median(floor), s = Median(setup);
    state.counters["madeMs"] = m;
    state.counters["levelgenMs"] = f;
    state.counters["sceneSetupMs"] = s;
    state.counters["firstMs"] = first;
    state.counters["ratio"] = f > 0 ? (m - s) / f : 0;
}
BENCHMARK(BM_PhotoToLevel)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CancelWait(benchmark::State& state) {
    std::vector<double> gaps, shares, cancels;
    for (auto _ : state) {
        for (const char* name : kPhotos) {
            const fs::path photo = fs::path(QM_SOURCE_DIR) / "photos/images" / name;
            const cv::Mat picture = qm::LoadPhoto(photo.string());
            const uint64_t seed = qm::HashSeed(photo.stem().string());
            // Followed to its end: the longest stretch without a report.
            Clock::time_point last = Clock::now();
            const Clock::time_point start = last;
            double gap = 0;
            qm::GenerateOptions follow;
            follow.progress = [&](double) {
                const Clock::time_point now = Clock::now();
                gap = std::max(gap, Ms(now - last));
                last = now;
                return true;
            };
            qm::GenerateLevel(picture, seed, follow);
            gaps.push_back(gap);
            shares.push_back(gap / std::max(Ms(Clock::now() - start), 1e-9));
            // Cancelled on the "Your photos" screen's job halfway through the search: from
            // the cancel to the job's end.
            const fs::path dir =
                fs::temp_directory_path() / ("qm-bench-cancel-" + std::to_string(getpid()));
            fs::create_directories(dir);
            auto making = qm::PhotoMaker::Start(photo, dir / "cancelled.bundle");
            while (!making->Done() && making->Progress() < 0.6f)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const Clock::time_point asked = Clock::now();
            making->Cancel();
            while (!making->Done())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (making->Cancelled()) cancels.push_back(Ms(Clock::now() - asked));
            fs::remove_all(dir);
        }
    }
    qm::Engine::Current().Reset();  // joins the cancelled jobs' threads
    state.counters["longestGapMs"] = *std::max_element(gaps.begin(), gaps.end());
    state.counters["gapShare"] = *std::max_element(shares.begin(), shares.end());
    state.counters["cancelMs"] = Median(cancels);
}
BENCHMARK(BM_CancelWait)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
