// The preferences file is a JSON object of entries that keep their type apart:
//   {"GameMode": {"int": 1}, "StartLevelTime": {"float": 90.0}, "Hint": {"text": "..."}}
// A float that is not finite is kept as its bit pattern ({"float_bits": 2143289344}), a text
// that is not valid UTF-8 as hexadecimal bytes ({"text_hex": "ff00"}), so every value reads
// back exactly as it was set.
#include "platform/base/prefs.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "platform/base/bit_cast.h"
#include "platform/base/engine.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/base/system.h"

namespace qm {
namespace {
using Json = nlohmann::json;
using Values = std::map<std::string, PrefsStore::Value, std::less<>>;

bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;  // cut short
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::string ToHex(std::string_view s) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::optional<std::string> FromHex(std::string_view s) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    if (s.size() % 2) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < s.size(); i += 2) {
        const int hi = digit(s[i]), lo = digit(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

Json Encode(const Values& values) {
    Json root = Json::object();
    for (const auto& [key, value] : values) {
        Json entry;
        if (const int* i = std::get_if<int>(&value)) {
            entry["int"] = *i;
        } else if (const float* f = std::get_if<float>(&value)) {
            if (std::isfinite(*f))
                entry["float"] = static_cast<double>(*f);  // exact; dumped with round-trip digits
            else
                entry["float_bits"] = qm::BitCast<uint32_t>(*f);
        } else {
            const auto& text = std::get<std::string>(value);
            if (IsValidUtf8(text))
                entry["text"] = text;
            else
                entry["text_hex"] = ToHex(text);
        }
        // Keys are texts chosen by the game; one that is not UTF-8 is stored by its bytes too.
        root[IsValidUtf8(key) ? key : "\x01hex:" + ToHex(key)] = std::move(entry);
    }
    return root;
}

// The store holds a few entries two levels deep; anything nested deeper is not a store file,
// and refusing it before a document is built keeps a hostile file from costing memory.
constexpr int kMaxDepth = 8;
// Far above what the game stores (its progress text is about 60 KB), low enough that opening
// the store never reads an unbounded file into memory.
constexpr std::uint64_t kMaxFileBytes = 64u << 20;

// Answers only whether the JSON text nests deeper than kMaxDepth, without building anything.
class DepthCheck {
public:
    bool tooDeep = false;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool key(std::string&) { return true; }
    bool start_object(std::size_t) { return Enter(); }
    bool start_array(std::size_t) { return Enter(); }
    bool end_object() { return --depth_, true; }
    bool end_array() { return --depth_, true; }
    bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

private:
    bool Enter() {
        if (++depth_ <= kMaxDepth) return true;
        tooDeep = true;
        return false;
    }
    int depth_ = 0;
};

// Reads the entries, or says what is wrong with the file.
std::optional<Values> Decode(std::string_view bytes, std::string& error) {
    // The parser takes a NUL byte for the end of the text; what follows it would be lost at
    // the next write without a copy kept.
    if (const size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        error = "a NUL byte at offset " + std::to_string(nul);
        return std::nullopt;
    }
    if (DepthCheck check; !Json::sax_parse(bytes.begin(), bytes.end(), &check) && check.tooDeep) {
        error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return std::nullopt;
    }
    Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded()) {
        error = "not valid JSON";
        return std::nullopt;
    }
    if (!root.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    Values values;
    for (const auto& [rawKey, entry] : root.items()) {
        std::string key = rawKey;
        if (key.rfind("\x01hex:", 0) == 0) {
            auto decoded = FromHex(std::string_view(key).substr(5));
            if (!decoded) {
                error = "bad key";
                return std::nullopt;
            }
            key = *decoded;
        }
        if (!entry.is_object() || entry.size() != 1) {
            error = "bad entry \"" + rawKey + "\"";
            return std::nullopt;
        }
        const auto first = entry.begin();
        const std::string& kind = first.key();
        const Json& v = first.value();
        if (kind == "int" && v.is_number_integer() && v >= std::numeric_limits<int>::min() &&
            v <= std::numeric_limits<int>::max()) {
            values[key] = v.get<int>();
        } else if (kind == "float" && v.is_number() &&
                   std::abs(v.get<double>()) <= std::numeric_limits<float>::max()) {
            values[key] = static_cast<float>(v.get<double>());
        } else if (kind == "float_bits" && v.is_number_unsigned() &&
                   v <= std::numeric_limits<uint32_t>::max()) {
            values[key] = qm::BitCast<float>(v.get<uint32_t>());
        } else if (kind == "text" && v.is_string()) {
            values[key] = v.get<std::string>();
        } else if (auto hex = kind == "text_hex" && v.is_string() ? FromHex(v.get<std::string>())
                                                                  : std::nullopt) {
            values[key] = *hex;
        } else {
            error = "bad entry \"" + rawKey + "\"";
            return std::nullopt;
        }
    }
    return values;
}

std::string Timestamp() {
    const std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &utc);
    return buf;
}

// rename(2) that fails with EEXIST rather than replace `to`; ENOSYS where the C library has no
// such call (the browser's), EINVAL where the file system cannot do it.
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#else
    (void)from;
    (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

// Renames `path` to a name beside it that nothing uses yet; returns that name.
std::optional<std::filesystem::path> KeepAside(const std::filesystem::path& path) {
    const std::string base = path.string() + ".corrupt-" + Timestamp();
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (RenameNoReplace(path, aside) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
        // The file system cannot refuse to replace: look first, then rename.
        std::error_code ec;
        if (std::filesystem::exists(aside, ec) || ec) continue;
        if (std::rename(path.c_str(), aside.c_str()) == 0) return aside;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// The store's own thread for writing its file: the frame hands over the encoded state and
// goes on; a state handed over while another is being written replaces any not yet begun, so
// the disk only ever sees whole states in the order they were made.
//
// A browser page has one thread: there the state is written when it is handed over (into the
// page's in-memory files, which WriteDurable then has the browser store).
struct PrefsStore::Writer {
    explicit Writer(std::filesystem::path file) : path(std::move(file)) {
#ifndef __EMSCRIPTEN__
        thread = std::thread([this] { Run(); });
#endif
    }
    ~Writer() {
#ifndef __EMSCRIPTEN__
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_one();
        thread.join();  // after writing what was handed over last
#endif
    }

    void Post(std::string bytes, uint64_t generation) {
#ifdef __EMSCRIPTEN__
        Write(bytes, generation);
#else
        {
            std::lock_guard lock(mutex);
            pending = std::move(bytes);
            pendingGeneration = generation;
        }
        wake.notify_one();
#endif
    }

    // Blocks until the write of state `generation` or a later one has finished; its outcome.
    Result<void> Wait(uint64_t generation) {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished >= generation; });
        return Outcome();
    }

    // The outcome of the last write if `generation` is the state it wrote, else nothing yet.
    std::optional<Result<void>> Finished(uint64_t generation) {
        std::lock_guard lock(mutex);
        if (finished < generation) return std::nullopt;
        return Outcome();
    }

private:
    Result<void> Outcome() const {
        return error.empty() ? Result<void>() : Result<void>::Fail(error);
    }

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || pending; });
            if (!pending) return;  // stopping, and nothing left to write
            const std::string bytes = std::move(*pending);
            const uint64_t generation = pendingGeneration;
            pending.reset();
            lock.unlock();
            Write(bytes, generation);
            lock.lock();
        }
    }

    void Write(const std::string& bytes, uint64_t generation) {
        std::error_code ec;  // the data folder may be new, or removed while running
        std::filesystem::create_directories(path.parent_path(), ec);
        const Result<void> written = WriteDurable(path, bytes);
        std::lock_guard lock(mutex);
        finished = generation;
        error = written ? std::string() : written.error();
        done.notify_all();
    }

    const std::filesystem::path path;
    std::mutex mutex;
    std::condition_variable wake, done;
    std::optional<std::string> pending;  // the newest state not yet being written
    uint64_t pendingGeneration = 0;
    uint64_t finished = 0;  // the newest state whose write has finished, well or not
    std::string error;      // why that write failed; empty when it worked
    bool stop = false;
