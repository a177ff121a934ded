#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "platform/base/files.h"
#include "platform/base/log.h"

namespace qm {
namespace {

// The mixer's functions, looked up when the first sound plays: linking the mixer would load
// it and every decoder library it depends on (MIDI synthesis among them) at start-up.
struct Mixer {
    decltype(&Mix_Init) Init = nullptr;
    decltype(&Mix_Quit) Quit = nullptr;
    decltype(&Mix_OpenAudio) OpenAudio = nullptr;
    decltype(&Mix_CloseAudio) CloseAudio = nullptr;
    decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&Mix_ReserveChannels) ReserveChannels = nullptr;
    decltype(&Mix_GroupChannels) GroupChannels = nullptr;
    decltype(&Mix_GroupAvailable) GroupAvailable = nullptr;
    decltype(&Mix_LoadWAV_RW) LoadWAV_RW = nullptr;
    decltype(&Mix_FreeChunk) FreeChunk = nullptr;
    decltype(&Mix_PlayChannel) PlayChannel = nullptr;
    decltype(&Mix_HaltChannel) HaltChannel = nullptr;
    decltype(&Mix_Pause) Pause = nullptr;
    decltype(&Mix_Resume) Resume = nullptr;
    decltype(&Mix_Volume) Volume = nullptr;
    decltype(&Mix_Playing) Playing = nullptr;
};

#ifdef __EMSCRIPTEN__
// The browser build links the mixer (a page loads no libraries of its own).
const Mixer* LoadMixer() {
    static const Mixer mixer{&Mix_Init,
                             &Mix_Quit,
                             &Mix_OpenAudio,
                             &Mix_CloseAudio,
                             &Mix_AllocateChannels,
                             &Mix_ReserveChannels,
                             &Mix_GroupChannels,
                             &Mix_GroupAvailable,
                             &Mix_LoadWAV_RW,
                             &Mix_FreeChunk,
                             &Mix_PlayChannel,
                             &Mix_HaltChannel,
                             &Mix_Pause,
                             &Mix_Resume,
                             &Mix_Volume,
                             &Mix_Playing};
    return &mixer;
}
#else
#if defined(_WIN32)
constexpr const char* kMixerLibrary = "SDL2_mixer.dll";
#elif defined(__APPLE__)
constexpr const char* kMixerLibrary = "libSDL2_mixer-2.0.0.dylib";
#else
constexpr const char* kMixerLibrary = "libSDL2_mixer-2.0.so.0";
#endif

template <typename F>
bool Find(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(SDL_LoadFunction(library, name));
    return function != nullptr;
}

// The library stays loaded once found (unloading the decoders' libraries at exit is not safe);
// nullptr, with SDL's error set, when it cannot be loaded.
const Mixer* LoadMixer() {
    static Mixer mixer;
    static bool loaded = false;
    if (loaded) return &mixer;
    void* library = SDL_LoadObject(kMixerLibrary);
    if (!library) return nullptr;
    Mixer m;
    bool all = Find(library, "Mix_Init", m.Init) && Find(library, "Mix_Quit", m.Quit) &&
               Find(library, "Mix_OpenAudio", m.OpenAudio) &&
               Find(library, "Mix_CloseAudio", m.CloseAudio) &&
               Find(library, "Mix_AllocateChannels", m.AllocateChannels) &&
               Find(library, "Mix_ReserveChannels", m.ReserveChannels) &&
               Find(library, "Mix_GroupChannels", m.GroupChannels) &&
               Find(library, "Mix_GroupAvailable", m.GroupAvailable) &&
               Find(library, "Mix_LoadWAV_RW", m.LoadWAV_RW) &&
               Find(library, "Mix_FreeChunk", m.FreeChunk) &&
               Find(library, "Mix_PlayChannel", m.PlayChannel) &&
               Find(library, "Mix_HaltChannel", m.HaltChannel) &&
               Find(library, "Mix_Pause", m.Pause) && Find(library, "Mix_Resume", m.Resume) &&
               Find(library, "Mix_Volume", m.Volume) && Find(library, "Mix_Playing", m.Playing);
    if (!all) {
        SDL_UnloadObject(library);
        SDL_SetError("%s lacks a function this game uses", kMixerLibrary);
        return nullptr;
    }
    mixer = m;
    loaded = true;
    return &mixer;
}
#endif

// The loaded mixer; a device uses it only while it is open.
const Mixer* g_mix = nullptr;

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
    g_mix->HaltChannel(-1);
    for (auto& [file, chunk] : chunks_)
        if (chunk) g_mix->FreeChunk(chunk);
    g_mix->CloseAudio();
    g_mix->Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioDevice::Open() {
    if (state_ != DeviceState::Closed) return state_ == DeviceState::Open;
    state_ = DeviceState::Unavailable;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("No audio device, playing silently: ") + SDL_GetError());
        return false;
    }
    const Mixer* mix = LoadMixer();
    if (!mix) {
        Log::Warning(std::string("No audio device, playing silently: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    mix->Init(MIX_INIT_OGG | MIX_INIT_FLAC);
    if (mix->OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        Log::Warning(std::string("No audio device, playing silently: ") + Mix_GetError());
        mix->Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    mix->AllocateChannels(kChannels);
    mix->ReserveChannels(kSourceChannels);
    mix->GroupChannels(kSourceChannels, kChannels - 1, kOneShotGroup);
    g_mix = mix;
    state_ = DeviceState::Open;
    return true;
}

Mix_Chunk* SdlAudioDevice::Chunk(const AudioClip& clip) {
    if (!Open()) return nullptr;
    const std::string key = clip.file.string();
    if (const auto it = chunks_.find(key); it != chunks_.end()) return it->second;
    // Read through the engine's files and decoded whole from memory: the bytes go once the
    // chunk holds the samples.
    Mix_Chunk* chunk = nullptr;
    if (const auto bytes = Files::Current().Read(clip.file, 1u << 30); !bytes) {
        Log::Warning("Audio clip could not be read: " + clip.name + ": " + bytes.error());
    } else if (SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
               !rw || !(chunk = g_mix->LoadWAV_RW(rw, 1))) {
        Log::Warning("Audio clip could not be decoded: " + clip.name + ": " + Mix_GetError());
    }
    chunks_[key] = chunk;  // a failure is remembered so it is reported once
    return chunk;
}

int SdlAudioDevice::ChannelsPlaying() const {
    return state_ == DeviceState::Open ? g_mix->Playing(-1) : 0;
}

int SdlAudioDevice::ChannelOf(AudioSourceId id) const {
    const auto it = channels_.find(id);
    return it == channels_.end() ? -1 : it->second;
}

void SdlAudioDevice::PlayOneShot(const AudioClip& clip, float volume) {
    Mix_Chunk* chunk = Chunk(clip);
    if (!chunk) return;
    // The volume is set before the sound starts so it never begins at a louder one.
    const int channel = g_mix->GroupAvailable(kOneShotGroup);
    if (channel < 0) return;  // all busy: this one is dropped
    g_mix->Volume(channel, MixVolume(volume));
    g_mix->PlayChannel(channel, chunk, 0);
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
    g_mix->HaltChannel(channel);
    g_mix->Volume(channel, MixVolume(volume));
    g_mix->PlayChannel(channel, chunk, loop ? -1 : 0);
}

void SdlAudioDevice::PauseSource(AudioSourceId id) {
    if (const int c = ChannelOf(id); c >= 0) g_mix->Pause(c);
}

void SdlAudioDevice::ResumeSource(AudioSourceId id) {
    if (const int c = ChannelOf(id); c >= 0) g_mix->Resume(c);
}

void SdlAudioDevice::StopSource(AudioSourceId id) {
    if (const int c = ChannelOf(id); c >= 0) {
        g_mix->HaltChannel(c);
        channels_.erase(id);
    }
}

void SdlAudioDevice::SetSourceVolume(AudioSourceId id, float volume) {
    if (const int c = ChannelOf(id); c >= 0) g_mix->Volume(c, MixVolume(volume));
}

bool SdlAudioDevice::SourceFinished(AudioSourceId id) {
    // Without a device nothing is heard, but a source still counts as playing until it is
    // stopped, so the game behaves the same with and without speakers.
    if (state_ != DeviceState::Open) return false;
    const int c = ChannelOf(id);
    return c >= 0 && !g_mix->Playing(c);
}

}  // namespace qm
