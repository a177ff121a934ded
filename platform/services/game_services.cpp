/*
 * Keeps the running engine's game-services client and sign-in prompt in one Installation record.
 * Client() fills an empty slot with the offline client on first use, while Install and
 * SetCredentialsPrompt replace what is there.
 */
#include "platform/services/game_services.h"

#include "platform/base/engine.h"
#include "platform/services/offline_game_services.h"

namespace qm {

std::string_view StatusName(ServiceStatus status) {
    switch (status) {
        case ServiceStatus::Success: return "Success";
        case ServiceStatus::TimeoutError: return "TimeoutError";
        case ServiceStatus::InternalError: return "InternalError";
        case ServiceStatus::AuthenticationError: return "AuthenticationError";
        case ServiceStatus::BadInputError: return "BadInputError";
    }
    return "InternalError";
}

namespace GameServices {
namespace {
struct Installation {
    std::unique_ptr<GameServicesClient> client;
    CredentialsPrompt prompt;
};
std::unique_ptr<GameServicesClient>& Installed() {
    return Engine::Current().Get<Installation>().client;
}
}  // namespace

GameServicesClient& Client() {
    // Also applies after Install(nullptr): the next call makes a fresh offline client. Install
    // destroys the former client, so a reference from here must not be kept across it.
    if (!Installed()) Installed() = std::make_unique<OfflineGameServices>();
    return *Installed();
}

void Install(std::unique_ptr<GameServicesClient> client) { Installed() = std::move(client); }

void SetCredentialsPrompt(CredentialsPrompt prompt) {
    Engine::Current().Get<Installation>().prompt = std::move(prompt);
}

bool AskForCredentials(CredentialsAnswer answer) {
    // The copy keeps the running closure alive if the stored prompt is replaced during the call.
    const CredentialsPrompt prompt = Engine::Current().Get<Installation>().prompt;  // may reset
    if (!prompt) return false;
    prompt(std::move(answer));
    return true;
}
}  // namespace GameServices

}  // namespace qm
