/*
 * Tracks what the caller asked for in state_ and passes changes on to the device installed at that
 * moment, under the source's own id. When a clip runs out by itself state_ stays Playing, so only
 * IsPlaying() notices the end; Pause and Stop still reach the device.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <atomic>

#include "platform/audio/audio.h"

namespace qm {
namespace {
AudioSourceId NextId() {
    // Atomic, so sources created on different threads still get different ids.
    static std::atomic<AudioSourceId> next{1};
    return next++;
}
}  // namespace

AudioSource::AudioSource() : id_(NextId()) {}

AudioSource::~AudioSource() {
    if (state_ != State::Stopped) Audio::Device().StopSource(id_);
}

void AudioSource::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (state_ != State::Stopped) Audio::Device().SetSourceVolume(id_, volume_);
}

void AudioSource::Play() {
    if (!clip_) return;
    // loop_ is handed over only here, so SetLoop during playback waits for the next Play.
    Audio::Device().PlaySource(id_, *clip_, volume_, loop_);
    state_ = State::Playing;
}

void AudioSource::Pause() {
    if (state_ != State::Playing) return;
    Audio::Device().PauseSource(id_);
    state_ = State::Paused;
}

void AudioSource::UnPause() {
    if (state_ != State::Paused) return;
    Audio::Device().ResumeSource(id_);
    state_ = State::Playing;
}

void AudioSource::Stop() {
    if (state_ == State::Stopped) return;
    Audio::Device().StopSource(id_);
    state_ = State::Stopped;
}

bool AudioSource::IsPlaying() const {
    if (state_ != State::Playing) return false;
    // The device is asked each time: a clip without looping ends on its own.
    return !Audio::Device().SourceFinished(id_);
}

}  // namespace qm
