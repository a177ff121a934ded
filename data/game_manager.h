#pragma once
// The owner of the live progress record: one plain object for the whole run, created on first
// use from the local store and kept in the engine context (a reset ends it). Every part of the
// game reads and changes progress in place through GameManager::Instance().GameProgress and
// saves it with SaveProgress.
#include <string>
#include <string_view>

#include "data/game_progress.h"
#include "platform/services/game_services.h"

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
    // The error text of the last failed sign-in and the number of failed ones in this run, so
    // that the main menu can show a failure that happened while it was open.
    std::string LastSignInError;
    int SignInFailures = 0;

    // The cloud copy: opens and reads "autosave", then takes the level results it brings
    // (MergeLevelResults); the achievement flags and life stay local. LoadProgress is the same.
    void LoadGameFromCloud();
    void LoadProgress() { LoadGameFromCloud(); }
    // Removes the local copy, starts a new record and saves it (locally, and to the cloud
    // while signed in). The hint stock is not touched.
    void ResetGameSaveClick();

    // "AutoLogin" is removed, then the service signed out; SignOutClick also logs "Sing out"
    // and clears the player's id, name and picture.
    void SignOut();
    void SignOutClick();
    // The signed-in player's id, name and picture, or none when signed out.
    void SetGooglePlayUsername();
    std::string UserId, UserName;
    const PlayerPicture* Avatar = nullptr;

    // The six achievements (build settings, 18 letters or digits each).
    static const std::string FirstLevelCompleted, StoreModeCompleted, HardModeCompleted,
        StoreModeCompletedAll, HardModeCompletedAll, AllCompleted;
    // Each marks its flag in the live record, then reports the achievement unlocked.
    void AchFirstLevelCompleted();
    void AchStoreModeCompleted();
    void AchHardModeCompleted();
    void AchStoreModeCompletedAll();
    void AchHardModeCompletedAll();
    void AchAllCompleted();
    // Reports progress 100 for `id`; the result is not waited for.
    void UnlockAchievements(const std::string& id);

    // The per-level merge of a cloud copy into the live record: a level result the cloud copy
    // lacks is kept; where both have one, the better wins (won over not won, then more stars,
    // then the shorter best time), and the counters take the larger of the two.
    static void MergeLevelResults(qm::GameProgress& live, const qm::GameProgress& cloud);

    qm::GameProgress GameProgress;

    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

private:
    GameManager();
    bool _authenticating = false;
};

}  // namespace qm
