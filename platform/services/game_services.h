#pragma once
// The game-services client: signing the player in and out, the player's id, name and picture,
// the cloud saved game and achievement reports. Requests never complete inside the call: each
// completion runs later on the frame thread, when the main loop calls Update(), so the game
// code that asked is never re-entered and never needs a lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"

namespace qm {

// Outcome of a saved-game request.
enum class ServiceStatus {
    Success,
    TimeoutError,
    InternalError,
    AuthenticationError,
    BadInputError
};
// "Success", "TimeoutError", "InternalError", "AuthenticationError", "BadInputError".
std::string_view StatusName(ServiceStatus status);

// Applied at the start of every sign-in attempt.
struct GameServicesConfig {
    bool enableSavedGames = true;
    bool requestEmail = true;
    bool debugLogging = true;  // the client's own log lines
};

// The player's picture as the service delivers it: RGBA, 8 bits a channel, top row first.
struct PlayerPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// A saved game as opened or written, with its metadata.
struct SavedGame {
    std::string name;
    std::string description;
    TimeSpan playedTime;
    int64_t handle = 0;  // the client's own reference to the opened game
};

// What a commit changes in the metadata besides the data.
struct SavedGameUpdate {
    TimeSpan playedTime;
    std::string description;
};

class GameServicesClient {
public:
    using SignInDone = std::function<void(bool success, const std::string& error)>;
    using OpenDone = std::function<void(ServiceStatus status, const SavedGame& game)>;
    using ReadDone = std::function<void(ServiceStatus status, const std::vector<uint8_t>& data)>;
    using CommitDone = std::function<void(ServiceStatus status, const SavedGame& written)>;
    using ReportDone = std::function<void(bool success)>;

    virtual ~GameServicesClient() = default;

    // Sign-in. Configure and Activate (become the game's social platform) come before SignIn;
    // the completion reports once, with an error text on failure.
    virtual void Configure(const GameServicesConfig& config) = 0;
    virtual void Activate() = 0;
    virtual void SignIn(SignInDone done) = 0;
    virtual void SignOut() = 0;
    virtual bool IsSignedIn() const = 0;

    // The signed-in player; empty texts and no picture while signed out. The picture may
    // arrive some time after the sign-in.
    virtual std::string PlayerId() const = 0;
    virtual std::string PlayerName() const = 0;
    virtual const PlayerPicture* Picture() const = 0;

    // Saved games by name. Opening reads the device's cached copy when there is one, else the
    // network copy; conflicting versions resolve to the one with the longest played time.
    virtual void OpenSavedGame(std::string_view name, OpenDone done) = 0;
    virtual void ReadSavedGame(const SavedGame& game, ReadDone done) = 0;
    virtual void CommitSavedGame(const SavedGame& game, std::vector<uint8_t> data,
                                 const SavedGameUpdate& update, CommitDone done) = 0;

    // Reports progress (per cent; 100 unlocks) of an achievement.
    virtual void ReportProgress(std::string_view achievementId, double percent,
                                ReportDone done) = 0;

    // Runs the completions that are due. The main loop calls it once a frame.
    virtual void Update() = 0;
};

// What a player types into the game's sign-in panel. A service of our own signs players in
// with a name and password; a phone vendor's client shows its own sign-in screen instead and
// never asks.
struct SignInCredentials {
    std::string name;
    std::string password;
    bool createAccount = false;
};
// The panel's answer: the credentials, or none when the player cancelled.
using CredentialsAnswer = std::function<void(std::optional<SignInCredentials>)>;
// Shows the panel; `answer` is called once, later, on the frame thread.
using CredentialsPrompt = std::function<void(CredentialsAnswer answer)>;

// The client the running game uses: an offline one until another is installed.
namespace GameServices {
GameServicesClient& Client();
void Install(std::unique_ptr<GameServicesClient> client);

// The scene that has a sign-in panel sets the prompt while it lives (an empty one: none).
void SetCredentialsPrompt(CredentialsPrompt prompt);
// Asks the player through the prompt; false (and `answer` never called) when no panel is up.
bool AskForCredentials(CredentialsAnswer answer);
}  // namespace GameServices

}  // namespace qm
