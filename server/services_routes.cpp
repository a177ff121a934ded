#include "server/services_routes.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <semaphore>

#include "server/http.h"
#include "server/services_store.h"

namespace qm::server {

namespace {

using nlohmann::json;

constexpr const char* kSaveName = "autosave";

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Error(Response& res, int status, const std::string& code, const std::string& message) {
    res.status = status;
    res.SetContent(json{{"error", code}, {"message", message}}.dump(), "application/json");
}

void Reply(Response& res, int status, const json& body) {
    res.status = status;
    res.SetContent(body.dump(), "application/json");
}

// A member of a JSON object, or null when it is absent.
const json& Field(const json& object, const char* key) {
    static const json kNull;
    const auto found = object.find(key);
    return found == object.end() ? kNull : *found;
}

std::string Base64(const std::string& bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

std::optional<std::string> FromBase64(const std::string& text) {
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

// Sessions are looked up by this digest of the token; the token itself is never stored.
std::string TokenHash(const std::string& token) {
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::string NewToken() {
    unsigned char bytes[32];  // 256 bits
    randombytes_buf(bytes, sizeof bytes);
    char text[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text;
}

// Attempts per key within a sliding window. An attempt counts from the moment it starts, so
// that attempts checked at once on several threads cannot pass the limit together.
class AttemptLimiter {
public:
    // One attempt under a key: false (and nothing started) when the key already has `limit`
    // counted attempts in the window, those still being checked included. It ends with the
    // object, counted in the window only when Count was called (a failed sign-in, say).
    class Attempt {
    public:
        Attempt(AttemptLimiter& limiter, std::string key, int limit, std::int64_t window,
                std::int64_t now)
            : limiter_(limiter), key_(std::move(key)), window_(window), now_(now) {
            started_ = limiter_.Begin(key_, limit, window_, now_);
        }
        ~Attempt() {
            if (started_) limiter_.End(key_, counted_, window_, now_);
        }
        Attempt(const Attempt&) = delete;
        Attempt& operator=(const Attempt&) = delete;
        explicit operator bool() const { return started_; }
        void Count() { counted_ = true; }

    private:
        AttemptLimiter& limiter_;
        std::string key_;
        std::int64_t window_, now_;
        bool started_ = false, counted_ = false;
    };

private:
    struct Entry {
        std::deque<std::int64_t> times;
        int open = 0;  // attempts started and not yet ended
    };

    bool Begin(const std::string& key, int limit, std::int64_t window, std::int64_t now) {
        std::lock_guard lock(mutex_);
        // Forget keys with nothing left in their window, so that the table stays small.
        if (attempts_.size() > 10000) {
            for (auto it = attempts_.begin(); it != attempts_.end();) {
                Prune(it->second.times, window, now);
                const bool idle = it->second.times.empty() && it->second.open == 0;
                it = idle ? attempts_.erase(it) : std::next(it);
            }
        }
        Entry& entry = attempts_[key];
        Prune(entry.times, window, now);
        if (int(entry.times.size()) + entry.open >= limit) return false;
        ++entry.open;
        return true;
    }
    void End(const std::string& key, bool counted, std::int64_t window, std::int64_t now) {
        std::lock_guard lock(mutex_);
        Entry& entry = attempts_[key];
        --entry.open;
        if (counted) {
            entry.times.push_back(now);
            if (entry.times.size() > 1000) entry.times.pop_front();
        }
        Prune(entry.times, window, now);
    }
    static void Prune(std::deque<std::int64_t>& times, std::int64_t window, std::int64_t now) {
        while (!times.empty() && times.front() <= now - window)
            times.pop_front();
    }
    std::mutex mutex_;
    std::map<std::string, Entry> attempts_;
};

class Services {
public:
    Services(ServicesStore& store, const ServicesSettings& settings)
        : store_(store), settings_(settings) {
        // Unknown names are checked against this hash too, so that the answer takes as long
        // as for a known name and does not tell which names exist.
        dummyHash_ = HashPassword("not a password of anyone");
    }

    void CreateAccount(const Request& req, Response& res) {
        std::string name, password;
        if (!ReadCredentials(req, res, name, password)) return;
        AttemptLimiter::Attempt creation(creations_, "address:" + req.remoteAddr,
                                         settings_.accountsPerAddress, settings_.limitWindowSeconds,
                                         Now());
        if (!creation) return TooMany(res);
        if (!ValidPlayerName(name))
            return Error(res, 400, "bad_name",
                         "A player name has 3 to 32 letters, digits, '.', '_' or '-'.");
        if (!ValidPassword(password))
            return Error(res, 400, "bad_password", "A password has 8 to 256 characters.");
        const std::string hash = HashPassword(password);
        if (hash.empty()) return Error(res, 500, "internal", "The password could not be stored.");
        const auto id = store_.CreateAccount(name, hash);
        if (!id) return Error(res, 409, "name_taken", "That player name is taken.");
        creation.Count();
        StartSession(res, 201, *id, name);
    }

    void SignIn(const Request& req, Response& res) {
        std::string name, password;
        if (!ReadCredentials(req, res, name, password)) return;
        const std::int64_t now = Now();
        AttemptLimiter::Attempt byName(failures_, "name:" + ToLower(name),
                                       settings_.signInFailuresPerName,
                                       settings_.limitWindowSeconds, now);
        if (!byName) return TooMany(res);
        AttemptLimiter::Attempt byAddress(failures_, "address:" + req.remoteAddr,
                                          settings_.signInFailuresPerAddress,
                                          settings_.limitWindowSeconds, now);
        if (!byAddress) return TooMany(res);
        const auto account = store_.FindAccount(name);
        const bool good = VerifyPassword(account ? account->passwordHash : dummyHash_, password) &&
                          account.has_value();
        if (!good) {
            byName.Count();
            byAddress.Count();
            return Error(res, 401, "bad_credentials", "Wrong player name or password.");
        }
        StartSession(res, 200, account->id, account->name);
    }

    void SignOut(const Request& req, Response& res) {
        const std::string token = BearerToken(req);
        if (token.empty() || !store_.SessionPlayer(TokenHash(token), Now()))
            return Error(res, 401, "not_signed_in", "Sign in first.");
        store_.EndSession(TokenHash(token));
        res.status = 204;
    }

    void Profile(const Request& req, Response& res) {
        const auto player = Owner(req, res);
        if (!player) return;
        const auto account = store_.FindAccountById(*player);
        if (!account) return Error(res, 404, "no_player", "No such player.");
        Reply(res, 200, PlayerJson(account->id, account->name));
    }

    void GetPicture(const Request& req, Response& res) {
        const auto player = Owner(req, res);
        if (!player) return;
        if (auto picture = store_.LoadPicture(*player)) {
            res.SetContent(picture->bytes, picture->type);
        } else {
            res.SetContent(GeneratedPicture(*player), "image/png");
        }
        res.SetHeader("Cache-Control", "private, no-cache");
    }

    void PutPicture(const Request& req, Response& res) {
        const auto player = Owner(req, res);
        if (!player) return;
        if (req.body.size() > settings_.maxPictureBytes)
            return Error(
                res, 413, "too_large",
                "A picture has at most " + std::to_string(settings_.maxPictureBytes) + " bytes.");
        const std::string& bytes = req.body;
        std::string type;
        if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) type = "image/png";
        if (bytes.size() > 3 && bytes.rfind("\xff\xd8\xff", 0) == 0) type = "image/jpeg";
        if (type.empty()) return Error(res, 415, "bad_picture", "A picture is a PNG or a JPEG.");
        store_.SetPicture(*player, {type, bytes});
        res.status = 204;
    }

    void GetSave(const Request& req, Response& res) {
        const auto player = Owner(req, res);
        if (!player) return;
        if (req.matches[2] != kSaveName) return Error(res, 404, "no_save", "No such saved game.");
        const SavedGame save = store_.LoadSave(*player, kSaveName);
        json body = SaveMetadata(save);
        body["data"] = Base64(save.data);
        Reply(res, 200, body);
    }

    void CommitSave(const Request& req, Response& res) {
        const auto player = Owner(req, res);
        if (!player) return;
        if (req.matches[2] != kSaveName) return Error(res, 404, "no_save", "No such saved game.");
        const auto body = ReadJson(req, res);
        if (!body) return;
        const json& base = Field(*body, "base_version");
        const json& data = Field(*body, "data");
        const json& played = Field(*body, "played_time_ms");
        const json& description = Field(*body, "description");
        if (!base.is_number_integer() || base.get<std::int64_t>() < 0 || !data.is_string() ||
            !played.is_number_integer() || played.get<std::int64_t>() < 0 ||
            !description.is_string())
            return Error(res, 400, "bad_request",
                         "A commit has base_version, data (base64), played_time_ms and "
                         "description.");
        if (description.get<std::string>().size() > 1024)
            return Error(res, 400, "bad_request", "The description has at most 1024 bytes.");
        auto bytes = FromBase64(data.get<std::string>());
        if (!bytes) return Error(res, 400, "bad_request", "data is not base64.");
        if (bytes->size() > settings_.maxSaveBytes)
            return Error(
                res, 413, "too_large",
                "A saved game has at most " + std::to_string(settings_.maxSaveBytes) + " bytes.");
        SavedGame incoming{0, std::move(*bytes), played.get<std::int64_t>(),
                           description.get<std::string>(), Now()};
        const CommitResult result =
            store_.CommitSave(*player, kSaveName, base.get<std::int64_t>(), incoming);
        Reply(res, 200,
              {{"written", result.written},
               {"conflict", result.conflict},
               {"save", SaveMetadata(result.stored)}});
    }

    void ReportAchievement(const Request& req, Response& res) {
        const auto player = Owner(req, res);
        if (!player) return;
        const std::string id = req.matches[2];
        const auto& known = settings_.achievementIds;
        if (std::find(known.begin(), known.end(), id) == known.end())
            return Error(res, 404, "no_achievement", "No such achievement.");
        const auto body = ReadJson(req, res);
        if (!body) return;
        const json& progress = Field(*body, "progress");
        if (!progress.is_number() || progress.get<double>() < 0 || progress.get<double>() > 100)
            return Error(res, 400, "bad_request", "progress is a number from 0 to 100.");
        const bool unlocked = progress.get<double>() >= 100;
        if (unlocked) store_.UnlockAchievement(*player, id, Now());
        Reply(res, 200, {{"id", id}, {"unlocked", unlocked}});
    }

    void ListAchievements(const Request& req, Response& res) {
        const auto player = Owner(req, res);
        if (!player) return;
        json list = json::array();
        for (const Achievement& a : store_.Achievements(*player))
            list.push_back({{"id", a.id}, {"unlocked_at", a.unlockedAt}});
        Reply(res, 200, {{"unlocked", list}});
    }

private:
    static std::string ToLower(std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return text;
    }

    static void TooMany(Response& res) {
        res.SetHeader("Retry-After", "60");
        Error(res, 429, "too_many_attempts", "Too many attempts; try again later.");
    }

    static json PlayerJson(std::int64_t id, const std::string& name) {
        const std::string base = "/api/players/" + std::to_string(id);
        return {{"id", std::to_string(id)}, {"display_name", name}, {"picture", base + "/picture"}};
    }

    static json SaveMetadata(const SavedGame& save) {
        return {{"name", kSaveName},
                {"version", save.version},
                {"played_time_ms", save.playedTimeMs},
                {"description", save.description},
                {"modified_at", save.modifiedAt}};
    }

    static std::optional<json> ReadJson(const Request& req, Response& res) {
        json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) {
            Error(res, 400, "bad_json", "The request body is not a JSON object.");
            return std::nullopt;
        }
        return body;
    }

    static bool ReadCredentials(const Request& req, Response& res, std::string& name,
                                std::string& password) {
        const auto body = ReadJson(req, res);
        if (!body) return false;
        const json& n = Field(*body, "name");
        const json& p = Field(*body, "password");
        if (!n.is_string() || !p.is_string()) {
            Error(res, 400, "bad_request", "name and password are texts.");
            return false;
        }
        name = n.get<std::string>();
        password = p.get<std::string>();
        return true;
    }

    static std::string BearerToken(const Request& req) {
        const std::string header = req.Header("Authorization");
        constexpr std::string_view kBearer = "Bearer ";
        if (header.size() <= kBearer.size() || header.compare(0, kBearer.size(), kBearer) != 0)
            return {};
        return header.substr(kBearer.size());
    }

    // The signed-in player, when the path's player is that player; otherwise answers 401 or
    // 403 and gives nothing. The path's id is the first capture of every player route.
    std::optional<std::int64_t> Owner(const Request& req, Response& res) {
        const std::string token = BearerToken(req);
        const auto player =
            token.empty() ? std::nullopt : store_.SessionPlayer(TokenHash(token), Now());
        if (!player) {
            Error(res, 401, "not_signed_in", "Sign in first.");
            return std::nullopt;
        }
        if (req.matches.size() < 2 || req.matches[1] != std::to_string(*player)) {
            Error(res, 403, "not_yours", "That is another player's data.");
            return std::nullopt;
        }
        return player;
    }

    void StartSession(Response& res, int status, std::int64_t id, const std::string& name) {
        const std::string token = NewToken();
        store_.CreateSession(TokenHash(token), id, Now() + settings_.sessionSeconds);
        Reply(res, status, {{"token", token}, {"player", PlayerJson(id, name)}});
    }

    // Argon2id at libsodium's interactive cost (64 MiB each): at most four at a time, so that
    // a burst of sign-ins cannot take more than 256 MiB.
    std::string HashPassword(const std::string& password) {
        char hash[crypto_pwhash_STRBYTES];
        hashing_.acquire();
        const int rc = crypto_pwhash_str_alg(
            hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13);
        hashing_.release();
        return rc == 0 ? std::string(hash) : std::string();
    }

    bool VerifyPassword(const std::string& hash, const std::string& password) {
        hashing_.acquire();
        const bool good =
            crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
        hashing_.release();
        return good;
    }

    ServicesStore& store_;
    ServicesSettings settings_;
    std::string dummyHash_;
    AttemptLimiter failures_, creations_;
    std::counting_semaphore<4> hashing_{4};
};

// Runs a route, answering a storage failure with 500 instead of ending the connection.
template <typename Method>
Handler Route(std::shared_ptr<Services> services, Method method) {
    return [services, method](const Request& req, Response& res) {
        try {
            ((*services).*method)(req, res);
        } catch (const StoreError& e) {
            std::fprintf(stderr, "services: %s\n", e.what());
            Error(res, 500, "internal", "The server could not complete the request.");
        }
    };
}

// PNG writing for the generated pictures: stored (uncompressed) deflate blocks are enough for
// a picture this small.
std::uint32_t Crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xFF);
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutBigEndian(out, std::uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    PutBigEndian(out, Crc32(reinterpret_cast<const unsigned char*>(typed.data()), typed.size()));
}

}  // namespace

bool ValidPlayerName(const std::string& name) {
    if (name.size() < 3 || name.size() > 32) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

bool ValidPassword(const std::string& password) {
    return password.size() >= 8 && password.size() <= 256;
}

std::string GeneratedPicture(std::int64_t playerId) {
    constexpr int kCells = 8, kCell = 16, kSize = kCells * kCell;
    unsigned char seed[16];
    const std::string key = "quillmoss-picture-" + std::to_string(playerId);
    crypto_generichash(seed, sizeof seed, reinterpret_cast<const unsigned char*>(key.data()),
                       key.size(), nullptr, 0);
    const unsigned char fg[3] = {static_cast<unsigned char>(64 + seed[0] % 160),
                                 static_cast<unsigned char>(64 + seed[1] % 160),
                                 static_cast<unsigned char>(64 + seed[2] % 160)};
    const unsigned char bg[3] = {240, 236, 228};
    // Rows of filter byte 0 then RGB; the left half decides, the right half mirrors it.
    std::string raw;
    for (int y = 0; y < kSize; ++y) {
        raw += '\0';
        for (int x = 0; x < kSize; ++x) {
            const int cx = std::min(x / kCell, kCells - 1 - x / kCell), cy = y / kCell;
            const int bit = cy * (kCells / 2) + cx;  // 32 cells decide
            const bool on = (seed[4 + bit / 8] >> (bit % 8)) & 1;
            raw.append(reinterpret_cast<const char*>(on ? fg : bg), 3);
        }
    }
    std::string z = "\x78\x01";  // zlib header, no compression
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        z += char(at + length == raw.size() ? 1 : 0);
        z += char(length & 0xFF);
        z += char(length >> 8);
        z += char(~length & 0xFF);
        z += char((~length >> 8) & 0xFF);
        z.append(raw, at, length);
    }
    std::uint32_t a = 1, b = 0;  // Adler-32
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBigEndian(header, kSize);
    PutBigEndian(header, kSize);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", "");
    return png;
}

void AddServicesRoutes(Router& router, ServicesStore& store, const ServicesSettings& settings) {
    if (sodium_init() < 0) throw StoreError("libsodium cannot start");
    auto services = std::make_shared<Services>(store, settings);
    const std::string player = "/api/players/:id";
    // These two hash a password (tens of milliseconds and 64 MiB each): the server's worker
    // pool runs them, so that a burst of them cannot hold up the event loops.
    router.AddSlow("POST", "/api/accounts", Route(services, &Services::CreateAccount));
    router.AddSlow("POST", "/api/sessions", Route(services, &Services::SignIn));
    router.Add("DELETE", "/api/sessions/current", Route(services, &Services::SignOut));
    router.Add("GET", player, Route(services, &Services::Profile));
    router.Add("GET", player + "/picture", Route(services, &Services::GetPicture));
    router.Add("PUT", player + "/picture", Route(services, &Services::PutPicture));
    router.Add("GET", player + "/saves/:name", Route(services, &Services::GetSave));
    router.Add("PUT", player + "/saves/:name", Route(services, &Services::CommitSave));
    router.Add("GET", player + "/achievements", Route(services, &Services::ListAchievements));
    router.Add("POST", player + "/achievements/:achievement",
               Route(services, &Services::ReportAchievement));
    // Everything else below /api/ is a JSON 404, not a content file.
    const auto unknown = [](const Request&, Response& res) {
        Error(res, 404, "no_route", "No such API route.");
    };
    for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"})
        router.Add(method, "/api/*", unknown);
}

void ServicesRefusal(const Request& req, Response& res) {
    if (req.path.rfind("/api/", 0) != 0) return;
    if (res.status == 503)
        return Error(res, 503, "busy", "The server is busy; try again in a moment.");
    Error(res, res.status, "refused",
          "The server refused the request (HTTP " + std::to_string(res.status) + ").");
}

}  // namespace qm::server
