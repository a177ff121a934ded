/*
 * Plays one-shot effects and flips the music and effects switches. Each switch is held twice: in
 * the preferences, which outlast the scene, and in a Pp field, which the code tests when it plays
 * or toggles. Start must run before the switches and clips are of use, since it fills both; after
 * that each click updates the two copies together and shows or hides the overlay on the pause
 * panel.
 */
#include "audio/sound.h"

#include "audio/music.h"
#include "platform/audio/audio.h"
#include "platform/base/prefs.h"
#include "platform/scene/node.h"

namespace qm {

namespace {
// The switches' overlays on the pause panel, below "Modals".
constexpr std::string_view kMusicOverlay =
    "CanvasPaused/CanvasBg/CanvasMid/MusicIcon/ImageDisabled";
constexpr std::string_view kSoundOverlay =
    "CanvasPaused/CanvasBg/CanvasMid/SoundIcon/ImageDisabled";

// Null when the scene has no "Modals" node; the callers then skip the overlay and still flip the
// switch.
Node* Overlay(std::string_view path) {
    Node* modals = Node::Find("Modals");
    return modals ? modals->FindChild(path) : nullptr;
}
}  // namespace

void Sound::Describe(ComponentType<Sound>& type) {
    type.Order(Order::Early);  // others play effects from their first frame on
    type.Field("PpMusicDisabled", &Sound::PpMusicDisabled);
    type.Field("PpSoundDisabled", &Sound::PpSoundDisabled);
    type.Operation("ClickMusic", &Sound::ClickMusic);
    type.Operation("ClickSfx", &Sound::ClickSfx);
}

void Sound::Awake() { ClaimInstance(Instance, *this); }

void Sound::Start() {
    ClickSound = AudioClip::Load("Sounds/click");
    SuccessSound = AudioClip::Load("Sounds/success");
    WrongSound = AudioClip::Load("Sounds/wrong");
    GameWinSound = AudioClip::Load("Sounds/gameWin");
    GameOverSound = AudioClip::Load("Sounds/gameOver");
    HintSound = AudioClip::Load("Sounds/hint");
    PpSoundDisabled = Prefs::GetInt("SoundDisabled");
    PpMusicDisabled = Prefs::GetInt("MusicDisabled");
    // Disabled music is started as well, only silent, so ClickMusic can bring it back by volume
    // alone. Mute must follow PlayMusic, which sets the volume to 0.3 when it starts the track.
    if (Music* m = music()) {
        m->PlayMusic();
        if (PpMusicDisabled == 1) m->Mute();
    }
}

Music* Sound::music() { return Music::Instance.Get(); }

void Sound::PlaySound(const AudioClipRef& clip) {
    if (PpSoundDisabled == 0) Audio::PlayOneShot(clip, 1.0f);
}

void Sound::ClickMusic() {
    Node* overlay = Overlay(kMusicOverlay);
    // The click obeys the effects switch, even though it is the music being switched.
    if (PpSoundDisabled == 0) Audio::PlayOneShot(ClickSound, 1.0f);
    int value = 0;
    Music* m = music();
    if (PpMusicDisabled == 1) {
        if (m) m->Unmute();
        value = 0;
    } else {
        if (m) m->Mute();
        value = 1;
    }
    Prefs::SetInt("MusicDisabled", value);
    PpMusicDisabled = value;
    if (overlay) overlay->SetActive(value == 1);
}

void Sound::ClickSfx() {
    Node* overlay = Overlay(kSoundOverlay);
    if (PpSoundDisabled != 1) {
        Prefs::SetInt("SoundDisabled", 1);
        PpSoundDisabled = 1;
        if (overlay) overlay->SetActive(true);
    } else {
        Prefs::SetInt("SoundDisabled", 0);
        PpSoundDisabled = 0;
        if (overlay) overlay->SetActive(false);
        // Only switching on is heard: the click comes after the field is 0, while switching off
        // stays silent.
        Audio::PlayOneShot(ClickSound, 1.0f);
    }
}

}  // namespace qm
