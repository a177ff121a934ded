// Time to make one level: the whole generator, and its two costly steps, on a made-up
// photograph (the same as the tests') and on the first committed photograph when there is one.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <opencv2/core.hpp>

#include "tests/tools/levelgen/synthetic_photo.h"
#include "tools/levelgen/checks.h"
#include "tools/levelgen/image_io.h"
#include "tools/levelgen/level.h"
#include "tools/levelgen/regions.h"

namespace qm {
namespace {

const cv::Mat& Photo(int which) {
    static const cv::Mat synthetic = SyntheticPhoto(1);
    static const cv::Mat real = [] {
        const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "photos/images";
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            if (entry.path().extension() == ".jpg") return LoadPhoto(entry.path().string());
        }
        return SyntheticPhoto(2);
    }();
    return which == 0 ? synthetic : real;
}

void BM_GenerateLevel(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat& photo = Photo(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GenerateLevel(photo, 42).difficulty);
}
BENCHMARK(BM_GenerateLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FindSegments(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat& photo = Photo(1);
    const cv::Mat lab = ToLab(photo), interest = InterestMap(photo);
    for (auto _ : state)
        benchmark::DoNotOptimize(FindSegments(photo, lab, interest).size());
}
BENCHMARK(BM_FindSegments)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
