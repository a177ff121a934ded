#pragma once
// A sound loaded from a resource path ("Sounds/click" -> assets/Sounds/click.ogg). The clip
// only names its file and knows its length; a device decodes it when it first plays it.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qm {

struct AudioClip {
    std::string name;            // the resource path it was loaded from
    std::filesystem::path file;  // the file found for it
    float length = 0;            // seconds; 0 when the file's header does not tell

    // The clip at `resourcePath`, trying .ogg, .wav, .oga and .flac; nullptr (and one
    // warning on the log) when there is no such file.
    static std::shared_ptr<const AudioClip> Load(std::string_view resourcePath);
};

using AudioClipRef = std::shared_ptr<const AudioClip>;

// The length in seconds of a WAV, FLAC or Ogg (Vorbis, Opus, FLAC) file, read from its
// headers; 0 when it cannot tell.
float AudioFileLength(const std::filesystem::path& file);

}  // namespace qm
