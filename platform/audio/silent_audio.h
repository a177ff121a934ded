#pragma once
// The audio device of tests and headless runs: plays nothing and records everything.
#include <map>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"

namespace qm {

class SilentAudioDevice final : public AudioDevice {
public:
    struct OneShot {
        std::string clip;  // the clip's resource path
        float volume;
        friend bool operator==(const OneShot&, const OneShot&) = default;
    };
    enum class SourceState { Stopped, Playing, Paused };
    struct Source {
        std::string clip;
        float volume = 1.0f;
        bool loop = false;
        SourceState state = SourceState::Stopped;
        int starts = 0;  // how many times the clip was started from its beginning
        friend bool operator==(const Source&, const Source&) = default;
    };

    void PlayOneShot(const AudioClip& clip, float volume) override;
    void PlaySource(AudioSourceId id, const AudioClip& clip, float volume, bool loop) override;
    void PauseSource(AudioSourceId id) override;
    void ResumeSource(AudioSourceId id) override;
    void StopSource(AudioSourceId id) override;
    void SetSourceVolume(AudioSourceId id, float volume) override;
    bool SourceFinished(AudioSourceId id) override;

    const std::vector<OneShot>& OneShots() const { return oneShots_; }
    void ClearOneShots() { oneShots_.clear(); }
    // Every source the device has been asked about, by id; a stopped one stays listed.
    const std::map<AudioSourceId, Source>& Sources() const { return sources_; }
    const Source* FindSource(AudioSourceId id) const;
    // Every change of a source, in order: its state after each call.
    const std::vector<std::pair<AudioSourceId, Source>>& SourceHistory() const { return history_; }
    // Lets a source that does not loop reach the end of its clip.
    void FinishSource(AudioSourceId id);

private:
    void Record(AudioSourceId id) { history_.emplace_back(id, sources_[id]); }
    std::vector<OneShot> oneShots_;
    std::map<AudioSourceId, Source> sources_;
    std::vector<std::pair<AudioSourceId, Source>> history_;
};

}  // namespace qm
