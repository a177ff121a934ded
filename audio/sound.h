#pragma once
// The sound effects and the two switches. Every scene that plays effects has one Sound; it
// loads the six clips on its first frame, keeps copies of the switches ("SoundDisabled",
// "MusicDisabled": 1 = off) and starts the music object kept across scenes.
#include "platform/audio/audio_clip.h"
#include "platform/scene/registry.h"
#include "platform/scene/singleton.h"

namespace qm {

class Music;

class Sound final : public Component {
public:
    static inline Singleton<Sound> Instance;
    static void Describe(ComponentType<Sound>& type);

    void Awake() override;
    void Start() override;

    // Plays `clip` once while the effects are on.
    void PlaySound(const AudioClipRef& clip);
    // The pause panel's switches.
    void ClickMusic();
    void ClickSfx();

    AudioClipRef ClickSound;
    AudioClipRef SuccessSound;
    AudioClipRef WrongSound;
    AudioClipRef GameWinSound;
    AudioClipRef GameOverSound;
    AudioClipRef HintSound;
    int PpMusicDisabled = 0;
    int PpSoundDisabled = 0;

private:
    static Music* music();
};

}  // namespace qm
