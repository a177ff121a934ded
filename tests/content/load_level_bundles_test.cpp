// The level bundle at start-up: the loader scene against quillmoss-server on 127.0.0.1.
#include "content/load_level_bundles.h"

#include <gtest/gtest.h>

#include "tests/content/loader_scene.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace qm::testing;

// Runs the loader scene through its outcomes: a download over Wi-Fi, consent on mobile data, a
// cached copy, no connection, a damaged or cut-off download and unusable manifests. The tests set
// up the device's cache and the served files first, call Start with a network kind, then step
// frames until a dialog, the bundle or the main menu appears. Results are judged by the scene's
// texts, the log, the cached versions and the server's request log. Here v1 is the older bundle,
// holding level1 but not level2, and v2 the newer one, which adds level2.
const char* kDialogNoInternet = "Dialogs/DialogNoInternet";
const char* kDialogNeedDownload = "Dialogs/DialogNeedDownload";
const char* kConsentText = "Dialogs/DialogNeedDownload/CanvasBg/CanvasMid/TextMid";

TEST(LoadLevelBundlesText, ManifestHash) {
    const std::string hash = "0123456789abcdef0123456789abcdef";
    // Five lines, so whatever a case appends begins on the sixth, where the hash is looked for.
    const std::string head =
        "ManifestFileVersion: 1\nBundle: levels\nFormat: 1\nLevels: 99\nVersion:\n";
    struct Case {
        const char* name;
        std::string manifest;
        bool valid;
    };
    // The valid cases show what is tolerated: the value lies between the line's first colon and a
    // second one or the line's end, with spaces, tabs and a carriage return trimmed. The label is
    // not enough by itself, as a Hash line in second place is refused.
    const Case cases[] = {
        {"as the bundle tool writes it", head + "  Hash: " + hash + "\nSize: 12\n", true},
        {"CRLF and spaces", "a\r\nb\r\nc\r\nd\r\ne\r\n\t Hash:   " + hash + "  \r\nSize: 1\r\n",
         true},
        {"the sixth line is the last", head + "Hash:" + hash, true},
        {"text after a second colon", head + "Hash: " + hash + ": more\n", true},
        {"fewer than six lines", "ManifestFileVersion: 1\nHash: " + hash + "\n", false},
        {"no colon on the sixth line", head + "Hash " + hash + "\n", false},
        {"a zero hash", head + "Hash: " + std::string(32, '0') + "\n", false},
        {"not hexadecimal", head + "Hash: " + std::string(32, 'x') + "\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Hash128 got = LoadLevelBundles::GetHashFromManifest(c.manifest);
        EXPECT_EQ(got.isValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(got.ToString(), hash);
        }
    }
}

TEST(LoadLevelBundlesText, DownloadSizesAndTheConsentSize) {
    // The total is 52,428,800 / 1,048,576 = 50.0. The left figure is not plainly size times
    // progress, which would give 25.0 here.
    EXPECT_EQ(LoadLevelBundles::DownloadSizeText(52'428'800, 0.5f), "28.2 / 50.0 MB");
    // 50.8 computed at 0.9: capped at the total.
    EXPECT_EQ(LoadLevelBundles::DownloadSizeText(52'428'800, 0.9f), "50.0 / 50.0 MB");
    EXPECT_EQ(LoadLevelBundles::DownloadSizeText(52'428'800, 0.0f), "0.0 / 50.0 MB");
    // Halves round to even: 0.25 MB shows 0.2.
    EXPECT_EQ(LoadLevelBundles::DownloadSizeText(262'144, 1.0f), "0.2 / 0.2 MB");
    EXPECT_EQ(LoadLevelBundles::DialogSizeText(10'485'760), "10Mb");
    // One byte short of 1,048,576: whole megabytes are cut off, not rounded.
    EXPECT_EQ(LoadLevelBundles::DialogSizeText(1'048'575), "0Mb");
    // A negative size shows as zero; the dialog has the same text when the size query fails.
    EXPECT_EQ(LoadLevelBundles::DialogSizeText(-1), "0Mb");
    EXPECT_EQ(LoadLevelBundles::GetFileNameFromUrl("http://127.0.0.1:8080/levels"), "levels");
}

using LoadLevelBundlesTest = LoaderSceneTest;

TEST_F(LoadLevelBundlesTest, WiFiDownloadsWithTheProgressTextsThenCachesOneVersion) {
    Cache(*v1);  // an older version on the device
    Start("wifi");
    ASSERT_TRUE(RunUntil([&] { return HasBundle(); }));
    // The frame the bundle arrived: the status texts of the download are still up.
    EXPECT_EQ(harness->Text("Canvas/Center/TextLoading"), "Downloading...");
    // The test bundle is so small that both figures round to 0.0.
    EXPECT_EQ(harness->Text("Canvas/Center/TextDownload"), "0.0 / 0.0 MB");
    EXPECT_TRUE(Logged("Downloading : 0%"));
    EXPECT_TRUE(Logged("Bundle loaded"));
    EXPECT_EQ(Bundles()->progress, 1.0f);
    EXPECT_TRUE(Bundles()->Bundle()->Contains("level2"));
    EXPECT_FALSE(Shown(kDialogNeedDownload));
    // The new version replaced the old one only once it was open.
    EXPECT_EQ(Cache().GetCachedVersions("levels"), (std::vector{Hash128::Parse(v2->hash)}));
    ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }));
    // The controller and its bundle live on past the loader scene.
    ASSERT_TRUE(HasBundle());
}

