// The embedded store: one SQLite file in WAL mode, one connection guarded by a mutex. Every
// value reaches SQL as a bound parameter, never as text spliced into a statement.
#include <sqlite3.h>

#include <mutex>

#include "server/services_store.h"

namespace qm::server {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    created_at INTEGER NOT NULL DEFAULT (strftime('%s','now'))
);
CREATE TABLE IF NOT EXISTS sessions (
    token_hash TEXT PRIMARY KEY,
    player_id INTEGER NOT NULL REFERENCES players(id),
    expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS saves (
    player_id INTEGER NOT NULL REFERENCES players(id),
    name TEXT NOT NULL,
    version INTEGER NOT NULL,
    data BLOB NOT NULL,
    played_time_ms INTEGER NOT NULL,
    description TEXT NOT NULL,
    modified_at INTEGER NOT NULL,
    PRIMARY KEY (player_id, name)
);
CREATE TABLE IF NOT EXISTS achievements (
    player_id INTEGER NOT NULL REFERENCES players(id),
    id TEXT NOT NULL,
    unlocked_at INTEGER NOT NULL,
    PRIMARY KEY (player_id, id)
);
CREATE TABLE IF NOT EXISTS pictures (
    player_id INTEGER PRIMARY KEY REFERENCES players(id),
    type TEXT NOT NULL,
    bytes BLOB NOT NULL
);
)sql";

// Owns one prepared statement for the length of a scope. Binding comes first, then stepping, then
// reading columns of the current row. Parameter indexes start at 1 but column indexes start at 0,
// as in SQLite itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        // A failed prepare leaves stmt_ null, so throwing from the constructor, which skips the
        // destructor, leaks nothing.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail();
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same sqlite3_stmt twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value) {
        Check(sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }
    Statement& Bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's string may change or go
        // away before the statement is stepped. The explicit length keeps any embedded zero bytes.
        Check(sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindBlob(int index, const std::string& bytes) {
        // An empty string still has a non-null data(), so it is bound as a zero-length blob rather
        // than NULL, which the NOT NULL blob columns would refuse.
        Check(sqlite3_bind_blob(stmt_, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row to read.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        // Only SQLITE_DONE counts as a normal end. Everything else, including a lock still held
        // after the busy timeout or a broken foreign key, throws.
        if (rc != SQLITE_DONE) Fail();
        return false;
    }
    // Steps a statement that may break a UNIQUE rule; false when it did.
    bool StepUnlessDuplicate() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE) return true;
        // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067,
        // and 2067 & 0xff is 19, SQLITE_CONSTRAINT. Other errors go on to Fail.
        if ((sqlite3_extended_errcode(db_) & 0xff) == SQLITE_CONSTRAINT) return false;
        (void)rc;
        Fail();
        return false;
    }
    std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
    // Reads TEXT and BLOB columns alike, byte for byte. The pointer belongs to SQLite and lasts
    // only until the next step or finalize, hence the copy. The blob is fetched before its size,
    // the order SQLite recommends, and a zero-length blob comes back as a null pointer, which
    // becomes an empty string.
    std::string Text(int column) {
        const void* bytes = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        return bytes ? std::string(static_cast<const char*>(bytes), std::size_t(size))
                     : std::string();
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) Fail();
    }
    // sqlite3_errmsg describes the connection's most recent call, so this must run before any
    // other use of db_, with the store's mutex still held.
    [[noreturn]] void Fail() { throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_)); }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The connection is opened with SQLITE_OPEN_NOMUTEX, so mutex_ is what keeps two threads off it at
