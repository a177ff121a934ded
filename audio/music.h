#pragma once
// The background music: one looping track on its own source, meant to live for the whole run
// (the scene keeps its object across scene changes); a later duplicate removes itself, so the
// track plays on without a break while scenes change. Volume 0.3 when audible, 0 when muted.
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/scene/registry.h"
#include "platform/scene/singleton.h"

namespace qm {

class Music final : public Component {
public:
    static constexpr float kVolume = 0.3f;
    static inline Singleton<Music> Instance;
    static void Describe(ComponentType<Music>& type);

    void Awake() override;

    void PlayMusic();  // starts the track unless it plays
    void Mute();       // volume 0; the track runs on
    void Unmute();     // volume 0.3
    void StopMusic();

    // The scene's settings of the source: the clip's resource path and looping.
    std::string clip;
    bool loop = true;

    const AudioSource& Source() const { return audioSource; }

    Music() = default;
    Music(const Music& other) : Component(other), clip(other.clip), loop(other.loop) {}

private:
    AudioSource audioSource;
};

}  // namespace qm
