// The loader: its bar, the held activation of the main menu, the automatic sign-in, the
// retry through the no-connection dialog. In the loader scene, with a cached bundle (no
// connection needed) unless a test says otherwise.
#include "menu/loader.h"

#include <gtest/gtest.h>

#include "layout/screen_modal.h"

#include "platform/base/prefs.h"
#include "platform/base/system.h"
#include "platform/services/game_services.h"
#include "platform/ui/slider.h"
#include "tests/content/loader_scene.h"

namespace qm {
namespace {

using namespace qm::testing;

// A game service whose sign-in completes when the test says so.
class ManualServices final : public GameServicesClient {
public:
    void Configure(const GameServicesConfig&) override {}
    void Activate() override {}
    void SignIn(SignInDone done) override {
        ++signIns;
        pending = std::move(done);
    }
    void SignOut() override { signedIn = false; }
    bool IsSignedIn() const override { return signedIn; }
    std::string PlayerId() const override { return {}; }
    std::string PlayerName() const override { return {}; }
    const PlayerPicture* Picture() const override { return nullptr; }
    void OpenSavedGame(std::string_view, OpenDone) override {}
    void ReadSavedGame(const SavedGame&, ReadDone) override {}
    void CommitSavedGame(const SavedGame&, std::vector<uint8_t>, const SavedGameUpdate&,
                         CommitDone) override {}
    void ReportProgress(std::string_view, double, ReportDone) override {}
    void Update() override {}

    void Finish(bool success) {
        signedIn = success;
        auto done = std::move(pending);
        if (done) done(success, success ? "" : "cancelled");
    }
    bool signedIn = false;
    int signIns = 0;
    SignInDone pending;
};

TEST(LoaderBar, TheTwoPhasesOfTheBar) {
    EXPECT_FLOAT_EQ(Loader::BundleShare(0.45f), 0.4f);
    EXPECT_FLOAT_EQ(Loader::BundleShare(0.9f), 0.8f);
    EXPECT_FLOAT_EQ(Loader::BundleShare(0.9f) + Loader::SceneShare(0.45f), 0.9f);
    EXPECT_FLOAT_EQ(Loader::BundleShare(0.9f) + Loader::SceneShare(0.9f), 1.0f);
    // A finished download leaves 1: its share alone is 0.889, and the sum may pass 1.
    EXPECT_NEAR(Loader::BundleShare(1.0f), 0.889f, 0.001f);
}

class LoaderTest : public LoaderSceneTest {
protected:
    Slider* Bar() const {
        Node* bar = harness->Find("Canvas/Center/ProgressBar");
        return bar ? bar->Get<Slider>() : nullptr;
    }
    Loader* TheLoader() const {
        Node* bar = harness->Find("Canvas/Center/ProgressBar");
        return bar ? bar->Get<Loader>() : nullptr;
    }
    // Starts offline with the bundle cached; `autoLogin` as the preference reads (0: missing).
    ManualServices* StartCached(int autoLogin, bool manualServices) {
        Cache(*v1);
        if (autoLogin) {
            // The preference as the last run left it.
            std::filesystem::create_directories(dir / "data");
            std::ofstream(dir / "data" / "prefs.json") << R"({"AutoLogin": {"int": 1}})";
        }
        Start("none");
        ManualServices* services = nullptr;
        if (manualServices) {
            auto owned = std::make_unique<ManualServices>();
            services = owned.get();
            GameServices::Install(std::move(owned));
        }
        return services;
    }
};

TEST_F(LoaderTest, WithoutAutoLoginTheMenuOpensOnceItsSceneIsLoaded) {
    StartCached(0, true);
    EXPECT_FALSE(System::ScreenSleepAllowed());
    ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }));
    EXPECT_FALSE(Logged("Failed Authentication: cancelled"));
    EXPECT_EQ(Prefs::GetInt("AutoLogin"), 0);  // no sign-in was started
}

TEST_F(LoaderTest, AutoLoginHoldsTheMenuBackUntilSignedIn) {
    ManualServices* services = StartCached(1, true);
    ASSERT_TRUE(RunUntil([&] {
        return TheLoader() && TheLoader()->loadSceneAsync &&
               TheLoader()->loadSceneAsync->progress >= 0.9f;
    }));
    harness->Step(30);
    EXPECT_FALSE(MainMenuShown());  // held at 0.9 while the sign-in runs
    EXPECT_EQ(services->signIns, 1);
    EXPECT_FALSE(TheLoader()->loadSceneAsync->allowSceneActivation);
    ASSERT_TRUE(Bar());
    const float held = Bar()->Value();
    EXPECT_FLOAT_EQ(held, 1.0f);  // a finished bundle (progress 1) fills its share and more
    services->Finish(true);
    ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }, 2));
    EXPECT_TRUE(Logged("Authenticated !"));
}

