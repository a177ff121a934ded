// The frame loop draws only when the picture changes, and flushes the preferences every frame.
#include "platform/app/loop.h"

#include <gtest/gtest.h>

#include "platform/base/assets.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/services/game_services.h"
#include "platform/ui/text.h"
#include "platform/ui/ui.h"
#include "tests/platform/app/harness_probe.h"

namespace qm {
namespace {

class FrameLoopTest : public testing::Test {
protected:
    void SetUp() override {
        Assets::SetRoot(std::filesystem::path(QM_SOURCE_DIR) / "tests/platform/app/assets");
        Ui::RegisterComponents();
        Registry::Register<HarnessProbe>();
        SceneManager::Reset();
        Screen::SetSize(400, 800);
        ASSERT_TRUE(SceneManager::LoadScene("Tests/Scenes/Harness"));
    }
    void TearDown() override {
        SceneManager::Reset();
        Assets::SetRoot(Assets::DefaultRoot());
    }
    RecordingBackend backend{400, 800};
    FrameLoop loop{backend};
    static constexpr float kDelta = 1.0f / 60;
};

TEST_F(FrameLoopTest, DrawsWhenThePictureChangesAndOnlyThen) {
    EXPECT_TRUE(loop.RunFrame(kDelta));  // the first frame always draws
    loop.RunFrame(kDelta);               // settling: the scene's first layout
    int drawn = backend.Frames();
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(loop.RunFrame(kDelta));
    EXPECT_EQ(backend.Frames(), drawn);

    // A label changed by code, with no redraw asked for, still reaches the screen.
    Node::Find("Label")->Get<Text>()->text = "Changed";
    EXPECT_TRUE(loop.RunFrame(kDelta));
    EXPECT_FALSE(loop.RunFrame(kDelta));

    Node::Find("Hidden")->SetActive(true);
    Node::Find("Button")->SetActive(false);
    EXPECT_TRUE(loop.RunFrame(kDelta));

    loop.ForceRedraw();  // the window was exposed
    EXPECT_TRUE(loop.RunFrame(kDelta));
    EXPECT_FALSE(loop.RunFrame(kDelta));
}

TEST_F(FrameLoopTest, PreferencesAreFlushedAtTheEndOfEveryFrame) {
    auto dir = std::filesystem::path(testing::TempDir()) / "qm-loop-prefs";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Prefs::Install(std::make_unique<PrefsStore>(dir / "prefs.json"));
    Prefs::SetInt("GameMode", 1);
    loop.RunFrame(kDelta);
    EXPECT_FALSE(Prefs::Store().Dirty());  // handed to the writer thread
    Prefs::Store().WaitForWrites();
    EXPECT_EQ(PrefsStore(dir / "prefs.json").GetInt("GameMode"), 1);
    Prefs::Install(nullptr);
}

TEST_F(FrameLoopTest, GameServiceAnswersArriveOnTheNextFrame) {
    bool answered = false;
    GameServices::Client().SignIn([&](bool, const std::string&) { answered = true; });
    EXPECT_FALSE(answered);  // never inside the call
    loop.RunFrame(kDelta);
    EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace qm
