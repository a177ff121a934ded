/*
 * Keeps the audio device with the current engine and forwards one-shots to it. The slot starts
 * with a silent device and Install puts one back for null, so Device() has something to
 * dereference.
 */
#include "platform/audio/audio.h"

#include <algorithm>

#include "platform/audio/silent_audio.h"
#include "platform/base/engine.h"

namespace qm::Audio {
namespace {
struct Installation {
    std::unique_ptr<AudioDevice> device = std::make_unique<SilentAudioDevice>();
};
std::unique_ptr<AudioDevice>& Installed() { return Engine::Current().Get<Installation>().device; }
}  // namespace

AudioDevice& Device() { return *Installed(); }

void Install(std::unique_ptr<AudioDevice> device) {
    Installed() = device ? std::move(device) : std::make_unique<SilentAudioDevice>();
}

SilentAudioDevice& InstallSilent() {
    auto device = std::make_unique<SilentAudioDevice>();
    // The reference is taken before the move, which empties `device` but leaves the object where
    // it is.
    SilentAudioDevice& silent = *device;
    Install(std::move(device));
    return silent;
}

void Shutdown() { Install(nullptr); }

void PlayOneShot(const AudioClip& clip, float volume) {
    Device().PlayOneShot(clip, std::clamp(volume, 0.0f, 1.0f));
}

void PlayOneShot(const AudioClipRef& clip, float volume) {
    if (clip) PlayOneShot(*clip, volume);
}
}  // namespace qm::Audio
