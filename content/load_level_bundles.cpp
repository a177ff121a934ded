/*
 * Gets one content bundle open at start-up, over the network or from the cache, and holds it in
 * the component. Start picks the path by connection type, and each path that opens a bundle goes
 * through DownloadOrGetFromCacheBundle. The tasks are coroutines that suspend on requests, so they
 * share state through members: _isDownload keeps the progress loop alive, globalHash carries the
 * version across the consent dialog, and _cacheFallbackTried limits the fallback to one attempt.
 * Failed requests and an unusable hash end in EndWithoutBundle.
 */
#include "content/load_level_bundles.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "build_settings.h"
#include "menu/dialog.h"
#include "platform/app/app.h"
#include "platform/base/float_text.h"
#include "platform/base/log.h"
#include "platform/net/web_request.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_manager.h"

namespace qm {

namespace {

// Copies no text: the pieces are views into `text` and are valid only while its storage lives.
// Empty pieces are kept and there is always at least one, so "a::b" gives "a", "" and "b".
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

// Rounds to one decimal place, halves to even (as the display has always rounded).
double RoundOneDecimal(double value) {
    // nearbyint follows the current rounding mode, so the mode is set for this one call and then
    // put back. For example 0.25 becomes 2.5, then 2, then 0.2.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value * 10.0) / 10.0;
    std::fesetround(mode);
    return rounded;
}

// Fixed point with one decimal, whatever the culture: "28.2".
std::string F1(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

void SetLabel(const WeakRef<Text>& label, std::string text) {
    if (label) label->text = std::move(text);
}

}  // namespace

void LoadLevelBundles::Describe(ComponentType<LoadLevelBundles>& type) {
    type.Field("textLoading", &LoadLevelBundles::textLoading);
    type.Field("textDownload", &LoadLevelBundles::textDownload);
    type.Operation("HideDialogNoInternet", &LoadLevelBundles::HideDialogNoInternet);
    type.Operation("HideDialogNeedDownload", &LoadLevelBundles::HideDialogNeedDownload);
    type.Operation("LoadWithMobile", &LoadLevelBundles::LoadWithMobile);
    type.Operation("RestartLoaderScene", &LoadLevelBundles::RestartLoaderScene);
}

std::string LoadLevelBundles::BaseUrl() {
    std::string url = ContentUrlOverride().empty() ? std::string(BuildSettings::kContentBaseUrl)
                                                   : ContentUrlOverride();
    // BundleUrl appends the bundle name directly, so the slash has to be there; an empty base
    // becomes "/".
    if (url.empty() || url.back() != '/') url += '/';
    return url;
}

// ---- Creation and first frame.

void LoadLevelBundles::Awake() {
    // Only the component that wins the claim is kept across scene changes.
    if (!ClaimInstance(Instance, *this)) return;
    DontDestroyOnLoad(Owner());
}

void LoadLevelBundles::Start() {
    const NetworkTypeEnum networkType = Network::GetCurrentNetworkType();
    if (networkType == NetworkTypeEnum::Mobile || networkType == NetworkTypeEnum::WiFi) {
        StartLoadBundle(networkType);
        return;
    }
    // No connection: the cached copy, without asking the server anything.
    const std::vector<Hash128> cached = BundleCache::Current().GetCachedVersions(BundleName);
    if (cached.empty()) {
        ShowDialogNoInternet();
        return;
    }
    _cacheFallbackTried = true;  // this is the cached copy: if it fails, only the dialog is left
    // With no manifest to name a version, the first one the cache lists is taken. There is
    // normally just one, because a successful load clears the others.
    StartTask(DownloadOrGetFromCacheBundle(BundleUrl(), cached.front(), false));
}

// The labels are looked up before the task starts because ProgressTask writes to them. The offline
// path in Start can skip this, since it passes `download` as false and so starts no ProgressTask.
void LoadLevelBundles::StartLoadBundle(NetworkTypeEnum networkType) {
    if (textLoading) _textLoadingText = textLoading->Get<Text>();
    if (textDownload) _textDownloadText = textDownload->Get<Text>();
    StartTask(LoadBundleTask(networkType));
}

// ---- The networked load.

Task LoadLevelBundles::LoadBundleTask(NetworkTypeEnum networkType) {
    std::shared_ptr<WebRequest> manifest = Web::Get(ManifestUrl());
    co_await manifest->Wait();
    if (manifest->Failed()) {
        Log::Error(manifest->error());
        EndWithoutBundle();
        co_return;
    }
    const Hash128 hash = GetHashFromManifest(manifest->text());
    if (!hash.isValid()) {
        Log::Error("Hash is Invalid");
        EndWithoutBundle();
        co_return;
    }
    // A cached copy of the current version is opened before the connection type is looked at, so a
    // metered connection asks for consent only when there is something to download.
    if (BundleCache::Current().IsVersionCached(GetFileNameFromUrl(BundleUrl()), hash)) {
        co_await DownloadOrGetFromCacheBundle(BundleUrl(), hash, false);
        co_return;
    }
    if (networkType == NetworkTypeEnum::Mobile) {
        int size = 0;
        // The callback writes to a local of this coroutine by reference, which relies on the
        // co_await: the frame stays alive, suspended, until the inner task ends. An unknown size
        // arrives as -1.
        co_await GetConntentLength(BundleUrl(), [&size](int length) { size = length; });
        globalHash = hash;
        ShowDialogNeedDownload(size);
        co_return;
    }
    co_await DownloadOrGetFromCacheBundle(BundleUrl(), hash, true);
}

// `download` only decides whether progress is displayed; the request is built and sent the same
// way for a cached copy. The URL is taken by value because the coroutine can outlive the caller's
// temporary string.
Task LoadLevelBundles::DownloadOrGetFromCacheBundle(std::string url, Hash128 hash, bool download) {
    std::shared_ptr<BundleRequest> request = BundleRequest::GetAssetBundle(url, hash);
    // Set before ProgressTask is started, whose loop would otherwise find the flag false and end
    // without showing anything.
    _isDownload = true;
    if (download) StartTask(ProgressTask(request));
    request->Send();
    co_await request->Wait();
    // ProgressTask tests the flag after each wait, so once it is cleared the final progress stored
    // below is not overwritten.
    _isDownload = false;
    progress = request->progress();
    if (request->Failed()) {
        Log::Error(request->error());
        EndWithoutBundle();
        co_return;
    }
    Log::Info("Bundle loaded");
    _bundle = request->TakeBundle();
    // Older versions go only after this one has opened, so a failed download still leaves a cached
    // copy for EndWithoutBundle.
    ClearOtherCachedVersionsCache(url, hash);
    // The request (and with it the download's state) is released with this frame.
}

// Holds its own share of the request, because it may still be in its 0.1 s wait when the
// downloading task has finished and released its share.
Task LoadLevelBundles::ProgressTask(std::shared_ptr<BundleRequest> request) {
    while (_isDownload) {
        SetLabel(_textLoadingText, "Downloading...");
        if (auto length = request->GetResponseHeader("Content-Length")) {
            std::int64_t bytes = 0;
            auto [end, ec] =
                std::from_chars(length->data(), length->data() + length->size(), bytes);
            // The whole header must be a number: "512x" parses as 512 but stops early, so the
            // label keeps its previous text.
            if (ec == std::errc() && end == length->data() + length->size())
                SetLabel(_textDownloadText, DownloadSizeText(bytes, request->progress()));
        }
        progress = request->progress();
        Log::Info("Downloading : " + FloatText(progress * 100.0f) + "%");
        co_await WaitSeconds(0.1f);
    }
}

// Answers through `response`: the size in bytes, or -1 when the request failed or the header is
// missing, malformed or too large for an int.
Task LoadLevelBundles::GetConntentLength(std::string url, std::function<void(int)> response) {
    std::shared_ptr<WebRequest> head = Web::Head(url);
    co_await head->Wait();
    if (head->Failed()) {
        Log::Error("error request [" + url + ", " + head->error() + "]");
        response(-1);
        co_return;
    }
    const std::string length = head->GetResponseHeader("Content-Length").value_or("");
    int size = 0;
    auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), size);
    response(!length.empty() && ec == std::errc() && end == length.data() + length.size() ? size
                                                                                          : -1);
}