TEST_F(LoadLevelBundlesTest, MobileAsksFirstWithTheSizeInTheDialog) {
    struct Case {
        const char* name;
        std::optional<std::size_t> servedSize;  // nullopt: no bundle file (HEAD fails)
        const char* size;
    };
    const Case cases[] = {
        {"ten MiB", 10'485'760, "10Mb"},
        {"just under one MiB", 1'048'575, "0Mb"},
        {"size query fails", std::nullopt, "0Mb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's file has to go, or the case without a size would find it and the
        // HEAD request would succeed.
        fs::remove(dir / "serve" / "levels");
        if (c.servedSize)
            WriteBytes(dir / "serve" / "levels", std::vector<std::uint8_t>(*c.servedSize, 1));
        Start("mobile");
        ASSERT_TRUE(RunUntil([&] { return Shown(kDialogNeedDownload); }));
        const std::string text = harness->Text(kConsentText).value_or("");
        // The parentheses are part of the match, so "0Mb" cannot be found inside "10Mb".
        EXPECT_NE(text.find(std::string("(") + c.size + ")"), std::string::npos) << text;
        EXPECT_EQ(text.find("{size}"), std::string::npos);
        // The manifest has been read by the time the dialog shows: the wanted version is known
        // before the player agrees.
        EXPECT_EQ(Bundles()->globalHash, Hash128::Parse(v2->hash));
        // The space after the path keeps requests for /levels.manifest out of the count.
        EXPECT_EQ(Requests("GET /levels "), 0);  // nothing downloaded before the consent
        if (!c.servedSize) {
            EXPECT_TRUE(
                Logged("error request [" + server->BaseUrl() + "levels, HTTP/1.1 404 Not Found]"));
        }
    }
    // Consent: the dialog closes and the download runs with its display.
    WriteBytes(dir / "serve" / "levels", v2->bytes);
    // The cases above served filler bytes, so the real bundle is put back first; the download has
    // to match the manifest's hash for the menu to appear.
    Start("mobile");
    ASSERT_TRUE(RunUntil([&] { return Shown(kDialogNeedDownload); }));
    ASSERT_TRUE(harness->TapNode("ButtonDownload"));
    EXPECT_FALSE(Shown(kDialogNeedDownload));
    ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }));
    EXPECT_TRUE(HasBundle());
    EXPECT_TRUE(Logged("Downloading : 0%"));
}

// The manifest is still fetched to learn the current version, but with that version in the cache
// neither the size nor the bundle is requested, and mobile data needs no consent.
TEST_F(LoadLevelBundlesTest, ACachedCurrentVersionOpensWithoutAskingForTheBundle) {
    for (const char* network : {"wifi", "mobile"}) {
        SCOPED_TRACE(network);
        Cache(*v2);
        Start(network);
        ASSERT_TRUE(RunUntil([&] { return HasBundle(); }));
        EXPECT_FALSE(Shown(kDialogNeedDownload));
        EXPECT_EQ(harness->Text("Canvas/Center/TextLoading"), "Loading...");  // as the scene has it
        EXPECT_EQ(harness->Text("Canvas/Center/TextDownload"), "");
        EXPECT_EQ(Requests("GET /levels "), 0);
        EXPECT_EQ(Requests("HEAD /levels "), 0);
        ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }));
    }
    // One for each network in the loop, as the server's log runs on across both starts.
    EXPECT_EQ(Requests("GET /levels.manifest "), 2);
}

TEST_F(LoadLevelBundlesTest, WithoutAConnection) {
    // A cached version opens without the server, even though it has a newer one.
    Cache(*v1);
    Start("none");
    ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }));
    EXPECT_TRUE(HasBundle());
    EXPECT_TRUE(Bundles()->Bundle()->Contains("level1"));
    EXPECT_FALSE(Bundles()->Bundle()->Contains("level2"));
    // Not even the manifest was requested.
    EXPECT_EQ(server->Log(), "");
    EXPECT_EQ(Cache().GetCachedVersions("levels"), (std::vector{Hash128::Parse(v1->hash)}));

    // Nothing cached: the dialog; its button starts the loader scene afresh, which asks again.
    fs::remove_all(dir / "data" / "cache");
    Start("none");
    harness->Step(2);
    ASSERT_TRUE(Shown(kDialogNoInternet));
    EXPECT_FALSE(HasBundle());
    ASSERT_TRUE(harness->TapNode("ButtonRestart"));
    harness->Step(3);
    // The tap reloaded the scene, so this dialog shows that the check ran again; the server's log
    // below is still empty.
    EXPECT_TRUE(Shown(kDialogNoInternet));  // the fresh scene's dialog
    EXPECT_FALSE(MainMenuShown());
    EXPECT_EQ(server->Log(), "");
}

