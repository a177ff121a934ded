// The desktop's file dialog: the portal's file chooser over the session bus first (against a
// stand-in portal on a bus of the test's own), zenity second, none when neither is there.
#include "photolevels/file_chooser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "tests/platform/browser_skip.h"

#ifndef __EMSCRIPTEN__
#include "tests/photolevels/fake_portal.h"
#endif

namespace qm {
namespace {

// The scheme matches in either case, and the host may be empty or localhost. Percent escapes
// become bytes, so %C3%A9 gives the two UTF-8 bytes of one letter. An empty path stands for a
// refusal, which covers another host, a query and a broken or cut-off escape.
TEST(FileUri, OnlyLocalFilesGiveAPath) {
    const struct {
        const char* uri;
        const char* path;
    } cases[] = {
        {"file:///home/ann/My%20garden.jpg", "/home/ann/My garden.jpg"},
        {"file:///tmp/caf%C3%A9.png", "/tmp/caf\xC3\xA9.png"},
        {"file://localhost/tmp/a.jpg", "/tmp/a.jpg"},
        {"FILE:///tmp/a.jpg", "/tmp/a.jpg"},
        {"file:///tmp/100%25.jpg", "/tmp/100%.jpg"},
        {"https://example.org/a.jpg", ""},
        {"file://server/share/a.jpg", ""},
        {"file:relative.jpg", ""},
        {"file:///tmp/a%zz.jpg", ""},
        {"file:///tmp/a%2", ""},
        {"file:///tmp/a%00.jpg", ""},  // no NUL in a path
        {"file:///tmp/a.jpg?size=2", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileChooser::PathOfFileUri(c.uri), c.path) << c.uri;
}

#ifndef __EMSCRIPTEN__
using namespace photo_test;

std::filesystem::path TestDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / "photolevels-chooser" / info->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

class FileChooserTest : public ::testing::Test {
protected:
    // The bus has to be up before a test builds its portal or chooser, as both find it through the
    // environment. A skip raised here also keeps the test's body from running.
    void SetUp() override {
        dir = TestDir();
        bus = std::make_unique<PrivateBus>(dir);
        if (!bus->Problem().empty()) GTEST_SKIP() << bus->Problem();
    }
    // Polls as the frames do until the dialog has closed.
    static std::optional<std::string> Answer(FileChooser& chooser) {
        // The two empty results differ: "" is a dialog that closed without a file, nullopt one
        // still open after 20 seconds. A dialog that hangs therefore fails the comparison with ""
        // too.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto answer = chooser.Poll()) return answer;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }
    std::filesystem::path dir;
    std::unique_ptr<PrivateBus> bus;
};

TEST_F(FileChooserTest, ThePortalsChoiceIsTaken) {
    QM_SKIP_WITHOUT_PROCESSES();
    // Two files are offered and the first is expected back, with its %20 decoded to a space.
    FakePortal portal(0, {"file:///tmp/photos/My%20garden.jpg", "file:///tmp/photos/other.jpg"});
    ASSERT_EQ(portal.Problem(), "");
    FakeZenityPath zenity(dir, true, "/from/zenity.jpg");  // there, but the portal comes first
    FileChooser chooser;
    EXPECT_EQ(chooser.Which(), FileChooser::Dialog::Portal);
    // The second round uses the same chooser, which must open again after an answer; it also gives
    // the two calls whose tokens are compared below.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(chooser.Open());
        EXPECT_TRUE(chooser.IsOpen());
        EXPECT_EQ(Answer(chooser), "/tmp/photos/My garden.jpg");
        EXPECT_FALSE(chooser.IsOpen());
    }
    const auto calls = portal.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].title, "Choose a photograph for a level");
    EXPECT_NE(calls[0].token, "");
    EXPECT_NE(calls[0].token, calls[1].token);  // each request its own path
    // Looks for these patterns among the filters' own, whatever their order, so further patterns
    // would not fail the test.
    for (const char* pattern : {"image/jpeg", "image/png", "*.jpg", "*.jpeg", "*.png"}) {
        EXPECT_NE(std::find(calls[0].patterns.begin(), calls[0].patterns.end(), pattern),
                  calls[0].patterns.end())
            << pattern;
    }
}

TEST_F(FileChooserTest, NoFileWhenThePortalGivesNone) {
    QM_SKIP_WITHOUT_PROCESSES();
    // The cancelled case carries a good address on purpose: the response alone must rule the file
    // out. In the last case it is the address that fails, under a response of 0.
    const struct {
        uint32_t response;
        std::vector<std::string> uris;
        const char* what;
    } cases[] = {
        {1, {"file:///tmp/a.jpg"}, "cancelled"},
        {2, {}, "ended otherwise"},
        {0, {}, "no file"},
        {0, {"https://example.org/a.jpg"}, "not a local file"},
    };
    for (const auto& c : cases) {
        FakePortal portal(c.response, c.uris);
        ASSERT_EQ(portal.Problem(), "");
        FileChooser chooser;
        ASSERT_TRUE(chooser.Open()) << c.what;
        EXPECT_EQ(Answer(chooser), "") << c.what;
        EXPECT_EQ(portal.Calls().size(), 1u) << c.what;
        EXPECT_EQ(chooser.Which(), FileChooser::Dialog::Portal) << c.what;  // asked again next
    }
}

TEST_F(FileChooserTest, WithoutAPortalZenityIsShownAndWithNeitherNone) {
    QM_SKIP_WITHOUT_PROCESSES();
    {
        FakeZenityPath zenity(dir, true, "/tmp/beach.png");
        FileChooser chooser;
        EXPECT_EQ(chooser.Which(), FileChooser::Dialog::Zenity);
        ASSERT_TRUE(chooser.Open());
        EXPECT_EQ(Answer(chooser), "/tmp/beach.png");
    }
    {
        FakeZenityPath zenity(dir, true, "", 1);  // the player closed it
        FileChooser chooser;
        ASSERT_TRUE(chooser.Open());
        EXPECT_EQ(Answer(chooser), "");
    }
    // A program still lying in dir/bin would count as a dialog, so it goes before the case with
    // neither. Removing a file that is not there is no error.
    std::filesystem::remove(dir / "bin/zenity");
    FakeZenityPath none(dir, false, "");
    FileChooser chooser;
    EXPECT_EQ(chooser.Which(), FileChooser::Dialog::None);
    EXPECT_FALSE(chooser.Available());
    EXPECT_FALSE(chooser.Open());
}

// A portal running without a file chooser (no desktop backend): the dialog falls to zenity,
// or, with no zenity either, closes with no file and is no longer offered.
TEST_F(FileChooserTest, APortalWithoutAChooserHandsOverToZenity) {
    QM_SKIP_WITHOUT_PROCESSES();
    FakePortal portal(0, {}, false);
    ASSERT_EQ(portal.Problem(), "");
    {
        FakeZenityPath zenity(dir, true, "/tmp/beach.png");
        FileChooser chooser;
        // The portal answers on the bus, so it is the first choice here; that it has no file
        // chooser shows only once Open has asked it. The same chooser then names zenity.
        EXPECT_EQ(chooser.Which(), FileChooser::Dialog::Portal);
        ASSERT_TRUE(chooser.Open());
        EXPECT_EQ(Answer(chooser), "/tmp/beach.png");
        EXPECT_EQ(chooser.Which(), FileChooser::Dialog::Zenity);
    }
    std::filesystem::remove(dir / "bin/zenity");
    FakeZenityPath none(dir, false, "");
    FileChooser chooser;
    // A new chooser has not yet met the unknown method, so Open still succeeds. The failure
    // arrives through Poll as an empty answer, and after that Available is false.
    ASSERT_TRUE(chooser.Open());
    EXPECT_EQ(Answer(chooser), "");
    EXPECT_FALSE(chooser.Available());
}
#else
// The fixture of the same name is compiled out in this branch, so a plain TEST can use the suite's
// name without clashing with TEST_F.
TEST(FileChooserTest, TheBrowserHasNone) { QM_SKIP_WITHOUT_PROCESSES(); }
#endif

}  // namespace
}  // namespace qm
