// The offline game-services client: never signed in, every request a failure, delivered on the
// next Update and never inside the call.
#include "platform/services/offline_game_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(OfflineGameServicesTest, EveryRequestFailsOnTheNextUpdate) {
    OfflineGameServices client;
    client.Configure({});
    client.Activate();
    EXPECT_FALSE(client.IsSignedIn());
    EXPECT_EQ(client.PlayerId(), "");
    EXPECT_EQ(client.PlayerName(), "");
    EXPECT_EQ(client.Picture(), nullptr);

    // One list for all the callbacks, so the comparison checks their order as well as their
    // results.
    std::vector<std::string> done;
    client.SignIn([&](bool ok, const std::string& error) {
        done.push_back("signin " + std::to_string(ok) + " " + error);
    });
    // The name asked for comes back even with a failure, as the "autosave" in the expected text
    // shows.
    client.OpenSavedGame("autosave", [&](ServiceStatus s, const SavedGame& game) {
        done.push_back("open " + std::string(StatusName(s)) + " " + game.name);
        // A request from a completion runs at the following Update.
        client.ReadSavedGame(game, [&](ServiceStatus r, const std::vector<uint8_t>& data) {
            done.push_back("read " + std::string(StatusName(r)) + " " +
                           std::to_string(data.size()));
        });
    });
    client.CommitSavedGame({}, {1, 2}, {}, [&](ServiceStatus s, const SavedGame&) {
        done.push_back("commit " + std::string(StatusName(s)));
    });
    client.ReportProgress("CgkI", 100,
                          [&](bool ok) { done.push_back("report " + std::to_string(ok)); });
    // Adds no entry to `done`, so the first Update below yields four lines for five requests.
    client.ReportProgress("CgkI", 100, nullptr);  // the result may be ignored
    EXPECT_TRUE(done.empty());

    // Requests are answered in the order they were made. The read is asked for while this Update
    // is running and must wait for the next one; were it served at once, a fifth line would appear
    // here.
    client.Update();
    EXPECT_EQ(done, (std::vector<std::string>{"signin 0 Game services are not available",
                                              "open AuthenticationError autosave",
                                              "commit AuthenticationError", "report 0"}));
    // Only the nested read is left. It reports its failure with no data, hence the size 0.
    client.Update();
    EXPECT_EQ(done.back(), "read AuthenticationError 0");
    EXPECT_FALSE(client.IsSignedIn());
}

// The names are compared as exact text because callers build messages from them, as the test above
// does.
TEST(OfflineGameServicesTest, StatusNames) {
    EXPECT_EQ(StatusName(ServiceStatus::Success), "Success");
    EXPECT_EQ(StatusName(ServiceStatus::TimeoutError), "TimeoutError");
    EXPECT_EQ(StatusName(ServiceStatus::InternalError), "InternalError");
    EXPECT_EQ(StatusName(ServiceStatus::AuthenticationError), "AuthenticationError");
    EXPECT_EQ(StatusName(ServiceStatus::BadInputError), "BadInputError");
}

}  // namespace
}  // namespace qm
