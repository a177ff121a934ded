#pragma once
// Sound through SDL2_mixer. Nothing of the mixer is loaded at start-up: the first sound played
// loads the library and its decoders and opens the device. When no audio device can be opened
// (or the mixer library is missing) it logs one warning and stays silent, and the game plays on.
#include <map>
#include <memory>
#include <string>

#include "platform/audio/audio_device.h"

struct Mix_Chunk;

namespace qm {

class SdlAudioDevice final : public AudioDevice {
public:
    SdlAudioDevice();
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    void PlayOneShot(const AudioClip& clip, float volume) override;
    void PlaySource(AudioSourceId id, const AudioClip& clip, float volume, bool loop) override;
    void PauseSource(AudioSourceId id) override;
    void ResumeSource(AudioSourceId id) override;
    void StopSource(AudioSourceId id) override;
    void SetSourceVolume(AudioSourceId id, float volume) override;
    bool SourceFinished(AudioSourceId id) override;

    // Opens the device now if it is not open yet; false when there is none (silent).
    bool Open();
    // The decoded clip, loaded on first use; nullptr when it cannot be decoded.
    Mix_Chunk* Chunk(const AudioClip& clip);
    // How many mixer channels are sounding (0 while closed).
    int ChannelsPlaying() const;

private:
    enum class DeviceState { Closed, Open, Unavailable };
    int ChannelOf(AudioSourceId id) const;
    DeviceState state_ = DeviceState::Closed;
    std::map<std::string, Mix_Chunk*> chunks_;  // by file path; nullptr: failed to decode
    std::map<AudioSourceId, int> channels_;     // mixer channel of each source
};

}  // namespace qm
