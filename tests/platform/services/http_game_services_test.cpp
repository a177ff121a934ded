// The game-services client of our own service against quillmoss-server started by the test:
// sign-in with a new account and with the kept token, the saved game between two machines,
// achievement reports, and the server going away.
#include "platform/services/http_game_services.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "platform/net/web_request.h"
#include "tests/platform/temp_dir.h"
#include "tests/support/test_servers.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using qm::testing::ServerProcess;

// Runs "frames" (Web::Update, then the client's Update) until `done`; false after ten seconds.
bool RunUntil(GameServicesClient& client, const std::function<bool()>& done) {
    // The steady clock cannot be set back or forward, so a change of the system time neither cuts
    // the wait short nor stretches it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // `done` is asked before each frame, so a condition that already holds costs no frame at all.
    // It is called many times and must only look, not change anything.
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Web::Update();
        client.Update();
    }
    // Asked once more, so a condition met in the very last frame still counts although the
    // deadline has passed.
    return done();
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Gives each test a server of its own on an empty root folder. An account made by one test is
// unknown to the next, which is why they can all create the player "Moss". The helpers below turn
// the client's callback requests into plain calls by running frames until the answer has come.
class HttpGameServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = qm::UniqueTempDir("qm-http-services-");
        fs::remove_all(dir);
        // Creates both levels: the folder just removed and the server's root inside it. The
        // machines' folders become siblings of that root, so they share nothing with the server
        // but its address.
        fs::create_directories(dir / "root");
        server = std::make_unique<ServerProcess>(dir / "root");
        // A fatal failure in SetUp makes GoogleTest leave out the test body, so no test runs
        // against a server without a port.
        ASSERT_GT(server->Port(), 0);
    }
    // The server goes first because its root lies in the folder removed last. A test that has
    // already stopped the server leaves a null pointer, on which reset does nothing. The clients
    // are locals of the test body and are gone by now.
    void TearDown() override {
        server.reset();
        Web::Shutdown();
        fs::remove_all(dir);
    }
    // A machine: its own data folder.
    std::unique_ptr<HttpGameServices> Machine(const std::string& name) {
        // The name decides what is shared: a second client made with the same name finds the token
        // and saved copy of the first, as a restarted game would, while another name starts with
        // neither.
        return std::make_unique<HttpGameServices>(server->BaseUrl(), dir / name / "token.json",
                                                  dir / name / "autosave.json");
    }
    // Returns the service's verdict and, if asked, its error text. The optional tells "no answer
    // yet" from "answered no"; a missing answer fails the test and counts as not signed in.
    bool SignIn(HttpGameServices& client, std::string* error = nullptr) {
        std::optional<bool> result;
        client.SignIn([&](bool success, const std::string& text) {
            result = success;
            if (error) *error = text;
        });
        EXPECT_TRUE(RunUntil(client, [&] { return result.has_value(); }));
        return result.value_or(false);
    }
    // Without an answer the test is marked failed and an empty SavedGame comes back, so callers
    // need no check of their own.
    SavedGame Open(HttpGameServices& client, ServiceStatus* status = nullptr) {
        std::optional<SavedGame> game;
        client.OpenSavedGame("autosave", [&](ServiceStatus s, const SavedGame& g) {
            if (status) *status = s;
            game = g;
        });
        EXPECT_TRUE(RunUntil(client, [&] { return game.has_value(); }));
        return game.value_or(SavedGame{});
    }
    // The status is dropped: an empty string can mean a game never written as well as a failed
    // read. Tests that care about the difference look at the status of Open or Commit.
    std::string Read(HttpGameServices& client, const SavedGame& game) {
        std::optional<std::string> data;
        client.ReadSavedGame(game, [&](ServiceStatus, const std::vector<uint8_t>& bytes) {
            data = std::string(bytes.begin(), bytes.end());
        });
        EXPECT_TRUE(RunUntil(client, [&] { return data.has_value(); }));
        return data.value_or("");
    }
    // `minutes` is the played time sent along, in seconds: 3 becomes 180. `written` receives the
    // game the service answers with, which need not be the one sent. A missing answer yields
    // InternalError, so it can never pass for Success.
    ServiceStatus Commit(HttpGameServices& client, const SavedGame& game, const std::string& data,
                         double minutes, SavedGame* written = nullptr) {
        std::optional<ServiceStatus> status;
        client.CommitSavedGame(game, Bytes(data),
                               {TimeSpan::FromSeconds(minutes * 60), "Saved game at now"},
                               [&](ServiceStatus s, const SavedGame& g) {
                                   status = s;
                                   if (written) *written = g;
                               });
        EXPECT_TRUE(RunUntil(client, [&] { return status.has_value(); }));
        return status.value_or(ServiceStatus::InternalError);
    }
    fs::path dir;
    // Held by pointer so that a test can stop the server half way through.
    std::unique_ptr<ServerProcess> server;
};

