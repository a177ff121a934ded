// Whole-process timing: `quillmoss --headless --script` from exec to the end of a script that
// loads the showcase and runs its first frame, i.e. start-up to first frame plus exit, against
// a bare SDL2 program doing one frame with one line of text (bare_sdl_frame.cpp), measured in the
// same run, turn about, so both see the same machine.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::filesystem::path WriteScript(const std::filesystem::path& dir, const std::string& body) {
    std::filesystem::create_directories(dir);
    std::filesystem::path file = dir / "startup.qms";
    std::ofstream(file) << body;
    return file;
}

// Runs the program to its end; the seconds it took, or a negative number when it failed.
double RunSeconds(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

struct Quillmoss {
    explicit Quillmoss(const std::string& scriptBody)
        : dir(std::filesystem::temp_directory_path() / "qm-bench-startup") {
        std::filesystem::path script = WriteScript(dir, scriptBody);
        args = {QM_QUILLMOSS, "--headless",   "--data-dir", (dir / "data").string(),
                "--script",   script.string()};
    }
    ~Quillmoss() { std::filesystem::remove_all(dir); }
    double Run() const { return RunSeconds(args); }
    std::filesystem::path dir;
    std::vector<std::string> args;
};

double Floor() { return RunSeconds({QM_BARE_SDL_FRAME, QM_FLOOR_FONT}); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void RunQuillmoss(benchmark::State& state, const std::string& scriptBody) {
    Quillmoss game(scriptBody);
    for (auto _ : state) {
        double s = game.Run();
        if (s < 0) {
            state.SkipWithError("quillmoss failed");
            break;
        }
        state.SetIterationTime(s);
    }
}

void BM_StartupEmpty(benchmark::State& state) { RunQuillmoss(state, "frames 1\n"); }
void BM_StartupShowcaseFirstFrame(benchmark::State& state) {
    RunQuillmoss(state, "screen 450 975\nscene Dev/Scenes/Showcase\n");
}

void BM_FloorBareSdlFrame(benchmark::State& state) {
    for (auto _ : state) {
        double s = Floor();
        if (s < 0) {
            state.SkipWithError("the bare SDL program failed");
            break;
        }
        state.SetIterationTime(s);
    }
}

// The showcase's first frame and the floor, one after the other in each iteration. The time is
// the showcase's; the counters are the medians, in milliseconds, of the floor, the showcase and
// what the showcase takes beyond the floor.
void BM_ShowcaseOverFloor(benchmark::State& state) {
    Quillmoss game("screen 450 975\nscene Dev/Scenes/Showcase\n");
    std::vector<double> floors, games;
    for (auto _ : state) {
        double f = Floor(), g = game.Run();
        if (f < 0 || g < 0) {
            state.SkipWithError(f < 0 ? "the bare SDL program failed" : "quillmoss failed");
            break;
        }
        floors.push_back(f * 1000);
        games.push_back(g * 1000);
        state.SetIterationTime(g);
    }
    std::vector<double> over(games.size());
    for (size_t i = 0; i < games.size(); ++i)
        over[i] = games[i] - floors[i];
    state.counters["floor_ms"] = Median(floors);
    state.counters["showcase_ms"] = Median(games);
    state.counters["over_floor_ms"] = Median(over);
}

}  // namespace

BENCHMARK(BM_StartupEmpty)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_StartupShowcaseFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseManualTime();
BENCHMARK(BM_FloorBareSdlFrame)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_ShowcaseOverFloor)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
