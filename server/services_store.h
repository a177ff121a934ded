#pragma once
// Where the game-services API keeps its players: accounts, sessions, the saved game, unlocked
// achievements and pictures. One interface, so that a deployment can move from the embedded
// SQLite file to a database server without the routes noticing. Every call is safe from any
// worker thread; the store serialises what must be serialised.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::server {

// A storage failure (disk full, database gone): the routes answer 500 and carry on.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Account {
    std::int64_t id = 0;
    std::string name;          // the sign-in name, unique, as the player typed it
    std::string passwordHash;  // Argon2id, in libsodium's self-describing text form
};

struct SavedGame {
    std::int64_t version = 0;  // 0: never written; every accepted commit adds one
    std::string data;          // the game's bytes, as committed
    std::int64_t playedTimeMs = 0;
    std::string description;
    std::int64_t modifiedAt = 0;  // Unix seconds
};

// What a commit did: `written` is false when the stored copy won the conflict rule.
struct CommitResult {
    bool written = false;
    bool conflict = false;
    SavedGame stored;  // the saved game as it now stands
};

struct Picture {
    std::string type;  // "image/png" or "image/jpeg"
    std::string bytes;
};

struct Achievement {
    std::string id;
    std::int64_t unlockedAt = 0;  // Unix seconds
};

class ServicesStore {
public:
    virtual ~ServicesStore() = default;

    // The new account's id, or nothing when the name is taken (names compare case-blind).
    virtual std::optional<std::int64_t> CreateAccount(const std::string& name,
                                                      const std::string& passwordHash) = 0;
    virtual std::optional<Account> FindAccount(const std::string& name) = 0;
    virtual std::optional<Account> FindAccountById(std::int64_t id) = 0;

    // Sessions are stored by the hash of their token only.
    virtual void CreateSession(const std::string& tokenHash, std::int64_t playerId,
                               std::int64_t expiresAt) = 0;
    // The player of a live session (not ended, not expired at `now`).
    virtual std::optional<std::int64_t> SessionPlayer(const std::string& tokenHash,
                                                      std::int64_t now) = 0;
    virtual void EndSession(const std::string& tokenHash) = 0;

    // The saved game `name` of a player; version 0 when it was never written.
    virtual SavedGame LoadSave(std::int64_t playerId, const std::string& name) = 0;
    // Writes `incoming` when the stored version is still `baseVersion`. When another commit
    // came first, the copy with the longer played time stays (the newcomer on a tie).
    virtual CommitResult CommitSave(std::int64_t playerId, const std::string& name,
                                    std::int64_t baseVersion, const SavedGame& incoming) = 0;

    // Marks an achievement unlocked (once: a second report keeps the first time).
    virtual void UnlockAchievement(std::int64_t playerId, const std::string& id,
                                   std::int64_t now) = 0;
    virtual std::vector<Achievement> Achievements(std::int64_t playerId) = 0;

    virtual void SetPicture(std::int64_t playerId, const Picture& picture) = 0;
    virtual std::optional<Picture> LoadPicture(std::int64_t playerId) = 0;
};

// The embedded store: one SQLite file in WAL mode. Throws StoreError when it cannot be opened.
std::unique_ptr<ServicesStore> OpenSqliteStore(const std::string& file);

// The database-server store: PostgreSQL through libpq. `connection` is a libpq URI
// ("postgresql://USER@HOST:PORT/DATABASE?..."); a password is best left to PGPASSWORD or a
// password file, which libpq reads itself. Makes the tables when they are missing; holds up to
// eight connections, opened as the workers need them. Throws StoreError when it cannot connect.
std::unique_ptr<ServicesStore> OpenPostgresStore(const std::string& connection);

// Whether a --store setting names a PostgreSQL database ("postgresql://" or "postgres://").
bool IsPostgresConnection(const std::string& text);

// The connection as it may be logged: user, host, port and database, never the password.
std::string PostgresConnectionForLog(const std::string& connection);

}  // namespace qm::server
