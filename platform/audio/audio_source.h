#pragma once
// A sound a component keeps and controls: the music track, looping at a volume that can
// change while it plays. Destroying the source stops its sound.
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_device.h"

namespace qm {

class AudioSource {
public:
    AudioSource();
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // Takes effect at the next Play.
    void SetClip(AudioClipRef clip) { clip_ = std::move(clip); }
    const AudioClipRef& Clip() const { return clip_; }
    void SetLoop(bool loop) { loop_ = loop; }
    bool Loop() const { return loop_; }
    // Clamped to 0..1; applies at once to a playing or paused sound.
    void SetVolume(float volume);
    float Volume() const { return volume_; }

    void Play();     // from the clip's beginning; nothing without a clip
    void Pause();    // keeps the position
    void UnPause();  // goes on from the position
    void Stop();
    // Playing and not paused; a clip without looping stops being played at its end.
    bool IsPlaying() const;
    bool IsPaused() const { return state_ == State::Paused; }
    AudioSourceId Id() const { return id_; }

private:
    enum class State { Stopped, Playing, Paused };
    AudioSourceId id_;
    AudioClipRef clip_;
    float volume_ = 1.0f;
    bool loop_ = false;
    State state_ = State::Stopped;
};

}  // namespace qm
