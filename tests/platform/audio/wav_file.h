#pragma once
// Tiny sound files made on the spot, so the tests need no sound assets.
#include <filesystem>
#include <string>

namespace qm::test {
// A 16-bit PCM WAV of `seconds` of a quiet tone.
void WriteWav(const std::filesystem::path& file, int sampleRate, int channels, double seconds);
// A folder of assets for one test, removed by its destructor.
struct TempAssets {
    TempAssets();
    ~TempAssets();
    TempAssets(const TempAssets&) = delete;
    TempAssets& operator=(const TempAssets&) = delete;
    std::filesystem::path root, oldRoot;
};
}  // namespace qm::test
