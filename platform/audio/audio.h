#pragma once
// The game's audio device and one-shot sounds. The device is silent (and records what it is
// asked to play) until the app installs the real one:
//     Audio::Install(std::make_unique<SdlAudioDevice>());   // at start-up (platform/sdl)
//     Audio::Shutdown();                                     // at quit, before SDL_Quit
#include <memory>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_source.h"

namespace qm {
class SilentAudioDevice;

namespace Audio {
AudioDevice& Device();
// Install the device before any AudioSource plays; sources started on the old device stop.
void Install(std::unique_ptr<AudioDevice> device);
// Installs a fresh silent device and returns it, for tests to read what was played.
SilentAudioDevice& InstallSilent();
// Closes the real device (back to a silent one). The app calls it before SDL_Quit.
void Shutdown();

// Plays `clip` once, not tied to any source. A null clip plays nothing.
void PlayOneShot(const AudioClip& clip, float volume = 1.0f);
void PlayOneShot(const AudioClipRef& clip, float volume = 1.0f);
}  // namespace Audio
}  // namespace qm
