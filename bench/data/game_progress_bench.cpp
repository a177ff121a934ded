// Writing and reading the text form of a fully played record (every level of both modes won,
// counters in the hundreds), the largest text a real player produces.
#include <benchmark/benchmark.h>

#include "data/game_progress.h"
#include "platform/base/log.h"

namespace {

// The values follow from the level's position, not from chance, so each run handles the same text.
// The first level, with n = 1, gets 101 plays, 81 wins, 21 losses, a best time of 201 and 151
// left.
qm::GameProgress FullyPlayed() {
    qm::GameProgress game;
    int n = 0;
    for (qm::LevelProgress& p : *game.progress) {
        ++n;
        p.LevelStarsCount = 3;
        p.LevelPlayedCount = 100 + n;
        p.LevelWinCount = 80 + n % 20;
        p.LevelLoseCount = 20 + n % 7;
        p.LevelBestTime = 200 + n;
        p.GameWin = true;
        p.GameTimeLeft = 150 + n % 50;
        p.GameStarsCount = 3;
    }
    game.achFirstLevelCompleted = game.achStoreModeCompleted = game.achHardModeCompleted = true;
    game.achStoreModeCompletedAll = game.achHardModeCompletedAll = game.achAllCompleted = true;
    game.life = 1;
    return game;
}

// The record is built once outside the loop, so only the writing is timed.
void BM_GameToString(benchmark::State& state) {
    const qm::GameProgress game = FullyPlayed();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = game.GameToString();
        // The record does not change between rounds, so the last text's size stands for each of
        // them in the totals below.
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GameToString);

void BM_GameFromString(benchmark::State& state) {
    qm::Log::SetEcho(false);
    // The input comes from GameToString, so the reader is measured on just what the writer
    // produces.
    const std::string text = FullyPlayed().GameToString();
    for (auto _ : state) {
        qm::GameProgress game = qm::GameProgress::GameFromString(text);
        benchmark::DoNotOptimize(game);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GameFromString);

}  // namespace
