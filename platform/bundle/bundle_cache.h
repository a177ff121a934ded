#pragma once
// The device's cache of content bundles: a folder per bundle name holding one file per version,
// named by the version's 32 hexadecimal digits:
//
//     <cache>/bundles/levels/0123456789abcdef0123456789abcdef
//
// A download goes to "<version>.partial" beside it (with "<version>.etag", the server's entity
// tag, so that a cut-off download continues where it stopped and only while the server's file
// is the same) and becomes a cached version only once it is complete, its bytes hash to the
// version, and it has been renamed into place. "<version>.verified" beside a version notes its
// size and time when its bytes last hashed to the version: a version is hashed again before it
// opens whenever the note is missing or the file has changed since. A file that does not match
// its version or fails to open as a bundle is removed, so a damaged copy never stands in the way
// of a fresh download.
//
//     auto request = BundleRequest::GetAssetBundle(url, version);
//     request->Send();
//     co_await request->Wait();
//     if (request->Failed()) Log::Error(request->error());
//     else bundle = request->TakeBundle();
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/bundle/bundle.h"
#include "platform/bundle/hash128.h"
#include "platform/scene/task.h"

namespace qm {

class WebRequest;

class BundleCache {
public:
    explicit BundleCache(std::filesystem::path root) : root_(std::move(root)) {}
    // The game's cache: "bundles" in System::CacheDir().
    static BundleCache Current();

    const std::filesystem::path& Root() const { return root_; }

    // The cached versions of a bundle, the most recently stored first.
    std::vector<Hash128> GetCachedVersions(std::string_view bundleName) const;
    bool IsVersionCached(std::string_view bundleName, Hash128 version) const;
    // Removes every cached version of the bundle but `keep`, unfinished downloads of other
    // versions included. False when a file could not be removed.
    bool ClearOtherCachedVersions(std::string_view bundleName, Hash128 keep) const;

    std::filesystem::path VersionFile(std::string_view bundleName, Hash128 version) const;
    std::filesystem::path PartialFile(std::string_view bundleName, Hash128 version) const;
    std::filesystem::path ETagFile(std::string_view bundleName, Hash128 version) const;

    // The bundle's name in the cache: the last segment of the URL's path without its
    // extension ("http://host/content/levels.bundle?x=1" -> "levels").
    static std::string BundleNameOfUrl(std::string_view url);

private:
    std::filesystem::path root_;
};

// One request for a version of a bundle: opened from the cache when that version is there,
// else downloaded (resuming an earlier cut-off download), verified and stored. Its state
// advances on the frame thread when it is read; hashing and opening run on a worker thread.
class BundleRequest : public std::enable_shared_from_this<BundleRequest> {
public:
    static std::shared_ptr<BundleRequest> GetAssetBundle(
        std::string url, Hash128 version, BundleCache cache = BundleCache::Current());
    BundleRequest(std::string url, Hash128 version, BundleCache cache);
    ~BundleRequest();
    BundleRequest(const BundleRequest&) = delete;
    BundleRequest& operator=(const BundleRequest&) = delete;

    // Starts the request (once; later calls do nothing).
    void Send();

    bool isDone();
    // 0 to 1: the download's share received (a resumed download counts what it started
    // with); 1 once done, or the last value when it failed.
    float progress();
    bool Failed();
    // What went wrong: the transfer's or the server's error, a download whose bytes do not
    // match the version, a file that is no bundle. "" when nothing did.
    const std::string& error();
    // The download's response headers ("Content-Length" is the bundle's full size, also for
    // a resumed download); none for a bundle opened from the cache.
    std::optional<std::string> GetResponseHeader(std::string_view name);
    // Whether the request was served from the cache.
    bool fromCache() const { return fromCache_; }
    // The opened bundle, once done without failure (nullptr after the first call).
    std::unique_ptr<Bundle> TakeBundle();

    // For a task: co_await request->Wait();
    WaitUntil Wait();

    const std::string& url() const { return url_; }
    Hash128 version() const { return version_; }

private:
    enum class Stage { Idle, Opening, Downloading, Verifying, Done };
    void Poll();
    void StartDownload(bool resume);
    void Finish(Result<std::unique_ptr<Bundle>> result);

    std::string url_;
    Hash128 version_;
    BundleCache cache_;
    std::string name_;
    Stage stage_ = Stage::Idle;
    bool fromCache_ = false;
    bool resumed_ = false;
    bool etagSaved_ = false;
    float progress_ = 0;
    std::string error_;
    std::shared_ptr<WebRequest> web_;
    std::future<Result<std::unique_ptr<Bundle>>> job_;
    std::unique_ptr<Bundle> bundle_;
};

}  // namespace qm
