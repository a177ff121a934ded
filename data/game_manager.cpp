#include "data/game_manager.h"

#include <memory>
#include <string>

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
}  // namespace

GameManager::GameManager() : GameProgress(qm::GameProgress::LoadGameFromDisk()) {}

GameManager& GameManager::Instance() {
    std::unique_ptr<GameManager>& owner = Owner();
    if (!owner) owner.reset(new GameManager());
    return *owner;
}

void GameManager::Authenticate() {
    Prefs::SetInt("AutoLogin", 1);
    GameServicesClient& client = GameServices::Client();
    if (client.IsSignedIn() || _authenticating) {
        Log::Warning("Ignoring repeated call to SignIn().");
        return;
    }
    client.Configure(GameServicesConfig{});
    client.Activate();
    _authenticating = true;
    client.SignIn([](bool success, const std::string& error) {
        GameManager& self = Instance();
        self._authenticating = false;
        if (success) {
            Log::Info("Authenticated !");
            Prefs::SetInt("AutoLogin", 1);
        } else {
            Log::Warning("Failed Authentication: " + error);
        }
    });
}

bool GameManager::Authenticated() const { return GameServices::Client().IsSignedIn(); }

void GameManager::SaveProgress() {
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

}  // namespace qm
