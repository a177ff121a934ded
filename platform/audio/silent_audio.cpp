/*
 * Stands in for the speakers by keeping one-shots in a list and a small record per source, which
 * moves between Playing, Paused and Stopped as the calls come in. No time passes here: a clip ends
 * only when FinishSource or StopSource is called. Calls that change a source end with Record(id),
 * after the entry is updated.
 */
#include "platform/audio/silent_audio.h"

namespace qm {

void SilentAudioDevice::PlayOneShot(const AudioClip& clip, float volume) {
    oneShots_.push_back({clip.name, volume});
}

void SilentAudioDevice::PlaySource(AudioSourceId id, const AudioClip& clip, float volume,
                                   bool loop) {
    Source& s = sources_[id];
    s.clip = clip.name;
    s.volume = volume;
    s.loop = loop;
    s.state = SourceState::Playing;
    ++s.starts;
    Record(id);
}

void SilentAudioDevice::PauseSource(AudioSourceId id) {
    if (Source& s = sources_[id]; s.state == SourceState::Playing) s.state = SourceState::Paused;
    Record(id);
}

void SilentAudioDevice::ResumeSource(AudioSourceId id) {
    if (Source& s = sources_[id]; s.state == SourceState::Paused) s.state = SourceState::Playing;
    Record(id);
}

void SilentAudioDevice::StopSource(AudioSourceId id) {
    sources_[id].state = SourceState::Stopped;
    Record(id);
}

void SilentAudioDevice::SetSourceVolume(AudioSourceId id, float volume) {
    sources_[id].volume = volume;
    Record(id);
}

bool SilentAudioDevice::SourceFinished(AudioSourceId id) {
    const auto it = sources_.find(id);
    // An id that was never used counts as finished.
    return it == sources_.end() || it->second.state == SourceState::Stopped;
}

const SilentAudioDevice::Source* SilentAudioDevice::FindSource(AudioSourceId id) const {
    const auto it = sources_.find(id);
    return it == sources_.end() ? nullptr : &it->second;
}

void SilentAudioDevice::FinishSource(AudioSourceId id) {
    // A looping source has no end to reach, so it plays on until StopSource.
    if (auto it = sources_.find(id); it != sources_.end() && !it->second.loop) StopSource(id);
}

}  // namespace qm
