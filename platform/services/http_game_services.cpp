/*
 * Carries sign-in, saved games and achievement reports to a web service as JSON requests. Start
 * queues a request and Later a ready result, both as Pending entries that Update finishes on the
 * frame thread. Both sign-in routes, token and credentials, end in SignedIn, which also fetches
 * the picture and has it decoded off the frame. Opening fills the open* fields that reading and
 * committing then use, so a game is opened first. The session_ counter tells a late picture from
 * the current player's.
 */
#include "platform/services/http_game_services.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/base/base64.h"
#include "platform/bundle/image_codec.h"
#include "platform/net/web_request.h"

namespace qm {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Gives nothing for a file that is missing, malformed or not a JSON object. The `false` makes
// parse return a discarded value instead of throwing, so a damaged file counts as no file.
std::optional<json> ReadJsonFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    json value = json::parse(text.str(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

// Written whole to a side file and renamed over the old one; owner-only from the start.
void WriteOwnerOnly(const fs::path& file, const std::string& text) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    const fs::path side = file.string() + ".new";
    { std::ofstream(side, std::ios::binary | std::ios::trunc); }
    // Narrowed while the side file is still empty, before the text goes in. The second open
    // truncates the existing file and keeps its permissions.
    fs::permissions(side, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);
    std::ofstream out(side, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // The stream is tested after close, which flushes, so a full disk shows up here. After a
    // failed write the old file stays as it was.
    if (out) fs::rename(side, file, ec);
}

// What a failed sign-in shows the player: the service's refusals in words (the request layer
// keeps no error pages), otherwise the request's own error ("Couldn't connect to server").
std::string ErrorText(const WebRequest& request) {
    // Comes first because without an answer there is no response code to put into words.
    if (request.isNetworkError()) return request.error();
    switch (request.responseCode()) {
        case 400:
            return "A player name has 3 to 32 letters, digits, '.', '_' or '-', and a password 8 "
                   "to 256 characters.";
        case 401: return "Wrong player name or password.";
        case 409: return "That player name is taken.";
        case 429: return "Too many attempts; try again later.";
    }
    return request.error();
}

// Runs a job off the frame thread; its future tells when it is done. A browser page has one
// thread: there the job runs at once.
template <class F>
auto OffFrame(F job) {
#ifdef __EMSCRIPTEN__
    // The future returned here is already ready, so Update collects the result the same way as
    // from a worker thread.
    std::promise<decltype(job())> done;
    done.set_value(job());
    return done.get_future();
#else
    // The explicit async policy matters: a deferred job would make wait_for report `deferred`, and
    // Update would never see it as ready.
    return std::async(std::launch::async, std::move(job));
#endif
}

// 24 bytes cover the 8-byte signature, the first chunk's length and type (8), then width and
// height (4 each). That lets the caller read at offsets 16 and 20 without running past the end.
bool IsPng(const std::string& b) {
    return b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

// Needs four bytes from `at` on. The uint8_t step stops a signed char from spreading its sign bit
// into the higher bytes. Bytes 00 00 01 00 give 256.
uint32_t BigEndian32(const std::string& b, std::size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

}  // namespace

// Checks the size twice, in the header before decoding and in the bitmap afterwards. Bytes that
// are neither PNG nor JPEG leave the initial failure in place and give no picture.
std::optional<PlayerPicture> DecodePlayerPicture(const std::string& bytes, int maxSide) {
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size());
    // The size from the header first: a small file may hold a huge picture.
    Result<Bitmap> bitmap = Result<Bitmap>::Fail("not a PNG or JPEG picture");
    if (IsPng(bytes)) {
        const uint32_t w = BigEndian32(bytes, 16), h = BigEndian32(bytes, 20);
        // Compared unsigned, so a header width of 0xFFFFFFFF counts as huge and not as -1.
        if (w == 0 || h == 0 || w > uint32_t(maxSide) || h > uint32_t(maxSide)) return std::nullopt;
        bitmap = DecodePng(span, 4);
    } else if (auto size = JpegSize(span)) {
        if (size->width <= 0 || size->height <= 0 || size->width > maxSide ||
            size->height > maxSide)
            return std::nullopt;
        bitmap = DecodeJpeg(span);
    }
    // The buffer must match its dimensions exactly: 64 by 64 needs 64 * 64 * 4 = 16384 bytes. The
    // size_t cast widens the product before it is multiplied out.
    if (!bitmap || bitmap->channels != 4 || bitmap->width <= 0 || bitmap->height <= 0 ||
        bitmap->width > maxSide || bitmap->height > maxSide ||
        bitmap->pixels.size() != std::size_t(bitmap->width) * bitmap->height * 4)
        return std::nullopt;
    return PlayerPicture{bitmap->width, bitmap->height, std::move(bitmap->pixels)};
}

// The order matters: 401 and 403 have to be caught before the general 4xx test. So 403 gives
// AuthenticationError, 404 BadInputError, 204 Success, and 302 or 500 InternalError.
ServiceStatus StatusOfAnswer(bool networkError, int httpStatus) {
    if (networkError) return ServiceStatus::TimeoutError;
    if (httpStatus == 401 || httpStatus == 403) return ServiceStatus::AuthenticationError;
    if (httpStatus >= 400 && httpStatus < 500) return ServiceStatus::BadInputError;
    if (httpStatus >= 200 && httpStatus < 300) return ServiceStatus::Success;
    return ServiceStatus::InternalError;
}

// One queued completion, either a request with `done` or a lone `ready`. The queue belongs to the
// client and only its Update runs the entries, which is why request callbacks can capture `this`.
struct HttpGameServices::Pending {
    std::shared_ptr<WebRequest> request;  // none: `ready` runs on the next Update
    std::function<void(const WebRequest&)> done;
    std::function<void()> ready;
};

HttpGameServices::HttpGameServices(std::string baseUrl, fs::path tokenFile, fs::path cacheFile)
    : baseUrl_(std::move(baseUrl)),
      tokenFile_(std::move(tokenFile)),
      cacheFile_(std::move(cacheFile)) {
    // Paths are appended directly to the base, so a missing slash would run into the first path
    // segment.
    if (!baseUrl_.empty() && baseUrl_.back() != '/') baseUrl_ += '/';
}

HttpGameServices::~HttpGameServices() {
    *alive_ = false;
    // Keeps the decoding job from outliving the client. The valid() test is needed because waiting
    // on an empty future is undefined.
    if (decoding_.valid()) decoding_.wait();
}

// Queues a result that is already known, so the caller gets it from Update and not from inside its
// own call.
void HttpGameServices::Later(std::function<void()> ready) {
    auto pending = std::make_unique<Pending>();
    pending->ready = std::move(ready);
    pending_.push_back(std::move(pending));
}

// Only stores the values; the next SignIn uses them up. An empty name counts as none given.
void HttpGameServices::SetCredentials(std::string name, std::string password, bool createAccount) {
    name_ = std::move(name);
    password_ = std::move(password);
    createAccount_ = createAccount;
}

// Sends at once and queues `done` for Update. The token is copied into the header here, so callers
// must set or clear token_ before the call. `method` is a WebMethod passed as an int.
void HttpGameServices::Start(int method, const std::string& path, std::string body,
                             std::function<void(const WebRequest&)> done) {
    WebRequestOptions options;
    options.method = static_cast<WebMethod>(method);
    options.url = baseUrl_ + path;
    // 1 << 20 is 1,048,576 bytes.
    options.maxBodyBytes = 1 << 20;
    options.stallSeconds = 15;
    if (!token_.empty()) options.headers.emplace_back("Authorization", "Bearer " + token_);
    if (!body.empty()) options.headers.emplace_back("Content-Type", "application/json");
    options.body = std::move(body);
    auto pending = std::make_unique<Pending>();
    pending->request = Web::Send(std::move(options));
    pending->done = std::move(done);
    pending_.push_back(std::move(pending));
}

void HttpGameServices::SignIn(SignInDone done) {
    if (!name_.empty()) {
        SignInCredentials given{std::move(name_), std::move(password_), createAccount_};
        // A moved-from string has no guaranteed content, so the clear makes name_.empty() hold at
        // the next SignIn.
        name_.clear();
        password_.clear();  // kept no longer than the one attempt
        SignInWith(std::move(given), std::move(done));
        return;
    }
    ReadToken();
    if (token_.empty()) {
        AskPanel(std::move(done), "No player name given");
        return;
    }
    // Tries the kept token by asking for the player's own record with it. Success refreshes the
    // display name.
    Start(int(WebMethod::Get), "api/players/" + playerId_, "",
          [this, done](const WebRequest& request) {
              const json answer = json::parse(request.text(), nullptr, false);
              if (request.Failed() || !answer.is_object() || !answer["display_name"].is_string()) {
                  // A token the server no longer knows is of no more use: the player signs in
                  // again in the panel.
                  if (request.responseCode() == 401) {
                      std::error_code ec;
                      fs::remove(tokenFile_, ec);
                      token_.clear();
                      AskPanel(done, ErrorText(request));
                      return;
                  }
                  // Failures other than 401, such as a lost connection, leave the token and its
                  // file, so a later SignIn can try them again.
                  done(false, ErrorText(request));
                  return;
              }
              playerName_ = answer["display_name"];
              SignedIn(done);
          });
}

void HttpGameServices::AskPanel(SignInDone done, std::string noPanelError) {
    // The panel may hold its answer longer than this client lives. The weak pointer lets the
    // callback notice that before it touches `this`.
    std::weak_ptr<bool> alive = alive_;
    const bool asked = GameServices::AskForCredentials(
        [this, alive, done](std::optional<SignInCredentials> credentials) {
            if (alive.expired()) return;
            if (!credentials) {
                Later([done] { done(false, std::string(kCancelled)); });
                return;
            }
            SignInWith(std::move(*credentials), done);
        });
    // A refused prompt never calls the answer, so the failure is reported from here, through the
    // queue.
    if (!asked) Later([done, error = std::move(noPanelError)] { done(false, error); });
}

void HttpGameServices::SignInWith(SignInCredentials credentials, SignInDone done) {
    const json body = {{"name", credentials.name}, {"password", credentials.password}};
    // Cleared before Start, so the request goes out on the credentials alone, without an old token
    // in its header.
    token_.clear();
    Start(int(WebMethod::Post), credentials.createAccount ? "api/accounts" : "api/sessions",
          body.dump(), [this, done](const WebRequest& request) {
              const json answer = json::parse(request.text(), nullptr, false);
              if (request.Failed() || !answer.is_object() || !answer["token"].is_string() ||
                  !answer["player"].is_object() || !answer["player"]["id"].is_string() ||
                  !answer["player"]["display_name"].is_string()) {
                  done(false, ErrorText(request));
                  return;
              }
              token_ = answer["token"];
              playerId_ = answer["player"]["id"];
              playerName_ = answer["player"]["display_name"];
              // Comes after the three assignments, since it saves the token, id and name together.
              WriteToken();
              SignedIn(done);
          });
}

// The counter moves before FetchPicture, which captures it to mark its request. `done` runs last,
// so the game's callback finds the sign-in state complete.
void HttpGameServices::SignedIn(SignInDone done) {
    signedIn_ = true;
    ++session_;
    picture_.reset();
    FetchPicture();
    done(true, "");
}

void HttpGameServices::FetchPicture() {
    const int session = session_;
    Start(int(WebMethod::Get), "api/players/" + playerId_ + "/picture", "",
          [this, session](const WebRequest& request) {
              // The session may have changed while the request ran: a fetch begun in session 3 is
              // dropped once SignOut has made it 4. Failures are silent and just leave the player
              // without a picture.
              if (session != session_ || request.Failed() || request.text().empty()) return;
              if (decoding_.valid()) decoding_.wait();  // an earlier session's, dropped
              // Kept beside the future because the session can change again during decoding;
              // Update compares the two. The job takes its own copy of the bytes, as the request
              // is freed when Update ends.
              decodingSession_ = session;
              decoding_ = OffFrame(
                  [bytes = request.text()] { return DecodePlayerPicture(bytes, kMaxPictureSide); });
          });
}

void HttpGameServices::SignOut() {
    // Must precede token_.clear(), because the request needs the token in its header. The empty
    // callback means nobody waits for the answer; the local state goes at once.
    if (!token_.empty()) Start(int(WebMethod::Delete), "api/sessions/current", "", {});
    signedIn_ = false;
    ++session_;
    picture_.reset();
    token_.clear();
    playerId_.clear();
    playerName_.clear();
    std::error_code ec;
    fs::remove(tokenFile_, ec);
}

// Takes over nothing unless both token and id are strings, as the id is part of the request paths.
// The name is optional, since the server's answer replaces it.
void HttpGameServices::ReadToken() {
    const auto saved = ReadJsonFile(tokenFile_);
    if (!saved || !(*saved)["token"].is_string() || !(*saved)["id"].is_string()) return;
    token_ = (*saved)["token"];
    playerId_ = (*saved)["id"];
    if ((*saved)["name"].is_string()) playerName_ = (*saved)["name"];
}

void HttpGameServices::WriteToken() const {
    WriteOwnerOnly(tokenFile_,
                   json{{"token", token_}, {"id", playerId_}, {"name", playerName_}}.dump());
}

// Stores the player's id so that ReadCopy can refuse another player's copy. Played time is saved
// in milliseconds at 10,000 ticks each: 15,009,999 ticks become 1500, and ReadCopy turns that into
// 15,000,000.
void HttpGameServices::KeepCopy() const {
    WriteOwnerOnly(cacheFile_, json{{"player", playerId_},
                                    {"version", openVersion_},
                                    {"data", Base64(openData_)},
                                    {"played_ms", openPlayed_.ticks / 10'000},
                                    {"description", openDescription_}}
                                   .dump());
}

bool HttpGameServices::ReadCopy() {
    const auto copy = ReadJsonFile(cacheFile_);
    if (!copy || (*copy)["player"] != playerId_ || !(*copy)["data"].is_string() ||
        !(*copy)["version"].is_number_integer())
        return false;
    // Decoded before the open* fields are touched, so a damaged copy leaves the game opened
    // earlier intact.
    const auto data = FromBase64((*copy)["data"]);
    if (!data) return false;
    openVersion_ = (*copy)["version"];
    openData_ = *data;
    openPlayed_ = {(*copy)["played_ms"].is_number_integer()
                       ? (*copy)["played_ms"].get<int64_t>() * 10'000
                       : 0};
    openDescription_ =
        (*copy)["description"].is_string() ? (*copy)["description"].get<std::string>() : "";
    return true;
}

void HttpGameServices::OpenSavedGame(std::string_view name, OpenDone done) {
    const std::string saveName(name);
    if (!signedIn_) {
        auto pending = std::make_unique<Pending>();
        // Handle 0 marks a game that was not opened. Real handles count up from 1, and reading and
        // committing test for 0.
        pending->ready = [done, saveName] {
            done(ServiceStatus::AuthenticationError, SavedGame{saveName, "", {}, 0});
        };
        pending_.push_back(std::move(pending));
        return;
    }
    Start(int(WebMethod::Get), "api/players/" + playerId_ + "/saves/" + saveName, "",
          [this, done, saveName](const WebRequest& request) {
              const json answer = json::parse(request.text(), nullptr, false);
              // Stays empty when the request failed, the answer has the wrong form or the Base64
              // is bad, so one branch below handles them together.
              std::optional<std::string> data;
              if (!request.Failed() && answer.is_object() && answer["data"].is_string())
                  data = FromBase64(answer["data"]);
              if (!data) {
                  // Unreachable: the copy last opened on this device serves.
                  if (request.isNetworkError() && ReadCopy()) {
                      done(ServiceStatus::Success,
                           SavedGame{saveName, openDescription_, openPlayed_, nextHandle_++});
                      return;
                  }
                  // A 200 answer with an unusable body maps to Success here and is turned into
                  // InternalError below, so the caller never sees success without data.
                  const ServiceStatus status =
                      StatusOfAnswer(request.isNetworkError(), request.responseCode());
                  done(status == ServiceStatus::Success ? ServiceStatus::InternalError : status,
                       SavedGame{saveName, "", {}, 0});
                  return;
              }
              // CommitSavedGame sends this back as base_version.
              openVersion_ = answer.value("version", int64_t(0));
              openData_ = *data;
              openPlayed_ = {answer.value("played_time_ms", int64_t(0)) * 10'000};
              openDescription_ = answer.value("description", std::string());
              // Needs the open* fields already set, since it writes those to the cache file.
              KeepCopy();
              done(ServiceStatus::Success,
                   SavedGame{saveName, openDescription_, openPlayed_, nextHandle_++});
          });
}

void HttpGameServices::ReadSavedGame(const SavedGame& game, ReadDone done) {
    auto pending = std::make_unique<Pending>();
    const bool opened = game.handle != 0;
    // Opening has already brought the data, so no request is needed. The bytes are copied now, and
    // a later open or commit cannot change what this read delivers.
    std::vector<uint8_t> bytes(openData_.begin(), openData_.end());
    pending->ready = [done, opened, bytes = std::move(bytes)] {
        done(opened ? ServiceStatus::Success : ServiceStatus::BadInputError, bytes);
    };
    pending_.push_back(std::move(pending));
}

void HttpGameServices::CommitSavedGame(const SavedGame& game, std::vector<uint8_t> data,
                                       const SavedGameUpdate& update, CommitDone done) {
    if (!signedIn_ || game.handle == 0) {
        auto pending = std::make_unique<Pending>();
        // Being signed out takes precedence: with handle 0 as well, the status is still
        // AuthenticationError.
        const ServiceStatus status =
            signedIn_ ? ServiceStatus::BadInputError : ServiceStatus::AuthenticationError;
        pending->ready = [done, status, game] { done(status, game); };
        pending_.push_back(std::move(pending));
        return;
    }
    const std::string bytes(data.begin(), data.end());
    const json body = {{"base_version", openVersion_},
                       {"data", Base64(bytes)},
                       {"played_time_ms", update.playedTime.ticks / 10'000},
                       {"description", update.description}};
    Start(int(WebMethod::Put), "api/players/" + playerId_ + "/saves/" + game.name, body.dump(),
          [this, done, game, bytes](const WebRequest& request) {
              const json answer = json::parse(request.text(), nullptr, false);
              if (request.Failed() || !answer.is_object() || !answer["save"].is_object()) {
                  const ServiceStatus status =
                      StatusOfAnswer(request.isNetworkError(), request.responseCode());
                  done(status == ServiceStatus::Success ? ServiceStatus::InternalError : status,
                       game);
                  return;
              }
              const json& save = answer["save"];
              // The next commit is based on the version the server reports: after base 7 and an
              // answer of 8, it sends 8. An answer without a version keeps the old one.
              openVersion_ = save.value("version", openVersion_);
              openPlayed_ = {save.value("played_time_ms", int64_t(0)) * 10'000};
              openDescription_ = save.value("description", std::string());
              // The bytes enter openData_ and the cache file only when the server says it wrote
              // them; a missing `written` counts as false. The status is Success either way, with
              // the server's metadata.
              if (answer.value("written", false)) {
                  openData_ = bytes;
                  KeepCopy();
              }
              done(ServiceStatus::Success,
                   SavedGame{game.name, openDescription_, openPlayed_, game.handle});
          });
}

void HttpGameServices::ReportProgress(std::string_view achievementId, double percent,
                                      ReportDone done) {
    if (!signedIn_) {
        auto pending = std::make_unique<Pending>();
        // `done` may be empty here, so it is tested before the call, as in the request's callback
        // below.
        pending->ready = [done] {
            if (done) done(false);
        };
        pending_.push_back(std::move(pending));
        return;
    }
    Start(int(WebMethod::Post),
          "api/players/" + playerId_ + "/achievements/" + std::string(achievementId),
          json{{"progress", percent}}.dump(), [done](const WebRequest& request) {
              if (done) done(!request.Failed());
          });
}

void HttpGameServices::Update() {
    // A zero wait only polls, so a slow decode never holds up the frame. get() then empties the
    // future, and valid() stays false until the next picture.
    if (decoding_.valid() &&
        decoding_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        std::optional<PlayerPicture> picture = decoding_.get();
        // Drops a picture whose session has ended during decoding.
        if (picture && decodingSession_ == session_ && signedIn_ && !picture_)
            picture_ = std::make_unique<PlayerPicture>(std::move(*picture));
    }
    // Completions may start requests of their own: take the finished ones out first.
    std::vector<std::unique_ptr<Pending>> finished;
    // Keeps the queue's order among finished entries, while a slow request does not hold back
    // those behind it.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!(*it)->request || (*it)->request->isDone()) {
            finished.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // Entries queued by these callbacks go into pending_ and wait for the next Update. The
    // finished requests are freed on return, so a callback must copy what it wants to keep.
    for (auto& pending : finished) {
        if (pending->ready) pending->ready();
        if (pending->request && pending->done) pending->done(*pending->request);
    }
}

}  // namespace qm