// once. In each method the lock is declared before the Statement, so the statement is finalized
// before the lock is released. Keep that order in new methods.
class SqliteStore final : public ServicesStore {
public:
    explicit SqliteStore(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // Even a failed open usually yields a handle, which carries the message and must be
            // closed. The text is copied first because closing frees it.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("cannot open " + file + ": " + why);
        }
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");  // WAL: a power loss may drop the last commits only
        // SQLite keeps this setting per connection, not in the file, so it has to be set at each
        // open. It makes the REFERENCES clauses effective: a session or save for an unknown player
        // id fails with StoreError.
        Exec("PRAGMA foreign_keys=ON");
        Exec(kSchema);
    }
    ~SqliteStore() override { sqlite3_close(db_); }

    std::optional<std::int64_t> CreateAccount(const std::string& name,
                                              const std::string& passwordHash) override {
        std::lock_guard lock(mutex_);
        Statement insert(db_, "INSERT INTO players (name, password_hash) VALUES (?, ?)");
        insert.Bind(1, name).Bind(2, passwordHash);
        // The UNIQUE rule on the name decides, not a lookup beforehand, so two sign-ups for one
        // name cannot both succeed.
        if (!insert.StepUnlessDuplicate()) return std::nullopt;
        // The last row id belongs to the connection, so it has to be read under the same lock as
        // the insert.
        return sqlite3_last_insert_rowid(db_);
    }

    std::optional<Account> FindAccount(const std::string& name) override {
        std::lock_guard lock(mutex_);
        // The comparison takes the column's NOCASE collation: "Anna" finds a player stored as
        // "anna", and the result carries the stored spelling. NOCASE folds ASCII letters only.
        Statement select(db_, "SELECT id, name, password_hash FROM players WHERE name = ?");
        select.Bind(1, name);
        if (!select.Step()) return std::nullopt;
        return Account{select.Int(0), select.Text(1), select.Text(2)};
    }

    std::optional<Account> FindAccountById(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        Statement select(db_, "SELECT id, name, password_hash FROM players WHERE id = ?");
        select.Bind(1, id);
        if (!select.Step()) return std::nullopt;
        return Account{select.Int(0), select.Text(1), select.Text(2)};
    }

    void CreateSession(const std::string& tokenHash, std::int64_t playerId,
                       std::int64_t expiresAt) override {
        std::lock_guard lock(mutex_);
        Statement insert(
            db_, "INSERT INTO sessions (token_hash, player_id, expires_at) VALUES (?, ?, ?)");
        // A token hash already in the table breaks the primary key and throws; it never takes over
        // the existing session.
        insert.Bind(1, tokenHash).Bind(2, playerId).Bind(3, expiresAt).Step();
        // Expired sessions are of no use to anyone: dropped as new ones come.
        Exec("DELETE FROM sessions WHERE expires_at <= CAST(strftime('%s','now') AS INTEGER)");
    }

    std::optional<std::int64_t> SessionPlayer(const std::string& tokenHash,
                                              std::int64_t now) override {
        std::lock_guard lock(mutex_);
        // The strict comparison ends a session at the very second of expires_at, matching the `<=`
        // in CreateSession's clean-up. An expired row that has not been deleted yet is therefore
        // refused as well.
        Statement select(db_,
                         "SELECT player_id FROM sessions WHERE token_hash = ? AND expires_at > ?");
        select.Bind(1, tokenHash).Bind(2, now);
        if (!select.Step()) return std::nullopt;
        return select.Int(0);
    }

    void EndSession(const std::string& tokenHash) override {
        std::lock_guard lock(mutex_);
        Statement remove(db_, "DELETE FROM sessions WHERE token_hash = ?");
        // Deleting no row is not an error, so ending an unknown or already ended session does
        // nothing.
        remove.Bind(1, tokenHash).Step();
    }

    SavedGame LoadSave(std::int64_t playerId, const std::string& name) override {
        std::lock_guard lock(mutex_);
        return Load(playerId, name);
    }

    // Returns the winning copy either way, so the caller learns the current version and data
    // without a second load. The version in `incoming` is ignored; the new one is counted from the
    // stored row.
    CommitResult CommitSave(std::int64_t playerId, const std::string& name,
                            std::int64_t baseVersion, const SavedGame& incoming) override {
        std::lock_guard lock(mutex_);
        // IMMEDIATE takes the write lock before the read, so no other connection can commit
        // between Load and the upsert. It stands outside the try because a failed BEGIN leaves no
        // transaction to roll back.
        Exec("BEGIN IMMEDIATE");
        try {
            CommitResult result;
            // Load, not LoadSave: the mutex is already held and std::mutex is not recursive.
            const SavedGame stored = Load(playerId, name);
            result.conflict = stored.version != baseVersion;
            // Say version 5 with 1000 ms is stored. Base 5 is written whatever its played time.
            // Base 4 is a conflict: 1200 ms or exactly 1000 ms is written as version 6, while 900
            // ms leaves version 5 in place. A first commit with base 0 matches the missing row's
            // version 0 and becomes version 1.
            result.written = !result.conflict || incoming.playedTimeMs >= stored.playedTimeMs;
            if (result.written) {
                result.stored = incoming;
                result.stored.version = stored.version + 1;
                Statement upsert(db_, R"sql(
                    INSERT INTO saves (player_id, name, version, data, played_time_ms,
                                       description, modified_at)
                    VALUES (?, ?, ?, ?, ?, ?, ?)
                    ON CONFLICT (player_id, name) DO UPDATE SET
                        version = excluded.version, data = excluded.data,
                        played_time_ms = excluded.played_time_ms,
                        description = excluded.description, modified_at = excluded.modified_at
                )sql");
                upsert.Bind(1, playerId)
                    .Bind(2, name)
                    .Bind(3, result.stored.version)
                    .BindBlob(4, incoming.data)
                    .Bind(5, incoming.playedTimeMs)
                    .Bind(6, incoming.description)
                    .Bind(7, incoming.modifiedAt)
                    .Step();
            } else {
                result.stored = stored;
            }
            Exec("COMMIT");
            return result;
        } catch (...) {
            // The result is ignored on purpose: SQLite may already have rolled back by itself, and
            // the original exception is the one to report.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void UnlockAchievement(std::int64_t playerId, const std::string& id,
                           std::int64_t now) override {
        std::lock_guard lock(mutex_);
        Statement insert(db_,
                         "INSERT OR IGNORE INTO achievements (player_id, id, unlocked_at) "
                         "VALUES (?, ?, ?)");
        insert.Bind(1, playerId).Bind(2, id).Bind(3, now).Step();
    }

    std::vector<Achievement> Achievements(std::int64_t playerId) override {
        std::lock_guard lock(mutex_);
        // The id breaks ties between achievements unlocked in the same second, which keeps the
        // order stable.
        Statement select(db_,
                         "SELECT id, unlocked_at FROM achievements WHERE player_id = ? "
                         "ORDER BY unlocked_at, id");
        select.Bind(1, playerId);
        std::vector<Achievement> list;
        while (select.Step())
            list.push_back({select.Text(0), select.Int(1)});
        return list;
    }

    void SetPicture(std::int64_t playerId, const Picture& picture) override {
        std::lock_guard lock(mutex_);
        Statement upsert(db_,
                         "INSERT INTO pictures (player_id, type, bytes) VALUES (?, ?, ?) "
                         "ON CONFLICT (player_id) DO UPDATE SET type = excluded.type, "
                         "bytes = excluded.bytes");
        upsert.Bind(1, playerId).Bind(2, picture.type).BindBlob(3, picture.bytes).Step();
    }

    std::optional<Picture> LoadPicture(std::int64_t playerId) override {
        std::lock_guard lock(mutex_);
        Statement select(db_, "SELECT type, bytes FROM pictures WHERE player_id = ?");
        select.Bind(1, playerId);
        if (!select.Step()) return std::nullopt;
        return Picture{select.Text(0), select.Text(1)};
    }

private:
    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = error ? error : "unknown error";
            // The message is allocated by SQLite and has to be freed with sqlite3_free, after it
            // has been copied.
            sqlite3_free(error);
            throw StoreError("sqlite: " + why);
        }
    }

    // The caller must hold mutex_. A missing row gives the default SavedGame, whose version 0 and
    // played time 0 are what CommitSave's rule relies on for a first write.
    SavedGame Load(std::int64_t playerId, const std::string& name) {
        Statement select(db_,
                         "SELECT version, data, played_time_ms, description, modified_at "
                         "FROM saves WHERE player_id = ? AND name = ?");
        select.Bind(1, playerId).Bind(2, name);
        SavedGame save;
        if (select.Step())
            save = {select.Int(0), select.Text(1), select.Int(2), select.Text(3), select.Int(4)};
        return save;
    }

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<ServicesStore> OpenSqliteStore(const std::string& file) {
    return std::make_unique<SqliteStore>(file);
}

}  // namespace qm::server