TEST_F(HttpGameServicesTest, SignInCreatesTheAccountKeepsTheTokenOwnerOnlyAndSignsInAgainWithIt) {
    auto first = Machine("a");
    EXPECT_FALSE(first->IsSignedIn());
    std::string error;
    EXPECT_FALSE(SignIn(*first, &error));  // nothing to sign in with yet
    EXPECT_EQ(error, "No player name given");

    // The last argument asks for a new account; with false the name must already exist.
    first->SetCredentials("Moss", "lantern-boats", true);
    ASSERT_TRUE(SignIn(*first));
    EXPECT_TRUE(first->IsSignedIn());
    EXPECT_EQ(first->PlayerName(), "Moss");
    EXPECT_FALSE(first->PlayerId().empty());
    const fs::path token = dir / "a" / "token.json";
    ASSERT_TRUE(fs::exists(token));
    // Masking with perms::all leaves the nine read, write and execute bits, so the comparison
    // demands exactly 0600: nothing for group or others.
    EXPECT_EQ(fs::status(token).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The next run of the game signs in with the kept token, no password asked.
    auto again = Machine("a");
    // No credentials were given to this client, so only the token file can have signed it in. The
    // equal player id below shows it is the same account, not a new one.
    ASSERT_TRUE(SignIn(*again));
    EXPECT_EQ(again->PlayerName(), "Moss");
    EXPECT_EQ(again->PlayerId(), first->PlayerId());

    // Signing out ends the session at the server and forgets the token here.
    again->SignOut();
    // Checked before any further Update: the local state and the token file are cleared within the
    // call, not when the server answers.
    EXPECT_FALSE(again->IsSignedIn());
    EXPECT_EQ(again->PlayerName(), "");
    EXPECT_FALSE(fs::exists(token));
    // Lets the outstanding request finish while the server is still up. The result is not checked,
    // since everything the test asserts has been seen already.
    RunUntil(*again, [] { return !Web::Busy(); });
}

TEST_F(HttpGameServicesTest, WrongPasswordAndTakenNameFailWithTheServicesText) {
    auto a = Machine("a");
    a->SetCredentials("Moss", "lantern-boats", true);
    ASSERT_TRUE(SignIn(*a));
    struct Case {
        const char* password;
        bool create;
        const char* error;
    };
    // Each case spoils one thing: the first has the right name with a wrong password, the second
    // the right password but asks to create a name that exists.
    const Case cases[] = {
        {"wrong-password", false, "Wrong player name or password."},
        {"lantern-boats", true, "That player name is taken."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A new client each round, in the same folder. This works because a refused sign-in writes
        // no token, which the last check of the loop confirms.
        auto b = Machine("b");
        b->SetCredentials("Moss", c.password, c.create);
        std::string error;
        EXPECT_FALSE(SignIn(*b, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(b->IsSignedIn());
        EXPECT_FALSE(fs::exists(dir / "b" / "token.json"));
    }
}

TEST_F(HttpGameServicesTest, TwoMachinesShareTheSavedGameAndTheLongerPlayedTimeWins) {
    auto a = Machine("a"), b = Machine("b");
    a->SetCredentials("Moss", "lantern-boats", true);
    ASSERT_TRUE(SignIn(*a));
    b->SetCredentials("Moss", "lantern-boats", false);
    ASSERT_TRUE(SignIn(*b));

    ServiceStatus status{};
    const SavedGame fresh = Open(*a, &status);
    EXPECT_EQ(status, ServiceStatus::Success);
    EXPECT_EQ(Read(*a, fresh), "");  // never written
    SavedGame written;
    ASSERT_EQ(Commit(*a, fresh, "three stars", 3, &written), ServiceStatus::Success);
    EXPECT_EQ(written.description, "Saved game at now");
    EXPECT_EQ(written.playedTime.TotalSeconds(), 180);

    // Both open the same version; a commits more stars first, b fewer from the old base.
    const SavedGame onB = Open(*b);
    EXPECT_EQ(Read(*b, onB), "three stars");
    // Opened before a's commit below, so onA and onB both stand on "three stars" and b's later
    // commit comes from an outdated base.
    const SavedGame onA = Open(*a);
    ASSERT_EQ(Commit(*a, onA, "five stars", 5), ServiceStatus::Success);
    SavedGame kept;
    // Losing is not an error: b played 4 minutes (240 s) against a's 5 (300 s), the commit reports
    // Success, and the answer carries the winning game instead of b's.
    ASSERT_EQ(Commit(*b, onB, "four stars", 4, &kept), ServiceStatus::Success);
    EXPECT_EQ(kept.playedTime.TotalSeconds(), 300);  // the server kept a's five
    EXPECT_EQ(Read(*b, Open(*b)), "five stars");
}

TEST_F(HttpGameServicesTest, AchievementReportsReachThePlayersList) {
    auto a = Machine("a");
    std::optional<bool> signedOut;
    // `signedOut` holds the result of a report made while signed out: the callback must still
    // come, with false.
    a->ReportProgress("QMach1FirstLevel00", 100, [&](bool ok) { signedOut = ok; });
    ASSERT_TRUE(RunUntil(*a, [&] { return signedOut.has_value(); }));
    EXPECT_FALSE(*signedOut);

    a->SetCredentials("Moss", "lantern-boats", true);
    ASSERT_TRUE(SignIn(*a));
    // The two reports travel side by side and may come back in either order.
    std::map<std::string, bool> results;
    for (const char* id : {"QMach1FirstLevel00", "NotAnAchievement00"})
        a->ReportProgress(id, 100, [&results, id](bool ok) { results[id] = ok; });
    // Two different ids give two keys, so a size of 2 means both answers are in.
    ASSERT_TRUE(RunUntil(*a, [&] { return results.size() == 2; }));
    // A map sorts by key, so the comparison holds whichever answer came first. The unknown id
    // fails without spoiling the other report.
    EXPECT_EQ(results, (std::map<std::string, bool>{{"NotAnAchievement00", false},
                                                    {"QMach1FirstLevel00", true}}));
}

TEST_F(HttpGameServicesTest, WithTheServerGoneTheLastOpenedCopyServesAndACommitFails) {
    auto a = Machine("a");
    a->SetCredentials("Moss", "lantern-boats", true);
    ASSERT_TRUE(SignIn(*a));
    ASSERT_EQ(Commit(*a, Open(*a), "two stars", 2), ServiceStatus::Success);
    EXPECT_EQ(Read(*a, Open(*a)), "two stars");

    server.reset();  // the server is gone
    ServiceStatus status{};
    const SavedGame offline = Open(*a, &status);
    // Success here does not prove that the server was reached: the copy kept on the device is
    // served with the same status, its played time included (2 minutes, 120 s).
    EXPECT_EQ(status, ServiceStatus::Success);
    EXPECT_EQ(Read(*a, offline), "two stars");
    EXPECT_EQ(offline.playedTime.TotalSeconds(), 120);
    // Unlike opening, a commit is not satisfied by the device alone.
    EXPECT_EQ(Commit(*a, offline, "three stars", 3), ServiceStatus::TimeoutError);
    // The copy on the device is still the last one the server confirmed.
    EXPECT_EQ(Read(*a, Open(*a)), "two stars");
}

TEST(ServiceStatusOfAnswer, EachKindOfFailureHasItsStatus) {
    struct Case {
        bool network;
        int http;
        ServiceStatus status;
    };
    // The first row is a request that got no HTTP answer, hence code 0. The others did get one,
    // and the code alone picks the status.
    const Case cases[] = {
        {true, 0, ServiceStatus::TimeoutError},
        {false, 200, ServiceStatus::Success},
        {false, 401, ServiceStatus::AuthenticationError},
        {false, 403, ServiceStatus::AuthenticationError},
        {false, 400, ServiceStatus::BadInputError},
        {false, 413, ServiceStatus::BadInputError},
        {false, 500, ServiceStatus::InternalError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusOfAnswer(c.network, c.http), c.status) << c.http;
}

TEST(PlayerPicture, WhatDoesNotDecodeOrIsTooLargeGivesNoPicture) {
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    // An image header of W x H and nothing after it.
    auto header = [&](uint32_t w, uint32_t h) {
        // The length is passed because the literal contains zero bytes, at the first of which a
        // plain C string would end. The 0x0d is the chunk's data size, 13: two 4-byte sides and
        // the 5 bytes appended last.
        std::string ihdr = png + std::string("\0\0\0\x0dIHDR", 8);
        // PNG stores numbers with the highest byte first: 64 becomes 00 00 00 40, and 1 << 20
        // becomes 00 10 00 00.
        for (uint32_t v : {w, h})
            for (int shift = 24; shift >= 0; shift -= 8)
                ihdr += char((v >> shift) & 0xFF);
        return ihdr + std::string("\x08\x06\0\0\0", 5);
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"nothing", ""},
        {"not a picture", "<html>gateway timeout</html>"},
        {"a PNG's first bytes only", png + "and then nonsense"},
        {"a PNG header alone", header(64, 64)},
        {"a PNG far too wide", header(1u << 20, 1)},
        {"a PNG of zero rows", header(64, 0)},
        {"a JPEG's first bytes only", std::string("\xff\xd8\xff\xe0", 4) + "junk"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(DecodePlayerPicture(c.bytes, HttpGameServices::kMaxPictureSide)) << c.what;
}

}  // namespace
}  // namespace qm
