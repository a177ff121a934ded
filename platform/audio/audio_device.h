#pragma once
// Where sounds go: the speakers (SdlAudioDevice) or nowhere, recorded (SilentAudioDevice).
// Two kinds of playback: fire-and-forget one-shots, and sources (AudioSource) that a caller
// keeps, starts, pauses, stops and changes the volume of. Volumes run from 0 to 1.
#include <cstdint>

#include "platform/audio/audio_clip.h"

namespace qm {

using AudioSourceId = uint32_t;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    virtual void PlayOneShot(const AudioClip& clip, float volume) = 0;

    // Starts `clip` on source `id` from its beginning, replacing what the source played.
    virtual void PlaySource(AudioSourceId id, const AudioClip& clip, float volume, bool loop) = 0;
    virtual void PauseSource(AudioSourceId id) = 0;
    virtual void ResumeSource(AudioSourceId id) = 0;
    virtual void StopSource(AudioSourceId id) = 0;
    virtual void SetSourceVolume(AudioSourceId id, float volume) = 0;
    // Whether a source that was started without looping has played to its end.
    virtual bool SourceFinished(AudioSourceId id) = 0;
};

}  // namespace qm