void LoadLevelBundles::EndWithoutBundle() {
    if (!_cacheFallbackTried) {
        // Set before the fallback starts, because that task calls this method again if it fails;
        // the second call then goes straight to the dialog.
        _cacheFallbackTried = true;
        const std::vector<Hash128> cached = BundleCache::Current().GetCachedVersions(BundleName);
        if (!cached.empty()) {
            StartTask(DownloadOrGetFromCacheBundle(BundleUrl(), cached.front(), false));
            return;
        }
    }
    ShowDialogNoInternet();
}

// ---- Texts.

Hash128 LoadLevelBundles::GetHashFromManifest(std::string_view manifest) {
    const std::vector<std::string_view> lines = Split(manifest, '\n');
    if (lines.size() < 6) return {};
    const std::vector<std::string_view> parts = Split(lines[5], ':');
    if (parts.size() < 2) return {};
    // Lines are split at '\n' alone, so with CRLF line endings a '\r' is still attached here and
    // trimming removes it along with the space after the colon.
    return Hash128::Parse(Trim(parts[1]));
}

std::string LoadLevelBundles::GetFileNameFromUrl(std::string_view url) {
    return BundleCache::BundleNameOfUrl(url);
}

std::string LoadLevelBundles::DownloadSizeText(std::int64_t contentLength, float progress) {
    // Megabytes in 32-bit float arithmetic, as the display always computed them; the divisor
    // 88.53562 (not 100) makes the amount reach the total at a progress of about 0.885.
    float megabytes = static_cast<float>(contentLength);
    // Two multiplications by 1/1024 turn bytes into MiB: 52,428,800 becomes 51,200, then 50.
    megabytes = megabytes * 0.0009765625f;
    megabytes = megabytes * 0.0009765625f;
    const double total = RoundOneDecimal(megabytes);
    // With a total of 50 and a progress of 0.5 this is about 28.24, shown as 28.2. At a progress
    // of 1 it would be 56.5, which the next line holds at 50.
    double done = RoundOneDecimal(total * progress / 88.53562 * 100.0);
    if (done > total) done = total;
    return F1(done) + " / " + F1(total) + " MB";
}

