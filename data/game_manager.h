#pragma once
// The owner of the live progress record: one plain object for the whole run, created on first
// use from the local store and kept in the engine context (a reset ends it). Every part of the
// game reads and changes progress in place through GameManager::Instance().GameProgress and
// saves it with SaveProgress.
#include <string_view>

#include "data/game_progress.h"

namespace qm {

class GameManager {
public:
    // Name of the cloud saved game.
    static constexpr std::string_view SaveFileName = "autosave";

    // The owner; the first call creates it with the stored record (or a new one). Nothing is
    // contacted and nothing is shown at creation.
    static GameManager& Instance();

    // The local copy now (written to disk at once), then the cloud copy while signed in.
    void SaveProgress();
    // While signed in: opens the cloud saved game and commits the byte form of the live
    // record as it is when the game has opened. Signed out: nothing.
    void SaveGameToCloud();

    // Sign-in with the game service. Authenticate stores "AutoLogin" = 1 and starts an attempt
    // unless one runs or the player is signed in; the attempt ends on a later frame, signed in
    // or not (a failure is logged and leaves "AutoLogin" at 1 for the next start).
    void Authenticate();
    bool Authenticated() const;
    bool Authenticating() const { return _authenticating; }

    qm::GameProgress GameProgress;

    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

private:
    GameManager();
    bool _authenticating = false;
};

}  // namespace qm