#ifndef __EMSCRIPTEN__
    std::thread thread;  // last: starts once the rest is ready
#endif
};

PrefsStore::PrefsStore() = default;
PrefsStore::~PrefsStore() = default;

PrefsStore::PrefsStore(std::filesystem::path path) : path_(std::move(path)) {
    RemoveStaleTemporaries(path_);
    Files& files = Files::Current();
    std::string error;
    std::optional<Values> loaded;
    if (auto bytes = files.Read(path_, kMaxFileBytes)) {
        loaded = Decode({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, error);
    } else if (!files.Exists(path_)) {
        return;  // first launch
    } else {
        error = bytes.error();
    }
    if (loaded) {
        values_ = std::move(*loaded);
        return;
    }
    if (const auto aside = KeepAside(path_)) {
        Log::Warning("Preferences file " + path_.string() + " is unreadable (" + error +
                     "); kept as " + aside->string() + ", starting empty");
    } else {
        writable_ = false;
        Log::Error("Preferences file " + path_.string() + " is unreadable (" + error +
                   ") and could not be kept aside; preferences will not be saved");
    }
}

int PrefsStore::GetInt(std::string_view key, int fallback) const {
    const auto it = values_.find(key);
    const int* v = it == values_.end() ? nullptr : std::get_if<int>(&it->second);
    return v ? *v : fallback;
}

float PrefsStore::GetFloat(std::string_view key, float fallback) const {
    const auto it = values_.find(key);
    const float* v = it == values_.end() ? nullptr : std::get_if<float>(&it->second);
    return v ? *v : fallback;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view fallback) const {
    const auto it = values_.find(key);
    const std::string* v = it == values_.end() ? nullptr : std::get_if<std::string>(&it->second);
    return v ? *v : std::string(fallback);
}

void PrefsStore::SetInt(std::string_view key, int value) {
    values_.insert_or_assign(std::string(key), value);
    dirty_ = true;
}
void PrefsStore::SetFloat(std::string_view key, float value) {
    values_.insert_or_assign(std::string(key), value);
    dirty_ = true;
}
void PrefsStore::SetString(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
    dirty_ = true;
}

bool PrefsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void PrefsStore::DeleteKey(std::string_view key) {
    if (const auto it = values_.find(key); it != values_.end()) {
        values_.erase(it);
        dirty_ = true;
    }
}

void PrefsStore::DeleteAll() {
    values_.clear();
    dirty_ = true;
}

bool PrefsStore::Post() {
    if (path_.empty() || !writable_) {
        dirty_ = false;
        return false;
    }
    std::string bytes;
    try {
        bytes = Encode(values_).dump(1);
    } catch (const Json::exception& e) {  // not expected: every text was checked above
        Log::Error(std::string("Preferences could not be encoded: ") + e.what());
        return false;
    }
    if (!writer_) writer_ = std::make_unique<Writer>(path_);
    writer_->Post(std::move(bytes), ++generation_);
    dirty_ = false;
    return true;
}

void PrefsStore::Note(const Result<void>& written) {
    if (written) {
        failing_ = false;
        return;
    }
    // Stays dirty so the next flush tries again; one line per run of failures.
    dirty_ = true;
    if (!failing_)
        Log::Error("Preferences could not be saved to " + path_.string() + ": " + written.error());
    failing_ = true;
}

void PrefsStore::FlushSoon() {
    // A write handed over earlier that failed is tried again with the state of now.
    if (writer_)
        if (auto written = writer_->Finished(generation_)) Note(*written);
    if (dirty_) Post();
}

void PrefsStore::WaitForWrites() {
    if (writer_) Note(writer_->Wait(generation_));
}

void PrefsStore::Flush() {
    if (dirty_ && !Post()) return;
    if (writer_) Note(writer_->Wait(generation_));
}

namespace Prefs {
namespace {
struct Stores {
    std::unique_ptr<PrefsStore> installed;
    PrefsStore memory;
    // What the installed store had not written yet is kept when the engine resets.
    ~Stores() {
        if (installed) installed->Flush();
    }
};
std::unique_ptr<PrefsStore>& Installed() { return Engine::Current().Get<Stores>().installed; }
}  // namespace

std::filesystem::path DefaultFile() { return System::DataDir() / "prefs.json"; }

PrefsStore& Store() {
    PrefsStore& memory = Engine::Current().Get<Stores>().memory;
    auto& installed = Installed();
    return installed ? *installed : memory;
}

void Install(std::unique_ptr<PrefsStore> store) {
    if (Installed()) Installed()->Flush();  // what the old store had not written yet is kept
    Installed() = std::move(store);
}
}  // namespace Prefs

}  // namespace qm