// Integer division drops the fraction: 11,000,000 bytes give "10Mb", and the -1 of an unknown size
// gives "0Mb".
std::string LoadLevelBundles::DialogSizeText(int fileSize) {
    return std::to_string(fileSize / 1048576) + "Mb";
}

// ---- Dialogs and their buttons.

Dialog* LoadLevelBundles::GetDialog() const { return Dialog::Instance.Get(); }

void LoadLevelBundles::ShowDialogNoInternet() {
    if (Dialog* dialog = GetDialog(); dialog && dialog->dialogNoInternet)
        dialog->dialogNoInternet->SetActive(true);
}

void LoadLevelBundles::ShowDialogNeedDownload(int fileSize) {
    Dialog* dialog = GetDialog();
    if (!dialog || !dialog->dialogNeedDownload) return;
    if (Node* label = dialog->dialogNeedDownload->FindChild("CanvasBg/CanvasMid/TextMid")) {
        if (Text* text = label->Get<Text>()) {
            const std::string size = DialogSizeText(fileSize);
            std::string& t = text->text;
            for (auto at = t.find("{size}"); at != std::string::npos; at = t.find("{size}", at)) {
                t.replace(at, 6, size);
                // The search goes on behind the inserted text, so a replacement is not scanned
                // again.
                at += size.size();
            }
        }
    }
    dialog->dialogNeedDownload->SetActive(true);
}

void LoadLevelBundles::HideDialogNoInternet() {
    if (Dialog* dialog = GetDialog(); dialog && dialog->dialogNoInternet)
        dialog->dialogNoInternet->SetActive(false);
}

void LoadLevelBundles::HideDialogNeedDownload() {
    if (Dialog* dialog = GetDialog(); dialog && dialog->dialogNeedDownload)
        dialog->dialogNeedDownload->SetActive(false);
}

// Runs the download that LoadBundleTask put off, with the hash it left in globalHash. The dialog
// stays as it is; HideDialogNeedDownload closes it.
void LoadLevelBundles::LoadWithMobile() {
    StartTask(DownloadOrGetFromCacheBundle(BundleUrl(), globalHash, true));
}

void LoadLevelBundles::RestartLoaderScene() {
    SceneManager::LoadSceneAsync(SceneManager::ActiveScene().BuildIndex());
    _bundleError = true;
    // Awake made the owner survive scene changes, so reloading the scene would not remove this
    // loader; it has to be destroyed explicitly.
    Destroy(Owner());
}

void LoadLevelBundles::ClearOtherCachedVersionsCache(std::string url, Hash128 hash) {
    BundleCache::Current().ClearOtherCachedVersions(GetFileNameFromUrl(url), hash);
}

}  // namespace qm
