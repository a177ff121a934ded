// The preferences file is a JSON object of entries that keep their type apart:
//   {"GameMode": {"int": 1}, "StartLevelTime": {"float": 90.0}, "Hint": {"text": "..."}}
// A float that is not finite is kept as its bit pattern ({"float_bits": 2143289344}), a text
// that is not valid UTF-8 as hexadecimal bytes ({"text_hex": "ff00"}), so every value reads
// back exactly as it was set.
#include "platform/base/prefs.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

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
                entry["float_bits"] = std::bit_cast<uint32_t>(*f);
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
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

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
std::optional<Values> Decode(const std::string& bytes, std::string& error) {
    // The parser takes a NUL byte for the end of the text; what follows it would be lost at
    // the next write without a copy kept.
    if (const size_t nul = bytes.find('\0'); nul != std::string::npos) {
        error = "a NUL byte at offset " + std::to_string(nul);
        return std::nullopt;
    }
    if (DepthCheck check; !Json::sax_parse(bytes, &check) && check.tooDeep) {
        error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return std::nullopt;
    }
    Json root = Json::parse(bytes, nullptr, false);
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
            values[key] = std::bit_cast<float>(v.get<uint32_t>());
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

// Renames `path` to a name beside it that nothing uses yet; returns that name.
std::optional<std::filesystem::path> KeepAside(const std::filesystem::path& path) {
    const std::string base = path.string() + ".corrupt-" + Timestamp();
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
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

std::filesystem::path Folder(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes `bytes` to `path` so that a crash leaves either the old file or the new one.
bool ReplaceAtomically(const std::filesystem::path& path, const std::string& bytes,
                       std::string& error) {
    const std::filesystem::path folder = Folder(path);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string temp = path.string() + ".tmp-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    auto fail = [&] {
        error = std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    };
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return fail();
    }
    if (::close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) return fail();
    // The rename itself is durable only once the folder is synced.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Temporary files of writers that were killed mid-write; never the store itself.
void RemoveStaleTemporaries(const std::filesystem::path& path) {
    const std::string prefix = path.filename().string() + ".tmp-";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(Folder(path), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0 &&
            it->is_regular_file(ignored))
            std::filesystem::remove(it->path(), ignored);
    }
}
}  // namespace

PrefsStore::PrefsStore() = default;

PrefsStore::PrefsStore(std::filesystem::path path) : path_(std::move(path)) {
    RemoveStaleTemporaries(path_);
    std::error_code ec;
    const auto status = std::filesystem::status(path_, ec);
    if (status.type() == std::filesystem::file_type::not_found) return;  // first launch

    std::string error;
    std::optional<Values> loaded;
    if (status.type() != std::filesystem::file_type::regular) {
        error = ec ? ec.message() : "not a regular file";
    } else if (const auto size = std::filesystem::file_size(path_, ec);
               !ec && size > kMaxFileBytes) {
        error = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MB";
    } else if (std::ifstream in(path_, std::ios::binary); !in) {
        error = std::strerror(errno);
    } else {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (in.bad())
            error = "read failed";
        else
            loaded = Decode(bytes.str(), error);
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

void PrefsStore::Flush() {
    if (!dirty_) return;
    if (path_.empty() || !writable_) {
        dirty_ = false;
        return;
    }
    std::string error, bytes;
    try {
        bytes = Encode(values_).dump(1);
    } catch (const Json::exception& e) {  // not expected: every text was checked above
        Log::Error(std::string("Preferences could not be encoded: ") + e.what());
        return;
    }
    if (ReplaceAtomically(path_, bytes, error)) {
        dirty_ = false;
        failing_ = false;
        return;
    }
    // Stays dirty so the next frame tries again; one line per run of failures.
    if (!failing_) Log::Error("Preferences could not be saved to " + path_.string() + ": " + error);
    failing_ = true;
}

namespace Prefs {
namespace {
std::unique_ptr<PrefsStore>& Installed() {
    static std::unique_ptr<PrefsStore> store;
    return store;
}
}  // namespace

std::filesystem::path DefaultFile() { return System::DataDir() / "prefs.json"; }

PrefsStore& Store() {
    static PrefsStore memory;
    auto& installed = Installed();
    return installed ? *installed : memory;
}

void Install(std::unique_ptr<PrefsStore> store) {
    if (Installed()) Installed()->Flush();  // what the old store had not written yet is kept
    Installed() = std::move(store);
}
}  // namespace Prefs

}  // namespace qm
