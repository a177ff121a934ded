/*
 * Builds a WAV file in memory and writes it in one go, and swaps the global asset root for a
 * temporary folder while a TempAssets object lives.
 */
#include "tests/platform/audio/wav_file.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

#include "platform/base/assets.h"
#include "tests/platform/temp_dir.h"

namespace qm::test {
namespace {
// WAV numbers are stored low byte first, whatever the host's byte order.
void Put(std::vector<char>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}
}  // namespace

void WriteWav(const std::filesystem::path& file, int sampleRate, int channels, double seconds) {
    const auto frames = static_cast<uint32_t>(std::lround(sampleRate * seconds));
    // Each sample takes 2 bytes. Half a second of 8000 Hz mono is 4000 frames and 8000 data bytes,
    // so the RIFF size below is 8036.
    const uint32_t dataBytes = frames * channels * 2;
    std::vector<char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(out, 16, 4);
    Put(out, 1, 2);  // PCM
    Put(out, channels, 2);
    Put(out, sampleRate, 4);
    Put(out, sampleRate * channels * 2, 4);
    Put(out, channels * 2, 2);
    Put(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put(out, dataBytes, 4);
    // All channels of a frame get the same sample. Its peak of 1000 is far below the 16-bit limit
    // of 32767.
    for (uint32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            Put(out, static_cast<uint16_t>(static_cast<int16_t>(1000 * std::sin(f * 0.05))), 2);
    std::ofstream(file, std::ios::binary)
        .write(out.data(), static_cast<std::streamsize>(out.size()));
}

TempAssets::TempAssets() : root(qm::UniqueTempDir("qm-audio-")), oldRoot(Assets::Root()) {
    std::filesystem::remove_all(root);
    // WriteWav creates no folders, so Sounds has to exist first.
    std::filesystem::create_directories(root / "Sounds");
    Assets::SetRoot(root);
}

TempAssets::~TempAssets() {
    Assets::SetRoot(oldRoot);
    std::filesystem::remove_all(root);
}
}  // namespace qm::test
