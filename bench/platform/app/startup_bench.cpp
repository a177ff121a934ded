// Whole-process timing: `quillmoss --headless --script` from exec to the end of a script that
// loads the showcase and runs its first frame, i.e. start-up to first frame plus exit.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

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

void RunQuillmoss(benchmark::State& state, const std::string& scriptBody) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "qm-bench-startup";
    std::filesystem::path script = WriteScript(dir, scriptBody);
    std::string binary = QM_QUILLMOSS, data = (dir / "data").string(), scriptText = script.string();
    std::vector<char*> argv = {
        binary.data(), const_cast<char*>("--headless"), const_cast<char*>("--data-dir"),
        data.data(),   const_cast<char*>("--script"),   scriptText.data(),
        nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start quillmoss");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("quillmoss failed");
            break;
        }
    }
    std::filesystem::remove_all(dir);
}

void BM_StartupEmpty(benchmark::State& state) { RunQuillmoss(state, "frames 1\n"); }
void BM_StartupShowcaseFirstFrame(benchmark::State& state) {
    RunQuillmoss(state, "screen 450 975\nscene Dev/Scenes/Showcase\n");
}

}  // namespace

BENCHMARK(BM_StartupEmpty)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartupShowcaseFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);
