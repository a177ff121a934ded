#pragma once
// The preferences store: integers, floats and texts under text keys, kept across launches.
// A missing key reads as 0, 0.0 or "". One file in the player's data folder, replaced
// durably (WriteDurable: temporary file, fsync, rename, fsync of the folder) by a writer
// thread of the store's own, so a crash or power loss leaves the old or the new state and never
// a torn one, and the frame never waits for the disk.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/base/result.h"

namespace qm {

class PrefsStore {
public:
    using Value = std::variant<int, float, std::string>;

    // Opens the store file at `path` (created on the first write). An unreadable or corrupt
    // file is renamed aside (never deleted), the rename is logged, and the store starts empty.
    // Corrupt includes a NUL byte anywhere (the text after it would be lost at the next
    // write), nesting deeper than 8 levels and a file over 64 MB, refused before it is parsed.
    explicit PrefsStore(std::filesystem::path path);
    // An in-memory store that never touches the disk (tests).
    PrefsStore();
    ~PrefsStore();  // waits for the writes handed over to finish
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    int GetInt(std::string_view key, int fallback = 0) const;
    float GetFloat(std::string_view key, float fallback = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view fallback = "") const;
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Hands what changed since the last hand-over to the writer thread and returns at once;
    // the file holds it shortly after. The main loop calls it at the end of every frame. A
    // write that failed is tried again at the next call.
    void FlushSoon();
    // Returns once the file holds the current state (an explicit save, quit): durable then,
    // whatever a crash does next. The waiting is for the writer thread; it is safe to call at
    // any time.
    void Flush();
    // Returns once what was handed over is written (or failed), handing over nothing new.
    void WaitForWrites();
    // Something changed since the last hand-over to the writer.
    bool Dirty() const { return dirty_; }

    const std::map<std::string, Value, std::less<>>& All() const { return values_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    struct Writer;
    bool Post();
    void Note(const Result<void>& written);

    std::filesystem::path path_;  // empty: memory only
    std::map<std::string, Value, std::less<>> values_;
    bool dirty_ = false;
    bool writable_ = true;     // false when a bad file could not be moved aside: never overwrite it
    bool failing_ = false;     // the last write failed (logged once until one succeeds)
    uint64_t generation_ = 0;  // states handed to the writer so far
    std::unique_ptr<Writer> writer_;  // started by the first write
};

// The store the running game uses. The app installs one at start-up; until then (and in
// tests that install nothing) an in-memory store stands in.
namespace Prefs {
// The game's store file: System::DataDir() / "prefs.json".
std::filesystem::path DefaultFile();
PrefsStore& Store();
// Flushes the store installed before, then installs `store` (nullptr: back to memory).
void Install(std::unique_ptr<PrefsStore> store);

inline int GetInt(std::string_view key, int fallback = 0) { return Store().GetInt(key, fallback); }
inline float GetFloat(std::string_view key, float fallback = 0.0f) {
    return Store().GetFloat(key, fallback);
}
inline std::string GetString(std::string_view key, std::string_view fallback = "") {
    return Store().GetString(key, fallback);
}
inline void SetInt(std::string_view key, int value) { Store().SetInt(key, value); }
inline void SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
inline void SetString(std::string_view key, std::string_view value) {
    Store().SetString(key, value);
}
inline bool HasKey(std::string_view key) { return Store().HasKey(key); }
inline void DeleteKey(std::string_view key) { Store().DeleteKey(key); }
inline void Flush() { Store().Flush(); }
inline void FlushSoon() { Store().FlushSoon(); }
}  // namespace Prefs

}  // namespace qm
