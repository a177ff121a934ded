#pragma once
// The level clock on the object "Time": counts up from the level's start value (the float
// preference "StartLevelTime", seconds) while the attempt is neither over nor paused. Nothing
// shows it and nothing ends at any value of it; the level end records it.
#include "platform/scene/registry.h"

namespace qm {

class Game;

class Timer final : public Component {
public:
    static void Describe(ComponentType<Timer>& type);
    void Start() override;
    void Update() override;

    WeakRef<Game> game;
    float timeLeft = 0;        // seconds
    float startLevelTime = 0;  // seconds
};

}  // namespace qm
