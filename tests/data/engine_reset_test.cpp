// What a run leaves in the engine (a signed-in services client, the progress owner with a
// change not saved, the last frame's draw list, a controller's singleton) is gone when the
// harness ends: the next harness starts from the disk, the offline client and an empty screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/game_manager.h"
#include "platform/app/harness.h"
#include "platform/base/engine.h"
#include "platform/scene/canvas.h"
#include "platform/scene/node.h"
#include "platform/scene/registry.h"
#include "platform/scene/singleton.h"
#include "platform/services/game_services.h"
#include "platform/ui/image.h"
#include "platform/ui/ui.h"

namespace qm {
namespace {

// A client that says when it is destroyed.
class SignedIn final : public GameServicesClient {
public:
    explicit SignedIn(bool& gone) : gone_(gone) {}
    ~SignedIn() override { gone_ = true; }
    void Configure(const GameServicesConfig&) override {}
    void Activate() override {}
    void SignIn(SignInDone) override {}
    void SignOut() override {}
    bool IsSignedIn() const override { return true; }
    std::string PlayerId() const override { return "p1"; }
    std::string PlayerName() const override { return "Player"; }
    const PlayerPicture* Picture() const override { return nullptr; }
    void OpenSavedGame(std::string_view, OpenDone) override {}
    void ReadSavedGame(const SavedGame&, ReadDone) override {}
    void CommitSavedGame(const SavedGame&, std::vector<uint8_t>, const SavedGameUpdate&,
                         CommitDone) override {}
    void ReportProgress(std::string_view, double, ReportDone) override {}
    void Update() override {}

private:
    bool& gone_;
};

// A controller kept across scene changes, registered as its class's one instance.
class Keeper final : public Component {
public:
    static inline Singleton<Keeper> Instance;
    void Awake() override { ClaimInstance(Instance, *this); }
};

HarnessConfig Config() {
    HarnessConfig c;
    c.dataDir = std::filesystem::path(testing::TempDir()) / "qm-engine-reset";
    c.width = 400;
    c.height = 800;
    return c;
}

TEST(EngineReset, TheHarnessEndClearsServicesProgressOwnerDrawListsAndSingletons) {
    std::filesystem::remove_all(Config().dataDir);
    Registry::Register<Keeper>();
    bool clientGone = false;
    {
        Harness h(Config());
        GameServices::Install(std::make_unique<SignedIn>(clientGone));
        GameManager::Instance().GameProgress.life = 5;  // never saved
        Node* canvas = Node::Create("Canvas");
        canvas->Add<Canvas>();
        Node::Create("Panel", canvas)->Add<Image>();  // fills the screen
        Node* keeper = Node::Create("Keeper");
        keeper->Add<Keeper>();
        DontDestroyOnLoad(keeper);
        h.Step();
        ASSERT_TRUE(Keeper::Instance);
        ASSERT_GT(Ui::FrameDrawList().Size(), 0u);
        EXPECT_TRUE(GameServices::Client().IsSignedIn());
    }
    EXPECT_TRUE(clientGone);

    Harness h(Config());
    EXPECT_FALSE(GameServices::Client().IsSignedIn());  // the offline client again
    EXPECT_EQ(GameManager::Instance().GameProgress.life, GameProgress::DefaultLife);
    EXPECT_EQ(Ui::FrameDrawList().Size(), 0u);
    EXPECT_FALSE(Keeper::Instance);
}

// Two contexts side by side (a test beside the process's own run) keep their own.
TEST(EngineReset, EachContextHoldsItsOwnProgressOwnerAndSingletons) {
    Engine first, second;
    Engine* before = Engine::MakeCurrent(&first);
    Registry::Register<Keeper>();
    GameManager::Instance().GameProgress.life = 1;
    Keeper* live = Node::Create("Keeper")->Add<Keeper>();
    ASSERT_EQ(Keeper::Instance.Get(), live);

    Engine::MakeCurrent(&second);
    EXPECT_EQ(GameManager::Instance().GameProgress.life, GameProgress::DefaultLife);
    EXPECT_FALSE(Keeper::Instance);  // the first context's controller is alive, not ours

    Engine::MakeCurrent(&first);
    EXPECT_EQ(GameManager::Instance().GameProgress.life, 1);
    EXPECT_EQ(Keeper::Instance.Get(), live);
    Engine::MakeCurrent(before);
}

}  // namespace
}  // namespace qm
