/*
 * Owns the live progress record and keeps it in step with the disk and the game service. The
 * manager is created on first use from the save on disk. A successful sign-in reports the
 * achievements marked so far and merges the cloud copy into the live record, while SaveProgress
 * writes the record out again. Service calls answer through callbacks, which reach the manager
 * through Instance and so work on its state at the time of the answer. The achievement methods
 * change the record and notify the service, but leave saving to SaveProgress.
 */
#include "data/game_manager.h"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "build_settings.h"
#include "platform/base/engine.h"
#include "platform/base/log.h"
#include "platform/base/prefs.h"
#include "platform/services/game_services.h"

namespace qm {

namespace {
struct ProgressOwner {
    std::unique_ptr<GameManager> owner;
};
std::unique_ptr<GameManager>& Owner() { return Engine::Current().Get<ProgressOwner>().owner; }

// The n-th of the build's comma-separated achievement identifiers.
std::string AchievementId(std::size_t n) {
    // `n` counts from zero. With "a,b,c" and n = 1 the loop moves `at` past the first comma to 2,
    // giving "b"; n = 3 runs out of commas and gives an empty string. For the last identifier the
    // second find returns npos, and substr clips the oversized count.
    const std::string all = BuildSettings::kAchievementIds;
    std::size_t at = 0;
    for (std::size_t i = 0; i < n && at != std::string::npos; ++i) {
        at = all.find(',', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return {};
    return all.substr(at, all.find(',', at) - at);
}

// A negative star count marks a level not yet won, so a win with zero stars still counts as a
// result.
bool HasResult(const LevelProgress& level) {
    return level.LevelPlayedCount > 0 || level.LevelStarsCount >= 0;
}

// Better first: won over not won, more stars, shorter best time.
auto Rank(const LevelProgress& level) {
    // Tuples compare from left to right and the larger one is better, so the time is negated: at
    // equal stars a time of 40 beats 55, because -40 is greater than -55. Without a win the time
    // is replaced by 0 and has no influence.
    const bool won = level.LevelStarsCount >= 0;
    return std::make_tuple(won, level.LevelStarsCount, won ? -level.LevelBestTime : 0);
}
}  // namespace

// Each index is a position in the build's identifier list, so the order of that list and of these
// lines must agree.
const std::string GameManager::FirstLevelCompleted = AchievementId(0);
const std::string GameManager::StoreModeCompleted = AchievementId(1);
const std::string GameManager::HardModeCompleted = AchievementId(2);
const std::string GameManager::StoreModeCompletedAll = AchievementId(3);
const std::string GameManager::HardModeCompletedAll = AchievementId(4);
const std::string GameManager::AllCompleted = AchievementId(5);

GameManager::GameManager() : GameProgress(qm::GameProgress::LoadGameFromDisk()) {}

GameManager& GameManager::Instance() {
    std::unique_ptr<GameManager>& owner = Owner();
    if (!owner) owner.reset(new GameManager());
    return *owner;
}

void GameManager::Authenticate() {
    // Written before the check below, so a call that is then ignored still records the choice.
    // SignOut deletes the key.
    Prefs::SetInt("AutoLogin", 1);
    GameServicesClient& client = GameServices::Client();
    if (client.IsSignedIn() || _authenticating) {
        Log::Warning("Ignoring repeated call to SignIn().");
        return;
    }
    client.Configure(GameServicesConfig{});
    client.Activate();
    // Covers the time between the request and its answer, when the client may not yet report a
    // signed-in player. It is set before SignIn so that a callback running at once would clear it
    // last.
    _authenticating = true;
    client.SignIn([](bool success, const std::string& error) {
        GameManager& self = Instance();
        self._authenticating = false;
        if (success) {
            Log::Info("Authenticated !");
            Prefs::SetInt("AutoLogin", 1);
            self.SetGooglePlayUsername();
            // Achievements marked while signed out reach the service now (a repeat report of
            // one already unlocked changes nothing there).
            const qm::GameProgress& p = self.GameProgress;
            const std::pair<bool, const std::string*> marked[] = {
                {p.achFirstLevelCompleted, &FirstLevelCompleted},
                {p.achStoreModeCompleted, &StoreModeCompleted},
                {p.achHardModeCompleted, &HardModeCompleted},
                {p.achStoreModeCompletedAll, &StoreModeCompletedAll},
                {p.achHardModeCompletedAll, &HardModeCompletedAll},
                {p.achAllCompleted, &AllCompleted},
            };
            for (const auto& [flag, id] : marked)
                if (flag) self.UnlockAchievements(*id);
            self.LoadGameFromCloud();
        } else {
            Log::Warning("Failed Authentication: " + error);
            self.LastSignInError = error;
            ++self.SignInFailures;
        }
    });
}

bool GameManager::Authenticated() const { return GameServices::Client().IsSignedIn(); }

void GameManager::SaveProgress() {
    // The disk comes first because it needs no sign-in; the cloud save returns early without one.
    GameProgress.SaveGameToDisk();
    SaveGameToCloud();
}

void GameManager::SaveGameToCloud() {
    GameServicesClient& client = GameServices::Client();
    if (!client.IsSignedIn()) return;
    Log::Info("Saving progress to the cloud...");
    client.OpenSavedGame(SaveFileName, [](ServiceStatus status, const SavedGame& game) {
        if (status != ServiceStatus::Success) {
            Log::Warning("Error opening game for save: " + std::string(StatusName(status)));
            return;
        }
        // The record as it is now, not as it was when the save was asked for. Played time is
        // the star total taken as minutes, so the service's longest-played-time rule keeps
        // the version with the most stars.
        const qm::GameProgress& live = Instance().GameProgress;
        // One star counts as 60 seconds, so 45 stars are sent as 2,700 seconds.
        const SavedGameUpdate update{
            .playedTime = TimeSpan::FromSeconds(60.0 * live.TotalStars()),
            .description = "Saved game at " + Culture::FormatGeneral(Clock::Now()),
        };
        GameServices::Client().CommitSavedGame(
            game, live.ToBytes(), update, [](ServiceStatus result, const SavedGame& written) {
                if (result == ServiceStatus::Success)
                    Log::Info("Game " + written.description + " written");
                else
                    Log::Warning("Error saving game: " + std::string(StatusName(result)));
            });
    });
}

void GameManager::LoadGameFromCloud() {
    Log::Info("Loading game progress from the cloud.");
    GameServices::Client().OpenSavedGame(
        SaveFileName, [](ServiceStatus status, const SavedGame& game) {
            if (status != ServiceStatus::Success) {
                Log::Warning("Error opening game for load: " + std::string(StatusName(status)));
                return;
            }
            GameServices::Client().ReadSavedGame(
                game, [](ServiceStatus result, const std::vector<uint8_t>& data) {
                    if (result != ServiceStatus::Success) {
                        Log::Warning("Error reading game: " + std::string(StatusName(result)));
                        return;
                    }
                    Log::Info("SaveGameLoaded, success=" + std::string(StatusName(result)));
                    const std::string text(data.begin(), data.end());
                    // A blank record is taken as nothing saved and leaves the local progress
                    // alone, as does text that TryGameFromString cannot turn into a record.
                    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
                    const auto cloud = qm::GameProgress::TryGameFromString(text);
                    if (!cloud) return;
                    // Instance is asked only now, so results earned while the read was under way
                    // take part in the merge. The merge changes the record in memory; SaveProgress
                    // is what writes it out.
                    MergeLevelResults(Instance().GameProgress, *cloud);
                });
        });
}

// Folds the cloud levels into the live record one by one, paired by level id and hard mode, so the
// better result of either side survives. Only level entries are merged; the achievement flags in
// `live` stay as they are.
void GameManager::MergeLevelResults(qm::GameProgress& live, const qm::GameProgress& cloud) {
    for (const LevelProgress& theirs : *cloud.progress) {
        if (!HasResult(theirs)) continue;  // nothing the local copy could lack
        LevelProgress* mine = live.GetLevelProgress(theirs.LevelId, theirs.HardMode);
        if (!mine) continue;  // a level this game does not have
        if (!HasResult(*mine)) {
            *mine = theirs;
            continue;
        }
        const LevelProgress local = *mine;
        if (Rank(theirs) > Rank(local)) {
            // These fields belong to one result and move together, so the stars of one copy are
            // not paired with the best time of the other.
            mine->LevelStarsCount = theirs.LevelStarsCount;
            mine->LevelBestTime = theirs.LevelBestTime;
            mine->GameWin = theirs.GameWin;
            mine->GameTimeLeft = theirs.GameTimeLeft;
            mine->GameStarsCount = theirs.GameStarsCount;
        }
        // The counters take the larger value and not the sum, because both copies may include the
        // same plays: 10 here and 12 in the cloud give 12, and merging again changes nothing.
        mine->LevelPlayedCount = std::max(local.LevelPlayedCount, theirs.LevelPlayedCount);
        mine->LevelWinCount = std::max(local.LevelWinCount, theirs.LevelWinCount);
        mine->LevelLoseCount = std::max(local.LevelLoseCount, theirs.LevelLoseCount);
    }
}

// The save is deleted first so that LoadGameFromDisk returns what it gives when there is none.
// SaveProgress then writes that state to the disk and, when signed in, sends it to the cloud.
void GameManager::ResetGameSaveClick() {
    GameProgress.DeleteGameFromDisk();
    GameProgress = qm::GameProgress::LoadGameFromDisk();
    SaveProgress();
}

void GameManager::SignOut() {
    Prefs::DeleteKey("AutoLogin");
    GameServices::Client().SignOut();
}

void GameManager::SignOutClick() {
    Log::Info("Sing out");
    SignOut();
    // Has to follow SignOut: the user fields are cleared only when the client no longer reports a
    // signed-in player.
    SetGooglePlayUsername();
}

void GameManager::SetGooglePlayUsername() {
    GameServicesClient& client = GameServices::Client();
    if (client.IsSignedIn()) {
        UserId = client.PlayerId();
        UserName = client.PlayerName();
        // The picture can be missing even while signed in, so users of Avatar must allow for null.
        Avatar = client.Picture();
        Log::Info(std::string("Avatar: ") + (Avatar ? "a picture" : "none yet"));
    } else {
        UserId.clear();
        UserName.clear();
        Avatar = nullptr;
    }
}

// The flag is set whether or not a player is signed in, so an achievement earned offline is
// remembered and Authenticate reports it after a later sign-in. The other achievement methods
// follow the same pattern.
void GameManager::AchFirstLevelCompleted() {
    GameProgress.achFirstLevelCompleted = true;
    UnlockAchievements(FirstLevelCompleted);
}
void GameManager::AchStoreModeCompleted() {
    GameProgress.achStoreModeCompleted = true;
    UnlockAchievements(StoreModeCompleted);
}
void GameManager::AchHardModeCompleted() {
    GameProgress.achHardModeCompleted = true;
    UnlockAchievements(HardModeCompleted);
}
void GameManager::AchStoreModeCompletedAll() {
    GameProgress.achStoreModeCompletedAll = true;
    UnlockAchievements(StoreModeCompletedAll);
}
void GameManager::AchHardModeCompletedAll() {
    GameProgress.achHardModeCompletedAll = true;
    UnlockAchievements(HardModeCompletedAll);
}
void GameManager::AchAllCompleted() {
    GameProgress.achAllCompleted = true;
    UnlockAchievements(AllCompleted);
}

void GameManager::UnlockAchievements(const std::string& id) {
    // The value is a percentage, so 100.0 unlocks the achievement outright. The result can be
    // ignored because the flag stays set and the next successful sign-in reports it again.
    GameServices::Client().ReportProgress(id, 100.0, [](bool) {});
}

}  // namespace qm
