/*
 * Checks the process-wide services around the game: which addresses go to the browser, the quit
 * flag, the screen-sleep hook, where player data is kept, and how assets are found. Settings and
 * environment variables here are global, so a value left behind by one test would be seen by the
 * next; hence the saving and resetting around the checks. The outside world is replaced by a
 * recording opener, a script on PATH and small folder trees under the temporary folder.
 */
#include "platform/base/system.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/assets.h"
#include "tests/platform/browser_skip.h"
#include "tests/platform/temp_dir.h"

namespace qm {
namespace {
namespace fs = std::filesystem;

TEST(System, OpenUrlHandsOnlyWellFormedWebAddressesToTheBrowser) {
    std::vector<std::string> opened;
    System::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://example.org/privacy", true},
        {"HTTP://example.org/a?b=c#d", true},
        {"https://example.org/a;$(reboot)", true},  // one argument, never a shell: harmless
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-https://example.org", false},
        {"https://example.org/a b", false},
        {"https://exa`mple.org", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(System::OpenUrl(c.url), c.opens) << c.url;
    // The opener refers to the local list, so it is removed before that list goes out of scope.
    System::SetUrlOpener(nullptr);
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://example.org/privacy", "HTTP://example.org/a?b=c#d",
                                        "https://example.org/a;$(reboot)"}));
}

