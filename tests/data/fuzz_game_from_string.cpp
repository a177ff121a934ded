// Any text given to the progress reader: no crash, no undefined behaviour, and whatever reads
// back writes a text that reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/game_progress.h"
#include "platform/base/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (qm::Log::SetEcho(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<qm::GameProgress> game = qm::GameProgress::TryGameFromString(text);
    if (!game) return 0;

    // The rules must hold up on any record read back.
    for (int level = -1; level <= 101; ++level) {
        game->IsLevelUnlocked(level, true);
        game->IsLevelUnlocked(level, false);
    }
    game->TotalStars();
    game->TotalStoryStars();
    game->TotalHardStars();
    game->FirstLevelWon();
    game->CompleteStory();
    game->CompleteHard();
    game->TotalPlayingTime();

    const std::string written = game->GameToString();
    const std::optional<qm::GameProgress> again = qm::GameProgress::TryGameFromString(written);
    if (!again || again->GameToString() != written) std::abort();
    return 0;
}
