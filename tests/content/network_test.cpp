// The connection type: forced by the command line, else by the preference, else the device's.
#include "content/network.h"

#include <gtest/gtest.h>

#include "platform/app/app.h"
#include "platform/base/engine.h"
#include "platform/base/prefs.h"

namespace qm {
namespace {

// Checks how the connection type is chosen: a command-line override first, then the stored
// preference, then a probe of the route to the content server. The tests share the engine's
// current context, so it is reset on both sides of each one and no stored preference carries over.
// No server is started, so the probe and route checks rest on the machine's network interfaces
// alone.
class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Current().Reset(); }
    void TearDown() override { Engine::Current().Reset(); }
};

TEST_F(NetworkTest, ForcedByTheCommandLineThenThePreference) {
    struct Case {
        const char* option;
        const char* preference;
        NetworkTypeEnum want;
    };
    // The first and third rows set both sources to different types, so they pass only if the
    // option wins. The last row gives the preference in lower case, which must read the same as
    // "None".
    const Case cases[] = {
        {"none", "WiFi", NetworkTypeEnum::None}, {"mobile", "", NetworkTypeEnum::Mobile},
        {"wifi", "None", NetworkTypeEnum::WiFi}, {"", "Mobile", NetworkTypeEnum::Mobile},
        {"", "none", NetworkTypeEnum::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " / " + c.preference);
        SetNetworkOverride(c.option);
        Prefs::SetString(Network::kForcePreference, c.preference);
        EXPECT_EQ(Network::GetCurrentNetworkType(), c.want);
    }
    // Neither: what the device reports for the content server.
    SetNetworkOverride("");
    // Text that names no type counts as no preference, so the choice falls through to the probe.
    Prefs::SetString(Network::kForcePreference, "bogus");
    SetContentUrlOverride("http://127.0.0.1:9/");
    // The expected value is probed too, since the answer depends on the machine. The address shows
    // that "levels" is appended to the content URL.
    EXPECT_EQ(Network::GetCurrentNetworkType(), Network::Probe("http://127.0.0.1:9/levels"));
}

TEST_F(NetworkTest, NamesReadBackAndOthersAreNotTypes) {
    for (NetworkTypeEnum type :
         {NetworkTypeEnum::None, NetworkTypeEnum::Mobile, NetworkTypeEnum::WiFi})
        EXPECT_EQ(Network::Parse(Network::Name(type)), type);
    EXPECT_EQ(static_cast<int>(NetworkTypeEnum::None), 0);
    EXPECT_EQ(static_cast<int>(NetworkTypeEnum::Mobile), 1);
    EXPECT_EQ(static_cast<int>(NetworkTypeEnum::WiFi), 2);
    // Parsing is strict about everything but case: a leading space is not trimmed away.
    for (const char* bad : {"", "wi-fi", "3G", " none"})
        EXPECT_FALSE(Network::Parse(bad)) << bad;
}

TEST_F(NetworkTest, TheLoopbackServerIsAlwaysRouted) {
    // Whatever else the machine has, the loopback interface reaches a server on it.
    for (const char* url : {"http://127.0.0.1:8080/levels", "http://localhost/levels"})
        EXPECT_TRUE(Network::HasRoute(url)) << url;
    EXPECT_NE(Network::Probe("http://127.0.0.1:8080/levels"), NetworkTypeEnum::None);
}

}  // namespace
}  // namespace qm
