#pragma once
// The level content bundle "levels": at start-up the server's manifest names the current
// version; a cached copy of it is opened, else it is downloaded (on a metered connection only
// after the player agrees in the consent dialog), verified and cached; without any connection
// the cached copy is opened, or the no-connection dialog is shown when there is none. The
// object survives every scene change and keeps the opened bundle for the level map and the
// game scene.
//
// Where a networked attempt would end with no bundle and nothing on screen (the manifest
// could not be fetched, its hash is unusable, the bundle request failed), the cached copy is
// opened instead when there is one, else the no-connection dialog offers the restart: the
// loader never waits for ever.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "content/network.h"
#include "platform/bundle/bundle.h"
#include "platform/bundle/bundle_cache.h"
#include "platform/bundle/hash128.h"
#include "platform/scene/component.h"
#include "platform/scene/singleton.h"
#include "platform/scene/task.h"
#include "platform/ui/text.h"

namespace qm {

class Dialog;

class LoadLevelBundles final : public Component {
public:
    static void Describe(ComponentType<LoadLevelBundles>& type);
    static inline Singleton<LoadLevelBundles> Instance;

    static constexpr std::string_view BundleName = "levels";
    // The content server's base URL: the build setting, unless --content-url or
    // $QM_CONTENT_URL gave another. Ends with "/".
    static std::string BaseUrl();
    static std::string BundleUrl() { return BaseUrl() + std::string(BundleName); }
    static std::string ManifestUrl() { return BundleUrl() + ".manifest"; }

    void Awake() override;
    void Start() override;

    // The opened bundle (nullptr until a bundle request succeeded), and whether the loader
    // was told to stop waiting (RestartLoaderScene).
    qm::Bundle* Bundle() const { return _bundle.get(); }
    bool BundleError() const { return _bundleError; }

    // Bound to the dialogs' buttons in the loader scene.
    void HideDialogNoInternet();
    void HideDialogNeedDownload();
    void LoadWithMobile();
    void RestartLoaderScene();

    // Removes every cached version of the bundle at `url` but `hash`.
    void ClearOtherCachedVersionsCache(std::string url, Hash128 hash);

    // The version in a manifest: the sixth line's text between its first and second colon,
    // trimmed, as 32 hexadecimal digits; the invalid (zero) hash when there is none.
    static Hash128 GetHashFromManifest(std::string_view manifest);
    // The file name without extension of the URL's path ("levels").
    static std::string GetFileNameFromUrl(std::string_view url);
    // The size line while downloading: "28.2 / 50.0 MB" for a Content-Length of 52,428,800
    // bytes at progress 0.5 (see the .cpp for the arithmetic).
    static std::string DownloadSizeText(std::int64_t contentLength, float progress);
    // What replaces "{size}" in the consent dialog: whole MiB rounded toward zero, "10Mb".
    static std::string DialogSizeText(int fileSize);

    float progress = 0;  // the bundle request's progress, 0 to 1
    Hash128 globalHash;  // the version waiting for the player's consent
    WeakRef<Node> textLoading;
    WeakRef<Node> textDownload;

private:
    void ShowDialogNoInternet();
    void ShowDialogNeedDownload(int fileSize);
    void StartLoadBundle(NetworkTypeEnum networkType);
    Task LoadBundleTask(NetworkTypeEnum networkType);
    Task DownloadOrGetFromCacheBundle(std::string url, Hash128 hash, bool download);
    Task ProgressTask(std::shared_ptr<BundleRequest> request);
    Task GetConntentLength(std::string url, std::function<void(int)> response);
    // No bundle and nothing shown: the cached copy when there is one (once), else the dialog.
    void EndWithoutBundle();
    Dialog* GetDialog() const;

    WeakRef<Text> _textLoadingText;
    WeakRef<Text> _textDownloadText;
    bool _isDownload = false;
    bool _bundleError = false;
    bool _cacheFallbackTried = false;
    std::unique_ptr<qm::Bundle> _bundle;
};

}  // namespace qm
