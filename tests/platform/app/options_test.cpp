// The command line: every option, and bad command lines rejected with a message.
#include "platform/app/options.h"

#include "platform/app/window_size.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Unwraps the variant that ParseOptions returns. ADD_FAILURE records the parser's message but does
// not return, so the last line checks again and hands back a default Options. Without that check
// std::get would throw on an error. The caller's own expectations still run after a failed parse.
Options Parse(std::vector<std::string_view> args, std::string_view env = {}) {
    ParsedOptions parsed = ParseOptions(args, env);
    if (auto* e = std::get_if<OptionsError>(&parsed)) ADD_FAILURE() << e->message;
    return std::get_if<Options>(&parsed) ? std::get<Options>(parsed) : Options{};
}

TEST(Options, EveryOptionIsRead) {
    Options o = Parse({"--headless", "--script", "s.qms", "--data-dir", "/tmp/d", "--assets", "a",
                       "--window", "1280", "720", "--scene", "Dev/Scenes/Showcase", "--content-url",
                       "http://127.0.0.1:8080/"});
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, std::filesystem::path("s.qms"));
    EXPECT_EQ(o.dataDir, std::filesystem::path("/tmp/d"));
    EXPECT_EQ(o.assetsDir, std::filesystem::path("a"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(o.window, (std::pair{1280, 720}));
    EXPECT_EQ(o.scene, "Dev/Scenes/Showcase");
    EXPECT_EQ(o.contentUrl, "http://127.0.0.1:8080/");
}

TEST(Options, DefaultsAndEnvironment) {
    Options o = Parse({}, "http://env/");
    EXPECT_FALSE(o.headless);
    // Script and window are tested for being absent, while a scene or network that was not given
    // reads as an empty string.
    EXPECT_FALSE(o.script);
    EXPECT_FALSE(o.window);
    EXPECT_EQ(o.scene, "");
    EXPECT_EQ(o.contentUrl, "http://env/");
    // When both are given, the flag wins over the environment's URL.
    EXPECT_EQ(Parse({"--content-url", "http://flag/"}, "http://env/").contentUrl, "http://flag/");
    EXPECT_EQ(o.network, "");
    // The value is matched without regard to case and stored in lower case: "WiFi" becomes "wifi".
    EXPECT_EQ(Parse({"--network", "WiFi"}).network, "wifi");
    EXPECT_EQ(Parse({"--network", "none"}).network, "none");
}

TEST(Options, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        std::vector<std::string_view> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--fullscreen"}, "unknown option \"--fullscreen\""},
        {{"game.qms"}, "unknown option \"game.qms\""},
        {{"--script"}, "--script needs a script FILE"},
        {{"--script", ""}, "--script needs a script FILE"},
        {{"--data-dir"}, "--data-dir needs a folder"},
        {{"--window", "450"}, "--window needs a width and a height"},
        {{"--window", "450", "tall"}, "--window needs two whole numbers"},
        {{"--window", "0", "975"}, "--window needs two whole numbers"},
        {{"--window", "-450", "975"}, "--window needs two whole numbers"},
        {{"--scene"}, "--scene needs a scene NAME"},
        {{"--headless", "--content-url"}, "--content-url needs a URL"},
        {{"--network"}, "--network needs none, mobile or wifi"},
        {{"--network", "3g"}, "--network needs none, mobile or wifi, got \"3g\""},
    };
    for (const Case& c : cases) {
        // Called directly, because the Parse helper would turn each expected error into a test
        // failure.
        ParsedOptions parsed = ParseOptions(c.args);
        auto* error = std::get_if<OptionsError>(&parsed);
        // Must be an ASSERT: the next line dereferences the pointer, which is null if the bad line
        // was accepted.
        ASSERT_NE(error, nullptr) << c.message;
        EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
    }
}

TEST(WindowSize, APortraitPhoneAsTallAsTheDesktopAllows) {
    struct Case {
        int usableWidth, usableHeight;
        std::pair<int, int> window;
    };
    // The window keeps the 450 to 975 shape inside 90 % of the usable area. For 1920 x 1050 the
    // height is 945 and the width 945 * 450 / 975, about 436. For 500 x 1400 that rule would give
    // a width near 581, over the 450 allowed, so the width is held at 450 and the height follows
    // as 975.
    const Case cases[] = {
        {1920, 1050, {436, 945}},   // a desktop with a panel: 90 % of the height
        {3840, 2160, {897, 1944}},  // large desktops get a large phone
        {500, 1400, {450, 975}},    // narrow: the width decides
        {0, 0, {450, 975}},         // unknown desktop: the plain phone size
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultWindowSize(c.usableWidth, c.usableHeight), c.window)
            << c.usableWidth << " x " << c.usableHeight;
}

}  // namespace
}  // namespace qm
