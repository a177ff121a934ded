#include "platform/bundle/bundle_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/base/files.h"
#include "platform/base/system.h"
#include "platform/bundle/bundle_hash.h"
#include "platform/net/web_request.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// Runs a job off the frame thread; its future tells when it is done. A browser page has one
// thread: there the job runs at once, and the frame waits for that one hash or open.
template <class F, class... Args>
auto OffFrame(F job, Args... args) {
#ifdef __EMSCRIPTEN__
    std::promise<decltype(job(std::move(args)...))> done;
    done.set_value(job(std::move(args)...));
    return done.get_future();
#else
    return std::async(std::launch::async, job, std::move(args)...);
#endif
}

constexpr std::string_view kPartialSuffix = ".partial";
constexpr std::string_view kETagSuffix = ".etag";
constexpr std::string_view kVerifiedSuffix = ".verified";

fs::path VerifiedFile(const fs::path& version) {
    return fs::path(version.string() + std::string(kVerifiedSuffix));
}

// What a verified copy looked like when its bytes were last found to hash to its version: its
// size and modification time. Any write to the file changes them.
std::string Fingerprint(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    return std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
}

// Remembers that `file` holds its version's bytes now (best effort: without the note the next
// open hashes the file again).
void NoteVerified(const fs::path& file) {
    if (const std::string print = Fingerprint(file); !print.empty())
        (void)WriteDurable(VerifiedFile(file), print + "\n");
}

// Opens a cached version. Its bytes are hashed against the version the first time it is opened
// after being stored or changed (a copy left by an older game, a file another program touched);
// after that the note beside it stands for the check until the file changes. A copy that does
// not match its version, or is no bundle, is removed (it could never open).
Result<std::unique_ptr<Bundle>> OpenCached(const fs::path& file, Hash128 version) {
    using R = Result<std::unique_ptr<Bundle>>;
    std::error_code ec;
    const fs::path note = VerifiedFile(file);
    const auto noted = Files::Current().Read(note, 256);
    const std::string print = Fingerprint(file);
    if (print.empty() || !noted || std::string(noted->begin(), noted->end()) != print + "\n") {
        auto hash = BundleHashOfFile(file);
        if (!hash) return R::Fail("Cannot read the cached bundle: " + hash.error());
        if (Hash128::Parse(*hash) != version) {
            fs::remove(file, ec);
            fs::remove(note, ec);
            return R::Fail("Cached bundle is damaged: expected " + version.ToString() + ", got " +
                           *hash);
        }
        NoteVerified(file);
    }
    auto bundle = Bundle::Open(file);
    if (!bundle) {
        fs::remove(file, ec);
        fs::remove(note, ec);
        return R::Fail("Cached bundle is damaged: " + bundle.error());
    }
    return bundle;
}

// A finished download: its bytes must hash to the version before it becomes that version.
Result<std::unique_ptr<Bundle>> VerifyAndStore(fs::path partial, fs::path etag, fs::path target,
                                               Hash128 version) {
    using R = Result<std::unique_ptr<Bundle>>;
    std::error_code ec;
    auto hash = BundleHashOfFile(partial);
    if (!hash) return R::Fail("Cannot read the downloaded bundle: " + hash.error());
    if (Hash128::Parse(*hash) != version) {
        fs::remove(partial, ec);
        fs::remove(etag, ec);
        return R::Fail("Downloaded bundle does not match its version: expected " +
                       version.ToString() + ", got " + *hash);
    }
    fs::rename(partial, target, ec);
    if (ec) return R::Fail("Cannot store the downloaded bundle: " + ec.message());
    fs::remove(etag, ec);
    NoteVerified(target);
    return OpenCached(target, version);
}

// The first line of a small file, or "" when it is missing, unreadable or not small.
std::string ReadSmallFile(const fs::path& path) {
    const auto bytes = Files::Current().Read(path, 4096);
    if (!bytes) return {};
    std::string text(bytes->begin(), std::find(bytes->begin(), bytes->end(), '\n'));
    return text.size() > 256 ? std::string() : text;
}

}  // namespace

