/*
 * Starts a clock from a stored preference and adds frame time to it while the game is neither over
 * nor paused. Despite its name, timeLeft grows.
 */
#include "game/timer.h"

#include "game/game.h"
#include "platform/base/prefs.h"
#include "platform/scene/time.h"

namespace qm {

void Timer::Describe(ComponentType<Timer>& type) {
    type.Field("timeLeft", &Timer::timeLeft);
    type.Field("startLevelTime", &Timer::startLevelTime);
}

void Timer::Start() {
    startLevelTime = Prefs::GetFloat("StartLevelTime");
    timeLeft = startLevelTime;
    Node* main = Node::Find("CanvasMain");
    // Without a Game here the clock stays at its start value.
    game = main ? main->Get<Game>() : nullptr;
}

void Timer::Update() {
    if (game && !game->gameOver && !game->gamePaused) timeLeft += Time::Delta();
}

}  // namespace qm
