// What the frame pays for the base facilities: FlushSoon runs at the end of every frame (Flush
// at an explicit save), and the date-time text is written and read whenever a hint or a loss
// is stored. A hostile preferences file is measured against reading the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/base/prefs.h"
#include "platform/base/uri.h"

namespace qm {
namespace {
namespace fs = std::filesystem;

// A store shaped like the game's: the progress record's text (99 levels x 2 modes) plus the
// handful of small keys.
struct GameLikeStore {
    GameLikeStore()
        : dir(fs::temp_directory_path() / ("qm-prefs-bench-" + std::to_string(getpid()))),
          store((fs::create_directories(dir), dir / "prefs.json")) {
        std::string progress = "{\"levels\":[";
        for (int i = 0; i < 198; ++i)
            progress +=
                "{\"LevelId\":" + std::to_string(i / 2 + 1) +
                ",\"LevelStarsCount\":3,\"LevelTime\":61.5,\"Mode\":" + std::to_string(i % 2) +
                "},";
        progress += "{}]}";
        store.SetString("quillmoss-game-progress", progress);
        store.SetInt("GameMode", 0);
        store.SetInt("HintCount", 7);
        store.SetFloat("StartLevelTime", 90.0f);
        store.SetString("Hint", "1/1/0001 12:00:00 AM");
    }
    ~GameLikeStore() {
        store.WaitForWrites();
        fs::remove_all(dir);
    }
    fs::path dir;
    PrefsStore store;
};

void BM_PrefsFlushClean(benchmark::State& state) {
    GameLikeStore s;
    s.store.Flush();
    for (auto _ : state)
        s.store.Flush();  // the usual frame: nothing changed
}
BENCHMARK(BM_PrefsFlushClean);

void BM_PrefsFlushDirty(benchmark::State& state) {
    GameLikeStore s;
    int i = 0;
    for (auto _ : state) {
        s.store.SetInt("HintCount", ++i);
        s.store.Flush();  // serialise, write, fsync, rename, fsync the folder
    }
}
BENCHMARK(BM_PrefsFlushDirty)->Unit(benchmark::kMicrosecond);

void BM_PrefsFlushSoonDirty(benchmark::State& state) {
    GameLikeStore s;
    int i = 0;
    for (auto _ : state) {
        s.store.SetInt("HintCount", ++i);
        s.store.FlushSoon();  // the frame's part: serialise and hand over; the disk waits elsewhere
    }
}
BENCHMARK(BM_PrefsFlushSoonDirty)->Unit(benchmark::kMicrosecond);

// 10 MB of '[' as the preferences file, and the floor: reading those bytes.
struct BracketsFile {
    BracketsFile()
        : dir(fs::temp_directory_path() / ("qm-prefs-deep-" + std::to_string(getpid()))) {
        fs::create_directories(dir);
        std::ofstream(dir / "bytes", std::ios::binary) << std::string(10 << 20, '[');
    }
    ~BracketsFile() { fs::remove_all(dir); }
    fs::path dir;
};

void BM_ReadTenMegabytes(benchmark::State& state) {
    BracketsFile f;
    for (auto _ : state)
        benchmark::DoNotOptimize(Files::Current().Read(f.dir / "bytes")->size());
}
BENCHMARK(BM_ReadTenMegabytes)->Unit(benchmark::kMillisecond);

void BM_PrefsOpenTenMegabytesOfBrackets(benchmark::State& state) {
    BracketsFile f;
    Log::SetEcho(false);
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& e : fs::directory_iterator(f.dir))  // the copies kept aside before
            if (e.path().filename() != "bytes") fs::remove(e.path());
        fs::copy_file(f.dir / "bytes", f.dir / "prefs.json", fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        benchmark::DoNotOptimize(PrefsStore(f.dir / "prefs.json").All().size());  // kept aside
    }
    Log::SetEcho(true);
}
BENCHMARK(BM_PrefsOpenTenMegabytesOfBrackets)->Unit(benchmark::kMillisecond);

void BM_PrefsOpen(benchmark::State& state) {
    GameLikeStore s;
    s.store.Flush();
    for (auto _ : state)
        benchmark::DoNotOptimize(PrefsStore(s.store.Path()).All().size());
}
BENCHMARK(BM_PrefsOpen)->Unit(benchmark::kMicrosecond);

void BM_CultureFormatAndParse(benchmark::State& state) {
    Culture::Set("en-US");
    const DateTime t = DateTime::FromParts(2026, 12, 23, 15, 4, 5).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(Culture::ParseGeneral(Culture::FormatGeneral(t)));
}
BENCHMARK(BM_CultureFormatAndParse);

void BM_UriHost(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Uri::Host("https://commons.wikimedia.org/wiki/File:Moss_on_a_stone.jpg?uselang=en"));
}
BENCHMARK(BM_UriHost);
}  // namespace
}  // namespace qm