// ---- BundleCache

BundleCache BundleCache::Current() { return BundleCache(System::CacheDir() / "bundles"); }

fs::path BundleCache::VersionFile(std::string_view bundleName, Hash128 version) const {
    return root_ / std::string(bundleName) / version.ToString();
}
fs::path BundleCache::PartialFile(std::string_view bundleName, Hash128 version) const {
    return root_ / std::string(bundleName) / (version.ToString() + std::string(kPartialSuffix));
}
fs::path BundleCache::ETagFile(std::string_view bundleName, Hash128 version) const {
    return root_ / std::string(bundleName) / (version.ToString() + std::string(kETagSuffix));
}

std::vector<Hash128> BundleCache::GetCachedVersions(std::string_view bundleName) const {
    std::vector<std::pair<fs::file_time_type, Hash128>> found;
    std::error_code ec;
    for (fs::directory_iterator it(root_ / std::string(bundleName), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const Hash128 version = Hash128::Parse(it->path().filename().string());
        if (!version.isValid() || version.ToString() != it->path().filename().string()) continue;
        found.emplace_back(it->last_write_time(ec), version);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second.ToString() < b.second.ToString();
    });
    std::vector<Hash128> versions;
    for (auto& [time, version] : found)
        versions.push_back(version);
    return versions;
}

bool BundleCache::IsVersionCached(std::string_view bundleName, Hash128 version) const {
    if (!version.isValid()) return false;
    std::error_code ec;
    return fs::is_regular_file(VersionFile(bundleName, version), ec);
}

bool BundleCache::ClearOtherCachedVersions(std::string_view bundleName, Hash128 keep) const {
    bool ok = true;
    std::error_code ec;
    const std::string kept = keep.ToString();
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(root_ / std::string(bundleName), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // A version, or a download of one, by its 32 digits; other files are not ours.
        if (file.size() < 32 || !Hash128::Parse(std::string_view(file).substr(0, 32)).isValid())
            continue;
        const std::string_view rest = std::string_view(file).substr(32);
        if (!rest.empty() && rest != kPartialSuffix && rest != kETagSuffix &&
            rest != kVerifiedSuffix)
            continue;
        if (file.compare(0, 32, kept) == 0) continue;
        doomed.push_back(it->path());
    }
    for (const fs::path& file : doomed) {
        std::error_code removeError;
        fs::remove(file, removeError);
        if (removeError) ok = false;
    }
    return ok;
}

