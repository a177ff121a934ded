#pragma once
// The loader scene in the headless harness against quillmoss-server started by the test: a
// content folder with a test bundle, a data folder whose cache a test may fill beforehand,
// and frames run until something holds (downloads take real time on a worker thread).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "audio/music.h"
#include "audio/sound.h"
#include "content/load_level_bundles.h"
#include "layout/screen_modal.h"
#include "menu/debug_console.h"
#include "menu/dialog.h"
#include "menu/dont_destroy_obj.h"
#include "menu/loader.h"
#include "menu/main_menu_events.h"
#include "menu/modal.h"
#include "menu/sign_in_panel.h"
#include "platform/app/harness.h"
#include "platform/bundle/bundle_cache.h"
#include "platform/net/web_request.h"
#include "platform/scene/registry.h"
#include "tests/support/content_fixture.h"
#include "tests/support/test_servers.h"

namespace qm::testing {

inline void RegisterStartUp() {
    Registry::Register<LoadLevelBundles>();
    Registry::Register<Loader>();
    Registry::Register<Modal>();
    Registry::Register<Dialog>();
    Registry::Register<ScreenModal>();
    Registry::Register<DontDestroyObj>();
    Registry::Register<DebugConsole>();
    // The main menu the loader opens.
    Registry::Register<MainMenuEvents>();
    Registry::Register<SignInPanel>();
    Registry::Register<Sound>();
    Registry::Register<Music>();
}

class LoaderSceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        v1 = new TestBundle(MakeTestBundle(1));
        v2 = new TestBundle(MakeTestBundle(2, 2));
    }
    static void TearDownTestSuite() {
        Web::Shutdown();
        delete v1;
        delete v2;
    }
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("qm-loader-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        Publish(dir / "serve", *v2);
        // Each body comes a little after its headers, as over a real network, so that a
        // download in progress is seen for some frames and not done in one.
        server =
            std::make_unique<ServerProcess>(dir / "serve", std::filesystem::path(),
                                            std::vector<std::string>{"--body-delay-ms", "100"});
        ASSERT_GT(server->Port(), 0);
    }
    void TearDown() override {
        harness.reset();
        server.reset();
        std::filesystem::remove_all(dir);
    }

    // The harness on the loader scene; `network` is "none", "mobile" or "wifi".
    void Start(const std::string& network, std::string contentUrl = "", int width = 450,
               int height = 975) {
        HarnessConfig config;
        config.dataDir = dir / "data";
        config.width = width;
        config.height = height;
        config.contentUrl = contentUrl.empty() ? server->BaseUrl() : contentUrl;
        config.network = network;
        harness.reset();  // one harness at a time: the last one's end resets the engine
        harness = std::make_unique<Harness>(config);
        RegisterStartUp();
        ASSERT_TRUE(harness->LoadScene("Game/Scenes/Loader"));
    }
    // The data folder's bundle cache (the harness's data folder has its "cache").
    BundleCache Cache() const { return BundleCache(dir / "data" / "cache" / "bundles"); }
    void Cache(const TestBundle& bundle) {
        WriteBytes(Cache().VersionFile("levels", Hash128::Parse(bundle.hash)), bundle.bytes);
    }

    // Frames until `done` holds, at most `seconds` of real time.
    bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            harness->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool Shown(const std::string& path) const { return harness->Active(path).value_or(false); }
    bool MainMenuShown() const { return Shown("MainMenu"); }
    LoadLevelBundles* Bundles() const { return LoadLevelBundles::Instance.Get(); }
    bool HasBundle() const { return Bundles() && Bundles()->Bundle(); }
    bool Logged(const std::string& line) const { return harness->Log().Contains(line); }
    int Requests(const std::string& part) const {
        const std::string log = server->Log();
        int n = 0;
        for (auto at = log.find(part); at != std::string::npos; at = log.find(part, at + 1))
            ++n;
        return n;
    }

    static TestBundle* v1;
    static TestBundle* v2;
    std::filesystem::path dir;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<Harness> harness;
};
inline TestBundle* LoaderSceneTest::v1 = nullptr;
inline TestBundle* LoaderSceneTest::v2 = nullptr;

}  // namespace qm::testing
