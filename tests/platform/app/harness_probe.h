#pragma once
// The component of the harness tests' scene (assets/Tests/Scenes/Harness.json).
#include <string>

#include "platform/audio/audio.h"
#include "platform/base/prefs.h"
#include "platform/input/input.h"
#include "platform/scene/registry.h"
#include "platform/ui/text.h"

namespace qm {

// Counts button clicks and back-key presses into its label, the preferences and a sound.
class HarnessProbe final : public Component {
public:
    static void Describe(ComponentType<HarnessProbe>& type) {
        type.Field("label", &HarnessProbe::label);
        type.Operation("Bump", &HarnessProbe::Bump);
    }
    void Update() override {
        if (!Input::BackPressed()) return;
        Prefs::SetInt("BackPresses", Prefs::GetInt("BackPresses") + 1);
        if (label) label->text = "Back";
    }
    void Bump() {
        ++bumps;
        if (label) label->text = "Bumped " + std::to_string(bumps);
        Audio::PlayOneShot(AudioClip{"Sounds/click", {}, 0});
    }
    WeakRef<Text> label;
    int bumps = 0;
};

}  // namespace qm
