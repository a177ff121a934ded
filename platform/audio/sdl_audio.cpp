#include "platform/audio/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"

namespace qm {
namespace {
// Channels 0..kSourceChannels-1 belong to sources; one-shots take any of the rest, which form
// mixer group kOneShotGroup.
constexpr int kSourceChannels = 8;
constexpr int kChannels = 40;
constexpr int kOneShotGroup = 1;

int MixVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}
}  // namespace

SdlAudioDevice::SdlAudioDevice() = default;

SdlAudioDevice::~SdlAudioDevice() {
    if (state_ != DeviceState::Open) return;
    Mix_HaltChannel(-1);
    for (auto& [file, chunk] : chunks_)
        if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioDevice::Open() {
    if (state_ != DeviceState::Closed) return state_ == DeviceState::Open;
    state_ = DeviceState::Unavailable;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("No audio device, playing silently: ") + SDL_GetError());
        return false;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_FLAC);
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        Log::Warning(std::string("No audio device, playing silently: ") + Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(kChannels);
    Mix_ReserveChannels(kSourceChannels);
    Mix_GroupChannels(kSourceChannels, kChannels - 1, kOneShotGroup);
    state_ = DeviceState::Open;
    return true;
}

Mix_Chunk* SdlAudioDevice::Chunk(const AudioClip& clip) {
    if (!Open()) return nullptr;
    const std::string key = clip.file.string();
    if (const auto it = chunks_.find(key); it != chunks_.end()) return it->second;
    Mix_Chunk* chunk = Mix_LoadWAV(key.c_str());
    if (!chunk)
        Log::Warning("Audio clip could not be decoded: " + clip.name + ": " + Mix_GetError());
    chunks_[key] = chunk;  // a failure is remembered so it is reported once
    return chunk;
}

int SdlAudioDevice::ChannelOf(AudioSourceId id) const {
    const auto it = channels_.find(id);
    return it == channels_.end() ? -1 : it->second;
}

void SdlAudioDevice::PlayOneShot(const AudioClip& clip, float volume) {
    Mix_Chunk* chunk = Chunk(clip);
    if (!chunk) return;
    // The volume is set before the sound starts so it never begins at a louder one.
    const int channel = Mix_GroupAvailable(kOneShotGroup);
    if (channel < 0) return;  // all busy: this one is dropped
    Mix_Volume(channel, MixVolume(volume));
    Mix_PlayChannel(channel, chunk, 0);
}

void SdlAudioDevice::PlaySource(AudioSourceId id, const AudioClip& clip, float volume, bool loop) {
    Mix_Chunk* chunk = Chunk(clip);
    if (!chunk) return;
    int channel = ChannelOf(id);
    if (channel < 0) {
        // A reserved channel no other source holds.
        for (int c = 0; c < kSourceChannels && channel < 0; ++c)
            if (std::none_of(channels_.begin(), channels_.end(),
                             [c](const auto& entry) { return entry.second == c; }))
                channel = c;
        if (channel < 0) {
            Log::Warning("Too many audio sources playing; " + clip.name + " stays silent");
            return;
        }
        channels_[id] = channel;
    }
    Mix_HaltChannel(channel);
    Mix_Volume(channel, MixVolume(volume));
    Mix_PlayChannel(channel, chunk, loop ? -1 : 0);
}

void SdlAudioDevice::PauseSource(AudioSourceId id) {
    if (const int c = ChannelOf(id); c >= 0) Mix_Pause(c);
}

void SdlAudioDevice::ResumeSource(AudioSourceId id) {
    if (const int c = ChannelOf(id); c >= 0) Mix_Resume(c);
}

void SdlAudioDevice::StopSource(AudioSourceId id) {
    if (const int c = ChannelOf(id); c >= 0) {
        Mix_HaltChannel(c);
        channels_.erase(id);
    }
}

void SdlAudioDevice::SetSourceVolume(AudioSourceId id, float volume) {
    if (const int c = ChannelOf(id); c >= 0) Mix_Volume(c, MixVolume(volume));
}

bool SdlAudioDevice::SourceFinished(AudioSourceId id) {
    // Without a device nothing is heard, but a source still counts as playing until it is
    // stopped, so the game behaves the same with and without speakers.
    if (state_ != DeviceState::Open) return false;
    const int c = ChannelOf(id);
    return c >= 0 && !Mix_Playing(c);
}

}  // namespace qm
