// The bundle reader's costs: opening (header and index only), decoding one level's photograph
// and its ten differences, and decoding a preview. Uses the built content bundle
// (content/serve/levels of this build) when there is one, otherwise made-up 1200 x 800 levels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>

#include "platform/bundle/bundle.h"
#include "tests/tools/bundle/fixture_levels.h"
#include "tools/bundle/bundle_writer.h"
#include "tools/bundle/level_pack.h"

namespace {

namespace fs = std::filesystem;

// The path is settled once per process: the static's initialiser runs on the first call and later
// calls return the same path. So the benchmarks all read one file, and made-up levels are
// generated and packed at most once.
const fs::path& BundlePath() {
    static const fs::path path = [] {
        const fs::path built = fs::path(QM_BINARY_DIR) / "content" / "serve" / "levels";
        if (fs::exists(built)) {
            std::fprintf(stderr, "bundle: %s\n", built.c_str());
            return built;
        }
        // The fallback has three steps that must stay in order: level files on disk, PackLevels
        // reading them into the writer, then Finish giving the bytes to store.
        const fs::path dir = qm::fixture::TempDir("bundle-bench");
        qm::fixture::WriteLevels(dir / "levels", 3, 1200, 800);
        qm::BundleWriter writer;
        qm::PackLevels(dir / "levels", writer);
        const auto bytes = writer.Finish();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(dir / "bundle", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::fprintf(stderr, "bundle: made-up levels in %s\n", dir.c_str());
        return dir / "bundle";
    }();
    return path;
}

// Aborts on failure, so a caller can use the pointer without checking it. The decode benchmarks
// call it ahead of their loops, which keeps the cost of opening out of their times.
std::unique_ptr<qm::Bundle> OpenOrDie() {
    auto bundle = qm::Bundle::Open(BundlePath());
    if (!bundle) {
        std::fprintf(stderr, "%s\n", bundle.error().c_str());
        std::abort();
    }
    // value() gives a reference to the unique_ptr inside the result, and that cannot be copied, so
    // ownership has to be moved out.
    return std::move(bundle.value());
}

void BM_OpenIndexOnly(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::Bundle::Open(BundlePath()));
}
BENCHMARK(BM_OpenIndexOnly)->Unit(benchmark::kMicrosecond);

void BM_DecodePhotograph(benchmark::State& state) {
    auto bundle = OpenOrDie();
    // The lookup is done once, outside the loop, so an iteration is one Decode and nothing else.
    const qm::BundleSprite* photo = bundle->FindSprite("level1");
    for (auto _ : state)
        benchmark::DoNotOptimize(bundle->Decode(*photo));
}
BENCHMARK(BM_DecodePhotograph)->Unit(benchmark::kMillisecond);

void BM_DecodeTenDifferences(benchmark::State& state) {
    auto bundle = OpenOrDie();
    const auto diffs = bundle->SubSprites("level1d");
    // One iteration decodes the whole set, so the reported time is for all the differences
    // together, not for one.
    for (auto _ : state)
        for (const qm::BundleSprite* d : diffs)
            benchmark::DoNotOptimize(bundle->Decode(*d));
}
BENCHMARK(BM_DecodeTenDifferences)->Unit(benchmark::kMillisecond);

void BM_DecodeLevel(benchmark::State& state) {  // photograph and its differences
    auto bundle = OpenOrDie();
    const qm::BundleSprite* photo = bundle->FindSprite("level1");
    const auto diffs = bundle->SubSprites("level1d");
    for (auto _ : state) {
        benchmark::DoNotOptimize(bundle->Decode(*photo));
        for (const qm::BundleSprite* d : diffs)
            benchmark::DoNotOptimize(bundle->Decode(*d));
    }
}
BENCHMARK(BM_DecodeLevel)->Unit(benchmark::kMillisecond);

void BM_DecodeStoredPreview(benchmark::State& state) {
    auto bundle = OpenOrDie();
    const qm::BundleSprite* photo = bundle->FindSprite("level1");
    for (auto _ : state)
        benchmark::DoNotOptimize(bundle->DecodePreview(*photo));
}
BENCHMARK(BM_DecodeStoredPreview)->Unit(benchmark::kMicrosecond);

// The photograph itself at reduced size (1/4: 300 x 200), libjpeg-turbo's DCT scaling.
void BM_DecodePhotographReduced(benchmark::State& state) {
    auto bundle = OpenOrDie();
    const qm::BundleSprite* photo = bundle->FindSprite("level1");
    for (auto _ : state)
        benchmark::DoNotOptimize(bundle->DecodeReduced(*photo, 300, 200));
}
BENCHMARK(BM_DecodePhotographReduced)->Unit(benchmark::kMicrosecond);

}  // namespace
