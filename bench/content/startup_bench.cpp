// Whole-process timing: `quillmoss --headless --script` from exec to the main menu with the
// level bundle in the cache (no connection: the loader opens it, loads the menu and hands
// over), against the same binary starting straight into an empty scene, in the same run, turn
// about. The counters are medians in milliseconds and their ratio.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bundle/bundle_cache.h"
#include "platform/bundle/bundle_hash.h"
#include "tests/support/content_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double RunSeconds(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A data folder whose cache holds the bundle: the built one when there is one, else a test one.
struct Setup {
    Setup() : dir(fs::temp_directory_path() / ("qm-bench-menu-" + std::to_string(getpid()))) {
        fs::remove_all(dir);
        const fs::path built = fs::path(QM_BINARY_DIR) / "content" / "serve" / "levels";
        std::vector<std::uint8_t> bytes;
        if (fs::exists(built)) {
            std::ifstream in(built, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        } else {
            bytes = qm::testing::MakeTestBundle(1, 3).bytes;
        }
        const qm::BundleCache cache(dir / "data" / "cache" / "bundles");
        qm::testing::WriteBytes(
            cache.VersionFile("levels", qm::Hash128::Parse(qm::BundleHash(bytes))), bytes);
        std::ofstream(dir / "menu.qms") << "screen 450 975\nscene Game/Scenes/Loader\n"
                                           "wait-for MainMenu 30\n";
        std::ofstream(dir / "empty.qms") << "screen 450 975\nframes 1\n";
        std::fprintf(stderr, "bundle: %zu bytes\n", bytes.size());
    }
    ~Setup() { fs::remove_all(dir); }
    std::vector<std::string> Args(const char* script) const {
        return {QM_QUILLMOSS, "--headless",           "--network",
                "none",       "--data-dir",           (dir / "data").string(),
                "--script",   (dir / script).string()};
    }
    fs::path dir;
};

void BM_MainMenuWithCachedBundleOverEmptyScene(benchmark::State& state) {
    Setup setup;
    std::vector<double> empties, menus;
    for (auto _ : state) {
        const double e = RunSeconds(setup.Args("empty.qms"));
        const double m = RunSeconds(setup.Args("menu.qms"));
        if (e < 0 || m < 0) {
            state.SkipWithError("quillmoss failed");
            break;
        }
        empties.push_back(e * 1000);
        menus.push_back(m * 1000);
        state.SetIterationTime(m);
    }
    state.counters["empty_ms"] = Median(empties);
    state.counters["menu_ms"] = Median(menus);
    state.counters["ratio"] = Median(empties) > 0 ? Median(menus) / Median(empties) : 0;
}

}  // namespace

BENCHMARK(BM_MainMenuWithCachedBundleOverEmptyScene)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->UseManualTime();
