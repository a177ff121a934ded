#pragma once
// A game-services client for a build without a service: never signed in, sends nothing.
// Every request completes (on the next Update; an empty completion is allowed) as a failure:
// sign-in with an error text, saved-game requests with AuthenticationError, achievement reports
// unsuccessful.
#include <functional>
#include <vector>

#include "platform/services/game_services.h"

namespace qm {

class OfflineGameServices final : public GameServicesClient {
public:
    static constexpr std::string_view SignInError = "Game services are not available";

    void Configure(const GameServicesConfig&) override {}
    void Activate() override {}
    void SignIn(SignInDone done) override;
    void SignOut() override {}
    bool IsSignedIn() const override { return false; }

    std::string PlayerId() const override { return {}; }
    std::string PlayerName() const override { return {}; }
    const PlayerPicture* Picture() const override { return nullptr; }

    void OpenSavedGame(std::string_view name, OpenDone done) override;
    void ReadSavedGame(const SavedGame& game, ReadDone done) override;
    void CommitSavedGame(const SavedGame& game, std::vector<uint8_t> data,
                         const SavedGameUpdate& update, CommitDone done) override;
    void ReportProgress(std::string_view achievementId, double percent, ReportDone done) override;

    void Update() override;

private:
    std::vector<std::function<void()>> pending_;
};

}  // namespace qm
