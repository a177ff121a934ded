#include "audio/music.h"

#include "platform/audio/audio_clip.h"
#include "platform/scene/node.h"

namespace qm {

void Music::Describe(ComponentType<Music>& type) {
    type.Order(Order::Early);
    type.Field("clip", &Music::clip);
    type.Field("loop", &Music::loop);
    type.Operation("StopMusic", &Music::StopMusic);
}

void Music::Awake() {
    // The first music object keeps playing; a later one (the next scene's copy) goes.
    if (!ClaimInstance(Instance, *this)) return;
    audioSource.SetClip(clip.empty() ? nullptr : AudioClip::Load(clip));
    audioSource.SetLoop(loop);
}

void Music::PlayMusic() {
    if (audioSource.IsPlaying()) return;
    audioSource.SetVolume(kVolume);
    audioSource.Play();
}

void Music::Mute() { audioSource.SetVolume(0); }
void Music::Unmute() { audioSource.SetVolume(kVolume); }
void Music::StopMusic() { audioSource.Stop(); }

}  // namespace qm
