// The holders: first live one wins, a new scene's takes over; kept nodes; the console's echo.
#include <gtest/gtest.h>

#include <fstream>

#include "menu/debug_console.h"
#include "menu/dialog.h"
#include "menu/dont_destroy_obj.h"
#include "menu/modal.h"
#include "platform/app/harness.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"
#include "tests/content/loader_scene.h"

namespace qm {
namespace {

constexpr const char* kScene = "Test/Scenes/Empty";

class HoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("qm-holders-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        // The game's assets and one scene of nothing, so that the only holders are the
        // test's own (the game's scenes bring theirs).
        const std::filesystem::path assets = dir / "assets";
        std::filesystem::create_directories(assets / "Test/Scenes");
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(QM_BINARY_DIR) / "assets"))
            std::filesystem::create_directory_symlink(entry.path(),
                                                      assets / entry.path().filename());
        std::ofstream(assets / "Test/Scenes/Empty.json") << R"({"nodes": []})";
        harness = std::make_unique<Harness>(HarnessConfig{.dataDir = dir, .assetsDir = assets});
        testing::RegisterStartUp();
        ASSERT_TRUE(harness->LoadScene(kScene));
    }
    void TearDown() override {
        harness.reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::unique_ptr<Harness> harness;
};

TEST_F(HoldersTest, TheFirstLiveHolderWinsAndANewScenesTakesOver) {
    Node* first = Node::Create("Modals");
    Modal* modal = first->Add<Modal>();
    Node* second = Node::Create("Modals2");
    second->Add<Modal>();
    harness->Step();
    EXPECT_EQ(Modal::Instance.Get(), modal);
    EXPECT_FALSE(harness->Find("Modals2"));  // the second removed its own node
    EXPECT_TRUE(harness->Find("Modals"));

    Node* dialogs = Node::Create("Dialogs");
    Dialog* dialog = dialogs->Add<Dialog>();
    Node::Create("Dialogs2")->Add<Dialog>();
    harness->Step();
    EXPECT_EQ(Dialog::Instance.Get(), dialog);
    EXPECT_FALSE(harness->Find("Dialogs2"));

    // The scene goes: its holders with it; the next scene's holder takes over.
    ASSERT_TRUE(harness->LoadScene(kScene));
    EXPECT_FALSE(Modal::Instance);
    EXPECT_FALSE(Dialog::Instance);
    Modal* next = Node::Create("Modals")->Add<Modal>();
    EXPECT_EQ(Modal::Instance.Get(), next);
}

TEST_F(HoldersTest, AKeptNodeSurvivesSceneChanges) {
    Node::Create("Music")->Add<DontDestroyObj>();
    Node::Create("Scenery");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(harness->LoadScene(kScene));
        EXPECT_TRUE(harness->Find("Music"));
        EXPECT_FALSE(harness->Find("Scenery"));
    }
}

TEST_F(HoldersTest, TheConsoleEchoesEachEnteredLine) {
    Node* console = Node::Create("Console");
    Node* board = Node::Create("ConsoleBoard", console);
    Text* boardText = board->Add<Text>();
    boardText->text = "Console";
    Node* line = Node::Create("CommandLine", console);
    InputField* field = line->Add<InputField>();
    DebugConsole* debug = console->Add<DebugConsole>();
    debug->ConsoleBoard = board;
    debug->CommandLine = line;
    // As the scene binds it: the field's submit enters the line.
    Binding submit;
    submit.target = console;
    submit.type = &TypeOf<DebugConsole>();
    submit.operation = "EnterCommand";
    field->onSubmit.push_back(submit);

    field->ActivateInputField();
    harness->Step();
    harness->Type("abc");
    harness->Key(HarnessKey::Return);
    EXPECT_EQ(boardText->text, "Console\r\nabc");
    EXPECT_EQ(field->Text(), "");
    EXPECT_TRUE(field->IsFocused());

    // An empty line is echoed too; Return reaches the console while the field is not focused.
    field->DeactivateInputField();
    harness->Step();
    harness->Key(HarnessKey::Return);
    EXPECT_EQ(boardText->text, "Console\r\nabc\r\n");
    EXPECT_TRUE(field->IsFocused());

    debug->ShowCommand("x");
    EXPECT_EQ(boardText->text, "Console\r\nabc\r\n\r\nx");
}

}  // namespace
}  // namespace qm
