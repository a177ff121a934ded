/*
 * Turns a resource path into a clip and works out its length from a few header bytes without
 * decoding any sound. AudioClip::Load finds the file, and AudioFileLength picks a parser by the
 * file's first bytes, not its extension. File contents are read through ReadAt, which can return
 * less than asked, so the parsers check sizes before they look at bytes. A length of 0 means
 * unknown, and Load still returns the clip then.
 */
#include "platform/audio/audio_clip.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/assets.h"
#include "platform/base/files.h"
#include "platform/base/log.h"

namespace qm {
namespace {

uint32_t U16(const unsigned char* p) { return p[0] | p[1] << 8; }
uint32_t U32(const unsigned char* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
uint64_t U64(const unsigned char* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }
uint32_t BigU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Up to `count` bytes at `offset`: fewer at the end of the file, none when it cannot be read.
Bytes ReadAt(const FileReader& in, uint64_t offset, size_t count) {
    if (offset >= in.Size()) return {};
    Bytes bytes(static_cast<size_t>(std::min<uint64_t>(count, in.Size() - offset)));
    if (!in.ReadAt(offset, bytes)) return {};
    return bytes;
}

float WavLength(const FileReader& in, uint64_t fileSize) {
    uint32_t byteRate = 0;
    // Chunks start after the 12-byte RIFF header; each has a 4-byte tag and a 4-byte size. The fmt
    // chunk must come before data, or the byte rate is still 0 and so is the result.
    for (uint64_t pos = 12; pos + 8 <= fileSize;) {
        const Bytes header = ReadAt(in, pos, 8);
        if (header.size() < 8) break;
        const uint64_t size = U32(&header[4]);
        if (std::memcmp(header.data(), "fmt ", 4) == 0) {
            const Bytes fmt = ReadAt(in, pos + 8, 16);
            if (fmt.size() < 16) return 0;
            byteRate = U32(&fmt[8]);
        } else if (std::memcmp(header.data(), "data", 4) == 0) {
            const uint64_t available = fileSize - (pos + 8);
            const uint64_t data = size > available ? available : size;  // streamed or cut short
            // 352800 bytes at 176400 bytes a second make 2 seconds.
            return byteRate ? static_cast<float>(static_cast<double>(data) / byteRate) : 0;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    return 0;
}

// STREAMINFO: sample rate (20 bits) at byte 10, total samples (36 bits) ending at byte 18.
float StreamInfoLength(const unsigned char* info) {
    // The shift drops the 12 bits after the rate: 3 for channels, 5 for sample size and the top 4
    // of the total, which the next line picks up from byte 13.
    const uint32_t rate = BigU32(info + 10) >> 12;
    const uint64_t total = static_cast<uint64_t>(info[13] & 0x0F) << 32 | BigU32(info + 14);
    return rate ? static_cast<float>(static_cast<double>(total) / rate) : 0;
}

float FlacLength(const FileReader& in) {
    const Bytes head = ReadAt(in, 0, 8 + 34);
    if (head.size() < 42 || (head[4] & 0x7F) != 0) return 0;  // STREAMINFO comes first
    return StreamInfoLength(&head[8]);
}

float OggLength(const FileReader& in, uint64_t fileSize) {
    // The first packet names the codec; its sample rate turns granule positions into time.
    const Bytes first = ReadAt(in, 0, 27 + 255 + 64);
    if (first.size() < 28) return 0;
    // Byte 26 counts the entries of the segment table, one byte each, and the packet follows the
    // table.
    const size_t packet = 27 + first[26];
    if (first.size() < packet + 60) return 0;
    const unsigned char* p = &first[packet];
    double rate = 0;
    uint64_t skip = 0;
    if (std::memcmp(p, "\x01vorbis", 7) == 0) {
        rate = U32(p + 12);
    } else if (std::memcmp(p, "OpusHead", 8) == 0) {
        rate = 48000;  // Opus granules always count 48 kHz samples
        // The pre-skip samples are decoded but not played, so a granule of 96312 with a skip of
        // 312 lasts 2 seconds.
        skip = U16(p + 10);
    } else if (std::memcmp(p,
                           "\x7F"
                           "FLAC",
                           5) == 0 &&
               std::memcmp(p + 9, "fLaC", 4) == 0) {
        rate = BigU32(p + 13 + 4 + 10) >> 12;
    }
    if (rate <= 0) return 0;

    // The last page's granule position is the stream's length in samples.
    const uint64_t tail = fileSize < 65536 ? fileSize : 65536;
    const Bytes end = ReadAt(in, fileSize - tail, static_cast<size_t>(tail));
    // Searches backwards so the last page wins. Staying at least 14 bytes from the end keeps the
    // 8-byte granule at offset 6 inside the buffer.
    for (size_t i = end.size() >= 14 ? end.size() - 14 : 0; i-- > 0;) {
        if (std::memcmp(&end[i], "OggS", 4) != 0 || end[i + 4] != 0) continue;
        const uint64_t granule = U64(&end[i + 6]);
        if (granule == ~uint64_t{0}) continue;  // a page on which no packet ends
        return granule > skip ? static_cast<float>((granule - skip) / rate) : 0;
    }
    return 0;
}
}  // namespace

float AudioFileLength(const std::filesystem::path& file) {
    const auto opened = Files::Current().Open(file);
    if (!opened) return 0;
    const FileReader& in = **opened;
    const uint64_t size = in.Size();
    const Bytes magic = ReadAt(in, 0, 12);
    if (magic.size() < 12) return 0;
    if (std::memcmp(magic.data(), "RIFF", 4) == 0 && std::memcmp(&magic[8], "WAVE", 4) == 0)
        return WavLength(in, size);
    if (std::memcmp(magic.data(), "fLaC", 4) == 0) return FlacLength(in);
    if (std::memcmp(magic.data(), "OggS", 4) == 0) return OggLength(in, size);
    return 0;
}

std::shared_ptr<const AudioClip> AudioClip::Load(std::string_view resourcePath) {
    const auto file = Assets::Resolve(resourcePath, {".ogg", ".wav", ".oga", ".flac"});
    if (!file) {
        Log::Warning("Audio clip not found: " + std::string(resourcePath));
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::string(resourcePath);
    clip->file = *file;
    clip->length = AudioFileLength(*file);
    return clip;
}

}  // namespace qm