std::string BundleCache::BundleNameOfUrl(std::string_view url) {
    // The path: after "scheme://authority", before "?" or "#".
    std::string_view path = url;
    if (const auto scheme = path.find("://"); scheme != std::string_view::npos) {
        path.remove_prefix(scheme + 3);
        const auto slash = path.find('/');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    path = path.substr(0, path.find_first_of("?#"));
    std::string_view file =
        path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    return std::string(file.substr(0, file.find('.')));
}

// ---- BundleRequest

std::shared_ptr<BundleRequest> BundleRequest::GetAssetBundle(std::string url, Hash128 version,
                                                             BundleCache cache) {
    return std::make_shared<BundleRequest>(std::move(url), version, std::move(cache));
}

BundleRequest::BundleRequest(std::string url, Hash128 version, BundleCache cache)
    : url_(std::move(url)),
      version_(version),
      cache_(std::move(cache)),
      name_(BundleCache::BundleNameOfUrl(url_)) {}

// A hash or an open still running finishes first (std::future waits): at most the time of
// hashing one bundle.
BundleRequest::~BundleRequest() = default;

void BundleRequest::Send() {
    if (stage_ != Stage::Idle) return;
    if (name_.empty()) {
        Finish(Result<std::unique_ptr<Bundle>>::Fail("No bundle name in " + url_));
        return;
    }
    if (!version_.isValid()) {
        Finish(Result<std::unique_ptr<Bundle>>::Fail("Invalid bundle version"));
        return;
    }
    if (cache_.IsVersionCached(name_, version_)) {
        fromCache_ = true;
        stage_ = Stage::Opening;
        job_ = OffFrame(OpenCached, cache_.VersionFile(name_, version_), version_);
        return;
    }
    std::error_code ec;
    fs::create_directories(cache_.Root() / name_, ec);
    if (ec) {
        Finish(Result<std::unique_ptr<Bundle>>::Fail("Cannot create the bundle cache: " +
                                                     ec.message()));
        return;
    }
    StartDownload(true);
}

void BundleRequest::StartDownload(bool resume) {
    WebRequestOptions options;
    options.url = url_;
    options.bodyFile = cache_.PartialFile(name_, version_);
    std::error_code ec;
    const std::uint64_t have =
        fs::is_regular_file(options.bodyFile, ec) ? fs::file_size(options.bodyFile, ec) : 0;
    const std::string etag = ReadSmallFile(cache_.ETagFile(name_, version_));
    // Only a download whose entity tag is known continues: without it the bytes could belong
    // to another file, and the hash would catch that only at the end.
    if (resume && !ec && have > 0 && !etag.empty()) {
        options.resumeFrom = have;
        options.ifRange = etag;
        resumed_ = true;
    } else {
        resumed_ = false;
    }
    etagSaved_ = false;
    web_ = Web::Send(std::move(options));
    stage_ = Stage::Downloading;
}

void BundleRequest::Finish(Result<std::unique_ptr<Bundle>> result) {
    if (result) {
        bundle_ = std::move(*result);
        progress_ = 1;
    } else {
        error_ = result.error();
    }
    stage_ = Stage::Done;
}

void BundleRequest::Poll() {
    if (stage_ == Stage::Downloading) {
        WebRequest& web = *web_;
        // Keep the entity tag as soon as it is known: a download cut off later resumes by it.
        if (!etagSaved_) {
            if (auto etag = web.GetResponseHeader("ETag"); etag && web.responseCode() / 100 == 2) {
                std::ofstream(cache_.ETagFile(name_, version_), std::ios::trunc) << *etag << "\n";
                etagSaved_ = true;
            }
        }
        progress_ = web.downloadProgress();
        if (!web.isDone()) return;
        if (web.Failed()) {
            // A stored piece the server no longer has a continuation for: start over once.
            if (resumed_ && web.responseCode() == 416) {
                std::error_code ec;
                fs::remove(cache_.PartialFile(name_, version_), ec);
                fs::remove(cache_.ETagFile(name_, version_), ec);
                StartDownload(false);
                return;
            }
            Finish(Result<std::unique_ptr<Bundle>>::Fail(web.error()));
            return;
        }
        stage_ = Stage::Verifying;
        job_ = OffFrame(VerifyAndStore, cache_.PartialFile(name_, version_),
                        cache_.ETagFile(name_, version_), cache_.VersionFile(name_, version_),
                        version_);
        return;
    }
    if (stage_ == Stage::Opening || stage_ == Stage::Verifying) {
        if (job_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        Finish(job_.get());
    }
}

bool BundleRequest::isDone() {
    Poll();
    return stage_ == Stage::Done;
}

float BundleRequest::progress() {
    Poll();
    return progress_;
}

bool BundleRequest::Failed() {
    Poll();
    return stage_ == Stage::Done && !error_.empty();
}

const std::string& BundleRequest::error() {
    Poll();
    return error_;
}

std::optional<std::string> BundleRequest::GetResponseHeader(std::string_view name) {
    Poll();
    if (!web_) return std::nullopt;
    auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    if (same(name, "Content-Length")) {
        if (!web_->totalBytes()) return std::nullopt;
        return std::to_string(*web_->totalBytes());
    }
    return web_->GetResponseHeader(name);
}

std::unique_ptr<Bundle> BundleRequest::TakeBundle() {
    Poll();
    return std::move(bundle_);
}

WaitUntil BundleRequest::Wait() {
    return WaitUntil([self = weak_from_this()] {
        auto request = self.lock();
        return !request || request->isDone();
    });
}

}  // namespace qm
