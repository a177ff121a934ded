#pragma once
// The game-services client of our own service (quillmoss-server's /api/), over the web
// request layer: requests run off the frame thread and their completions run in Update().
//
// Signing in uses, in this order: the credentials given with SetCredentials (a sign-in panel's
// name, password and create-account choice), then the session token kept from an earlier
// sign-in in `tokenFile` (written owner-only). With neither, SignIn fails with "No player
// name given". The token file is removed by SignOut.
//
// Opening a saved game remembers the version read, so that a commit says what it was based
// on; the server then applies its longest-played-time rule when another machine came first.
// The last opened copy is kept in `cacheFile`: when the server cannot be reached, opening and
// reading serve that copy instead.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/game_services.h"

namespace qm {

class WebRequest;

class HttpGameServices final : public GameServicesClient {
public:
    // `baseUrl` ends with "/" ("http://127.0.0.1:8080/").
    HttpGameServices(std::string baseUrl, std::filesystem::path tokenFile,
                     std::filesystem::path cacheFile);
    ~HttpGameServices() override;

    // What the sign-in panel collected, used by the next SignIn.
    void SetCredentials(std::string name, std::string password, bool createAccount);

    void Configure(const GameServicesConfig& config) override { config_ = config; }
    void Activate() override {}
    void SignIn(SignInDone done) override;
    void SignOut() override;
    bool IsSignedIn() const override { return signedIn_; }

    std::string PlayerId() const override { return signedIn_ ? playerId_ : std::string(); }
    std::string PlayerName() const override { return signedIn_ ? playerName_ : std::string(); }
    const PlayerPicture* Picture() const override { return nullptr; }

    void OpenSavedGame(std::string_view name, OpenDone done) override;
    void ReadSavedGame(const SavedGame& game, ReadDone done) override;
    void CommitSavedGame(const SavedGame& game, std::vector<uint8_t> data,
                         const SavedGameUpdate& update, CommitDone done) override;
    void ReportProgress(std::string_view achievementId, double percent, ReportDone done) override;

    void Update() override;

private:
    struct Pending;
    void Start(int method, const std::string& path, std::string body,
               std::function<void(const WebRequest&)> done);
    void ReadToken();
    void WriteToken() const;
    void KeepCopy() const;
    bool ReadCopy();

    std::string baseUrl_;
    std::filesystem::path tokenFile_, cacheFile_;
    GameServicesConfig config_;
    std::string name_, password_;
    bool createAccount_ = false;
    bool signedIn_ = false;
    std::string token_, playerId_, playerName_;
    // The opened saved game.
    int64_t openVersion_ = 0;
    std::string openData_;
    TimeSpan openPlayed_;
    std::string openDescription_;
    int64_t nextHandle_ = 1;
    std::vector<std::unique_ptr<Pending>> pending_;
};

// Statuses of the service's answers: no answer → TimeoutError, 401/403 →
// AuthenticationError, other 4xx → BadInputError, anything else failed → InternalError.
ServiceStatus StatusOfAnswer(bool networkError, int httpStatus);

}  // namespace qm