// Serves an intact bundle under the wrong hash: the bytes are v1's while the manifest promises v2.
// The loader has to compare the hash of what it received, report both, and fall back to the cached
// copy.
TEST_F(LoadLevelBundlesTest, ADamagedDownloadIsRejectedAndTheOldVersionOpened) {
    Cache(*v1);
    // The server's bundle is not the version its manifest names.
    WriteBytes(dir / "serve" / "levels", v1->bytes);
    WriteManifest(dir / "serve", "a\nb\nc\nd\ne\nHash: " + v2->hash + "\n");
    Start("wifi");
    ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }));
    EXPECT_TRUE(Logged("Downloaded bundle does not match its version: expected " + v2->hash +
                       ", got " + v1->hash));
    EXPECT_TRUE(Bundles()->Bundle()->Contains("level1"));
    EXPECT_EQ(Cache().GetCachedVersions("levels"), (std::vector{Hash128::Parse(v1->hash)}));
    // Were the partial file left behind, the next start would try to resume from the rejected
    // bytes.
    EXPECT_FALSE(fs::exists(Cache().PartialFile("levels", Hash128::Parse(v2->hash))));
}

// Builds by hand what an interrupted attempt leaves on the device, the first half of the file and
// the server's ETag, then expects a single range request for the remainder.
TEST_F(LoadLevelBundlesTest, ACutOffDownloadResumesWithOnlyTheRest) {
    const Hash128 version = Hash128::Parse(v2->hash);
    const std::size_t half = v2->bytes.size() / 2;
    WriteBytes(Cache().PartialFile("levels", version),
               std::vector<std::uint8_t>(v2->bytes.begin(), v2->bytes.begin() + long(half)));
    // The server's tag, as the first attempt kept it.
    auto head = Web::Head(server->BaseUrl() + "levels");
    // Requests advance only when Web::Update is called, and no scene is running yet to do it.
    while (!head->isDone())
        Web::Update();
    std::ofstream(Cache().ETagFile("levels", version)) << *head->GetResponseHeader("ETag") << "\n";

    Start("wifi");
    ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }));
    EXPECT_TRUE(HasBundle());
    // Status 206 with the exact remaining byte count. Subtracting `half` instead of repeating it
    // also suits an odd size: 1001 bytes would leave 501 after the first 500.
    EXPECT_EQ(Requests("GET /levels 206 " + std::to_string(v2->bytes.size() - half)), 1)
        << server->Log();
    EXPECT_EQ(Requests("GET /levels 200"), 0);
}

// Each failure runs with and without an older cached version. With one, the game goes on to the
// main menu; without one, the no-internet dialog appears, although the network is Wi-Fi.
TEST_F(LoadLevelBundlesTest, AttemptsThatEndWithoutABundleNeverLeaveTheLoaderWaiting) {
    struct Case {
        const char* name;
        std::string manifest;  // "" : the server is down
        const char* log;
    };
    const Case cases[] = {
        {"server down", "", nullptr},
        {"fewer than six lines", "a\nb\n", "Hash is Invalid"},
        {"no colon", "a\nb\nc\nd\ne\nHash " + std::string(32, 'a') + "\n", "Hash is Invalid"},
        {"zero hash", "a\nb\nc\nd\ne\nHash: " + std::string(32, '0') + "\n", "Hash is Invalid"},
    };
    for (bool cached : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (cached ? ", cached" : ", nothing cached"));
            // Clears what the previous round cached, so that "nothing cached" is true.
            fs::remove_all(dir / "data");
            if (cached) Cache(*v1);
            WriteManifest(dir / "serve", c.manifest);
            // An empty manifest stands for a server that is down: the address then uses a port
            // nobody listens on, and the running test server is left out.
            const std::string url = c.manifest.empty()
                                        ? "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"
                                        : server->BaseUrl();
            Start("wifi", url);
            if (cached) {
                // The copy on the device stands in.
                ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }));
            } else {
                ASSERT_TRUE(RunUntil([&] { return Shown(kDialogNoInternet); }));
                EXPECT_FALSE(HasBundle());
            }
            // The server-down case has no expected log line, hence the null.
            if (c.log) {
                EXPECT_TRUE(Logged(c.log));
            }
            EXPECT_FALSE(Bundles()->BundleError());
        }
    }
}

}  // namespace
}  // namespace qm