TEST(System, OpenUrlPassesTheAddressAsOneArgumentWithoutAShell) {
    QM_SKIP_WITHOUT_PROCESSES();
    // A stand-in xdg-open on PATH that writes down the arguments it was given.
    const fs::path dir = qm::UniqueTempDir("qm-xdg-");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path script = dir / "xdg-open", out = dir / "args";
    // The script prints the number of arguments and then each argument, with a bar after every
    // item, because printf reuses its format. It writes to a .part file and renames it, so the
    // waiting loop below never sees half a result.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" << out.string()
                          << ".part\" && mv \"" << out.string() << ".part\" \"" << out.string()
                          << "\"\n";
    fs::permissions(script, fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string savedPath = oldPath ? oldPath : "";
    // The script's folder goes first so that it is found before a real xdg-open; the rest of PATH
    // stays, since the script needs mv.
    setenv("PATH", (dir.string() + ":" + savedPath).c_str(), 1);

    const std::string url = "https://example.org/a;$(touch${IFS}pwned)&b='c'";
    ASSERT_FALSE(System::OpenUrl(url));  // braces are not allowed in an address
    const std::string shelly = "https://example.org/a;$(touch$IFS'pwned')&b=`x`";
    ASSERT_FALSE(System::OpenUrl(shelly));  // nor backquotes
    // Every character here is allowed in an address, but a shell would act on several of them.
    // They must arrive unchanged.
    const std::string wanted = "https://example.org/a;$(touch$IFS'pwned')&b=c*";
    ASSERT_TRUE(System::OpenUrl(wanted));  // returns at once; the browser starts on its own
    // Waits at most 500 times 10 ms, about 5 seconds. If the script never ran, the file cannot be
    // read and the comparison below fails on an empty string.
    for (int i = 0; i < 500 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("PATH", savedPath.c_str(), 1);
    std::ifstream in(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1|" + wanted + "|");
    // A shell would have run the touch inside the address and left this file in the current
    // folder.
    EXPECT_FALSE(fs::exists("pwned"));
    fs::remove_all(dir);
}

TEST(System, QuitFlagAndScreenSleepHook) {
    System::ClearQuit();
    EXPECT_FALSE(System::QuitRequested());
    System::Quit();
    EXPECT_TRUE(System::QuitRequested());
    System::ClearQuit();
    EXPECT_FALSE(System::QuitRequested());

    std::vector<bool> calls;
    // Set before the hook exists, so the first recorded false can only come from installing it.
    System::SetScreenSleep(false);
    System::SetScreenSleepHook([&](bool allowed) { calls.push_back(allowed); });
    System::SetScreenSleep(true);
    // Removing the hook records no further call and drops the reference to the local list.
    System::SetScreenSleepHook(nullptr);
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));  // the current value at once, then changes
    EXPECT_TRUE(System::ScreenSleepAllowed());
}

TEST(System, DataDirFollowsOptionThenXdgThenHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
    setenv("HOME", "/home/player", 1);
    setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(System::DataDir(), fs::path("/tmp/xdg/quillmoss"));
    // A relative path does not count as a setting, so the answer falls back to the folder under
    // HOME, just as when the variable is unset.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(System::DataDir(), fs::path("/home/player/.local/share/quillmoss"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(System::DataDir(), fs::path("/home/player/.local/share/quillmoss"));
    System::SetDataDir("/data/elsewhere");
    EXPECT_EQ(System::DataDir(), fs::path("/data/elsewhere"));
    // An empty path takes the option away again, so that the environment decides once more.
    System::SetDataDir({});
    // The variable is already unset at this point, so only an earlier value has to be put back.
    if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

TEST(Assets, FoundBesideTheProgramOrInTheNearestFolderAbove) {
    const fs::path top = fs::temp_directory_path() / ("qm-assets-find-" + std::to_string(getpid()));
    fs::remove_all(top);
    // BuildScenes.json is what marks an assets folder as the real one; a folder that merely has
    // the name is passed over.
    auto makeAssets = [](const fs::path& folder) {
        fs::create_directories(folder / "assets");
        std::ofstream(folder / "assets" / "BuildScenes.json") << "{\"scenes\": []}";
    };
    makeAssets(top);              // a source tree
    makeAssets(top / "install");  // an installed game: beside the program
    fs::create_directories(top / "build" / "release" / "app" / "assets");  // no build list
    fs::create_directories(top / "lone" / "bin");
    EXPECT_EQ(Assets::FindRoot(top / "install"), top / "install" / "assets");
    // The search skips the unmarked assets folder beside the program and climbs three levels to
    // the one in top.
    EXPECT_EQ(Assets::FindRoot(top / "build" / "release" / "app"), top / "assets");
    EXPECT_EQ(Assets::FindRoot(top / "lone" / "bin"), top / "assets");
    fs::remove_all(top / "assets");
    EXPECT_EQ(Assets::FindRoot(top / "lone" / "bin"), std::nullopt);
    fs::remove_all(top);

    // This test program sits in the build tree: the game's assets are found from it, the
    // build's own folder (the made sprites and sounds beside links to the repository's
    // assets) when the build has made one, else the repository's.
    fs::path built = QM_BINARY_DIR "/assets";
    fs::path expected = fs::exists(built / "BuildScenes.json") ? built : QM_SOURCE_DIR "/assets";
    // Both sides are made canonical so that links or different spellings of the same folder
    // compare equal.
    EXPECT_EQ(fs::canonical(Assets::DefaultRoot()), fs::canonical(expected));
}

TEST(Assets, ResolveTriesExtensionsInOrderAndStaysInsideTheRoot) {
    const fs::path root = fs::temp_directory_path() / ("qm-assets-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Sounds");
    std::ofstream(root / "Sounds" / "click.wav") << "w";
    std::ofstream(root / "Sounds" / "click.ogg") << "o";
    std::ofstream(root / "secret.ogg") << "s";
    // A directory whose name matches must not be taken for a sound file, which the name "dir"
    // below checks.
    fs::create_directories(root / "Sounds" / "dir.ogg");
    const fs::path oldRoot = Assets::Root();
    EXPECT_FALSE(oldRoot.empty());
    // The root is the inner folder, so secret.ogg lies just outside it. The names that climb out
    // point at a file that exists, and only the check on the root can refuse them.
    Assets::SetRoot(root / "Sounds");

    EXPECT_EQ(Assets::Resolve("click", {".ogg", ".wav"}), root / "Sounds" / "click.ogg");
    // The order of the list decides, not the order on disk: .flac is tried first, is not there,
    // and .wav is taken although an .ogg exists.
    EXPECT_EQ(Assets::Resolve("click", {".flac", ".wav"}), root / "Sounds" / "click.wav");
    // With no extensions given, the name is used as it stands.
    EXPECT_EQ(Assets::Resolve("click.wav", {}), root / "Sounds" / "click.wav");
    for (const char* bad : {"missing", "dir", "../secret", "a/../../secret", "", "/etc/passwd"})
        EXPECT_FALSE(Assets::Resolve(bad, {".ogg"})) << bad;
    // An absolute path to an existing file is refused too, so a name cannot replace the root.
    EXPECT_FALSE(Assets::Resolve((root / "secret").string(), {".ogg"}));

    Assets::SetRoot(oldRoot);
    fs::remove_all(root);
}

}  // namespace
}  // namespace qm
