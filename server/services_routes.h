#pragma once
// The game-services API of quillmoss-server: accounts and sessions, the player's profile and
// picture, the saved game "autosave" with the longest-played-time conflict rule, and
// achievement reports. JSON over HTTP below /api/; server/README.md lists every route.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::server {

class ServicesStore;
class Router;
struct Request;
struct Response;

struct ServicesSettings {
    // The achievements a player can unlock: the game's six identifiers.
    std::vector<std::string> achievementIds;
    // Failed sign-ins allowed in one window, per player name and per client address; past
    // that, every sign-in of that name or address is refused until the window has passed.
    int signInFailuresPerName = 10;
    int signInFailuresPerAddress = 50;
    // Accounts one address may create in one window.
    int accountsPerAddress = 20;
    std::int64_t limitWindowSeconds = 15 * 60;
    std::int64_t sessionSeconds = 30 * 24 * 3600;
    std::size_t maxSaveBytes = 256 << 10;     // the saved game's data, decoded
    std::size_t maxPictureBytes = 128 << 10;  // an uploaded picture
};

// Routes below /api/. Add them before AddContentRoutes, whose routes answer every other
// path. `store` must outlive the server.
void AddServicesRoutes(Router& router, ServicesStore& store, const ServicesSettings& settings);

// Gives the server's own refusals below /api/ (413, 431, 405, and
// 503 "busy" when the sign-ups and sign-ins waiting for a worker fill its queue) the API's JSON
// error form.
void ServicesRefusal(const Request& req, Response& res);

// A player's generated picture: a symmetric 8 × 8 pattern in two colours chosen from the
// player's id, as a 128 × 128 PNG. The same id always gives the same picture.
std::string GeneratedPicture(std::int64_t playerId);

// Sign-in names: 3 to 32 letters, digits, '.', '_' or '-'. Passwords: 8 to 256 bytes.
bool ValidPlayerName(const std::string& name);
bool ValidPassword(const std::string& password);

}  // namespace qm::server