TEST_F(LoaderTest, AlreadySignedInStartsNoSecondSignIn) {
    ManualServices* services = StartCached(1, true);
    services->signedIn = true;
    ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }));
    EXPECT_EQ(services->signIns, 0);
}

TEST_F(LoaderTest, AFailedSignInOpensTheMenuSignedOut) {
    // The offline game services: every sign-in fails on the next frame.
    StartCached(1, false);
    ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }));
    EXPECT_TRUE(Logged("Failed Authentication: Game services are not available"));
    EXPECT_EQ(Prefs::GetInt("AutoLogin"), 1);
}

TEST_F(LoaderTest, RetryThroughTheDialogStopsThisLoaderAndStartsAFreshOne) {
    Start("none");  // nothing cached: the no-connection dialog
    harness->Step(2);
    ASSERT_TRUE(Shown("Dialogs/DialogNoInternet"));
    Loader* first = TheLoader();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->loadSceneAsync);
    // The player connects and taps the restart button.
    Cache(*v1);
    ASSERT_TRUE(harness->TapNode("ButtonRestart"));
    ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }));
    EXPECT_TRUE(HasBundle());
}

TEST_F(LoaderTest, TheDialogsAreLaidOutForTheOrientationWithTheirContentsOnTheCard) {
    Start("none");  // nothing cached: the no-connection dialog
    harness->Step(2);
    ASSERT_TRUE(Shown("Dialogs/DialogNoInternet"));
    ASSERT_TRUE(ScreenModal::Instance);
    EXPECT_EQ(ScreenModal::Instance->Dialogs().size(), 2u);  // both, the hidden one too
    struct Case {
        int width, height;
        Vec2 min, max;
    } cases[] = {
        {450, 975, {0.1f, 0.355f}, {0.9f, 0.635f}},      // a tall phone
        {1280, 720, {0.335f, 0.25f}, {0.665f, 0.75f}},   // a desktop window
        {2048, 1536, {0.335f, 0.25f}, {0.665f, 0.75f}},  // a tablet on its side
        {1536, 2048, {0.1f, 0.355f}, {0.9f, 0.635f}},
        {1000, 1000, {0.1f, 0.355f}, {0.9f, 0.635f}},  // square: portrait
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        harness->SetScreen(c.width, c.height);
        harness->Step();
        for (const char* dialog : {"Dialogs/DialogNoInternet", "Dialogs/DialogNeedDownload"}) {
            SCOPED_TRACE(dialog);
            Node* card = harness->Find(std::string(dialog) + "/CanvasBg");
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->rect.anchorMin, c.min);
            EXPECT_EQ(card->rect.anchorMax, c.max);
            // The card is the band itself, and the title, message and buttons stay on it.
            qm::Rect band = card->WorldRect();
            EXPECT_NEAR(band.width, c.width * (c.max.x - c.min.x), 1);
            EXPECT_NEAR(band.height, c.height * (c.max.y - c.min.y), 1);
            for (const char* part : {"CanvasTop", "CanvasMid", "CanvasBottom"}) {
                Node* n = card->FindChild(part);
                ASSERT_NE(n, nullptr) << part;
                std::vector<Node*> parts{n};
                for (int i = 0; i < n->ChildCount(); ++i)
                    parts.push_back(n->Child(i));  // the label, or each button
                for (Node* inside : parts) {
                    qm::Rect r = inside->WorldRect();
                    EXPECT_GT(r.width, 0) << inside->Name();
                    EXPECT_GE(r.x, band.x) << inside->Name();
                    EXPECT_GE(r.y, band.y) << inside->Name();
                    EXPECT_LE(r.XMax(), band.XMax()) << inside->Name();
                    EXPECT_LE(r.YMax(), band.YMax()) << inside->Name();
                }
            }
        }
    }
}

TEST_F(LoaderTest, ABundleErrorStopsTheLoaderBeforeTheMenuLoads) {
    Cache(*v1);
    Start("none");
    WeakRef<Loader> loader = TheLoader();
    ASSERT_TRUE(loader && Bundles());
    // The error is set before the cached bundle has been opened.
    Bundles()->RestartLoaderScene();
    harness->Step(1);  // the loader's task sees the error in this frame and ends
    if (loader) {
        EXPECT_FALSE(loader->loadSceneAsync);
    }
    // The fresh loader scene then goes its own way to the main menu.
    ASSERT_TRUE(RunUntil([&] { return MainMenuShown(); }));
}

}  // namespace
}  // namespace qm
