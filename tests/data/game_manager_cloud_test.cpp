// The progress owner's cloud half: the per-level merge of a cloud copy, the load, sign-in and
// sign-out, the reset and the achievement reports, against a scripted game-services client.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "data/game_manager.h"
#include "tests/data/fixture.h"

namespace qm {
namespace {

// A client whose answers the test sets; completions run on Update.
class ScriptedClient final : public GameServicesClient {
public:
    void Configure(const GameServicesConfig&) override {}
    void Activate() override {}
    // Counts the calls that reach the client, but decides nothing yet: signInSucceeds is read when
    // the completion runs, so a test may change it until Update. signedIn is set before done is
    // called, so the owner's callback already sees the new state.
    void SignIn(SignInDone done) override {
        ++signIns;
        pending.push_back([=, this] {
            signedIn = signInSucceeds;
            done(signInSucceeds, signInSucceeds ? "" : "Cancelled");
        });
    }
    void SignOut() override { signedIn = false; }
    bool IsSignedIn() const override { return signedIn; }
    std::string PlayerId() const override { return signedIn ? "7" : ""; }
    std::string PlayerName() const override { return signedIn ? "Moss" : ""; }
    const PlayerPicture* Picture() const override { return nullptr; }
    // The name is captured as a view and becomes a string only when the completion runs, so its
    // characters must live until Update.
    void OpenSavedGame(std::string_view name, OpenDone done) override {
        pending.push_back(
            [=, this] { done(openStatus, SavedGame{.name = std::string(name), .handle = 1}); });
    }
    // cloud is read on Update and not at the call, so it holds whatever the test last put there.
    void ReadSavedGame(const SavedGame&, ReadDone done) override {
        pending.push_back([=, this] { done(ServiceStatus::Success, cloud); });
    }
    // The bytes are kept at once, while the completion waits in the queue. The description comes
    // back in the written game, as a service would return its updated metadata.
    void CommitSavedGame(const SavedGame& game, std::vector<uint8_t> data,
                         const SavedGameUpdate& update, CommitDone done) override {
        committed = std::move(data);
        SavedGame written = game;
        written.description = update.description;
        pending.push_back([=] { done(ServiceStatus::Success, written); });
    }
    // Ids are recorded in call order, before the completion runs. Achievements are expected to be
    // reported only as fully reached, hence the check for 100.
    void ReportProgress(std::string_view id, double percent, ReportDone done) override {
        reported.emplace_back(id);
        EXPECT_EQ(percent, 100.0);
        pending.push_back([=] { done(true); });
    }
    // Runs until nothing is queued, including what completions queue themselves. One Update
    // therefore carries a load through its whole chain, from the opened game to the read data.
    void Update() override {
        while (!pending.empty()) {
            auto due = std::move(pending);
            // A moved-from vector has no guaranteed content, so it is emptied before completions
            // push new work. They push into pending while the loop walks due, which keeps the
            // iteration valid.
            pending.clear();
            for (auto& f : due)
                f();
        }
    }

    bool signedIn = false, signInSucceeds = true;
    int signIns = 0;
    ServiceStatus openStatus = ServiceStatus::Success;
    std::vector<uint8_t> cloud, committed;
    std::vector<std::string> reported;
    std::vector<std::function<void()>> pending;
};

class GameManagerCloudTest : public DataTest {
protected:
    // The base set-up must come first, since its reset puts the offline client back. Install then
    // takes ownership, and the raw pointer kept here is good until the next reset.
    void SetUp() override {
        DataTest::SetUp();
        auto owned = std::make_unique<ScriptedClient>();
        client = owned.get();
        GameServices::Install(std::move(owned));
    }
    static std::vector<uint8_t> Bytes(const GameProgress& record) { return record.ToBytes(); }
    ScriptedClient* client = nullptr;
};

// Builds a result for level 4 in story mode. A star count of -1 stands for a level not won, while
// 0 is a win without stars, so GameWin follows from stars >= 0.
LevelProgress Result(int stars, int bestTime, int played, int won, int lost) {
    LevelProgress level = GameProgress::CreateNewLevelProgress(0, 4, false);
    level.LevelStarsCount = stars;
    level.LevelBestTime = bestTime;
    level.LevelPlayedCount = played;
    level.LevelWinCount = won;
    level.LevelLoseCount = lost;
    level.GameWin = stars >= 0;
    return level;
}

TEST_F(GameManagerCloudTest, MergeKeepsLevelsTheCloudLacksAndTheBetterResultOfBoth) {
    struct Case {
        const char* what;
        LevelProgress local, cloud;
        int stars, bestTime, played, won, lost;
    };
    const LevelProgress none = GameProgress::CreateNewLevelProgress(0, 4, false);
    // Stars and best time come from the better result together: with 3 stars in 95 against 2 stars
    // in 60, the merge keeps 3 and 95. Only equal stars let the shorter time decide. The counters
    // each take the larger side and not the sum, as both copies may count the same games: played 2
    // and 5 give 5, won 2 and 3 give 3, lost 0 and 2 give 2.
    const Case cases[] = {
        {"played only here (signed out)", Result(2, 80, 3, 1, 2), none, 2, 80, 3, 1, 2},
        {"played only in the cloud", none, Result(3, 70, 1, 1, 0), 3, 70, 1, 1, 0},
        {"won beats not won", Result(-1, 0, 4, 0, 4), Result(1, 90, 1, 1, 0), 1, 90, 4, 1, 4},
        {"more stars win", Result(3, 95, 2, 2, 0), Result(2, 60, 5, 3, 2), 3, 95, 5, 3, 2},
        {"same stars: shorter best time", Result(2, 95, 1, 1, 0), Result(2, 75, 1, 1, 0), 2, 75, 1,
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameProgress live, cloud;
        *live.GetLevelProgress(4, false) = c.local;
        *cloud.GetLevelProgress(4, false) = c.cloud;
        cloud.GetLevelProgress(9, true)->LevelStarsCount = 3;  // another level, cloud only
        cloud.GetLevelProgress(9, true)->LevelPlayedCount = 1;
        // Merges into live in place. Its record for level 9 is still a new one, so the cloud's 3
        // stars must replace the -1.
        GameManager::MergeLevelResults(live, cloud);
        const LevelProgress& merged = *live.GetLevelProgress(4, false);
        EXPECT_EQ(merged.LevelStarsCount, c.stars);
        EXPECT_EQ(merged.LevelBestTime, c.bestTime);
        EXPECT_EQ(merged.LevelPlayedCount, c.played);
        EXPECT_EQ(merged.LevelWinCount, c.won);
        EXPECT_EQ(merged.LevelLoseCount, c.lost);
        EXPECT_EQ(live.GetLevelProgress(9, true)->LevelStarsCount, 3);
    }
}

TEST_F(GameManagerCloudTest, SignInReportsMarkedAchievementsThenLoadsTheCloudCopy) {
    GameManager& owner = GameManager::Instance();
    owner.GameProgress.GetLevelProgress(1, false)->LevelStarsCount = 2;  // played signed out
    owner.GameProgress.GetLevelProgress(1, false)->LevelPlayedCount = 1;
    owner.AchFirstLevelCompleted();  // marked while signed out
    EXPECT_TRUE(owner.GameProgress.achFirstLevelCompleted);
    owner.GameProgress.life = 1;
    // The cloud copy differs from the local one in both level and life, so the checks below can
    // tell which side each value came from.
    GameProgress cloud;
    cloud.GetLevelProgress(2, false)->LevelStarsCount = 3;
    cloud.GetLevelProgress(2, false)->LevelPlayedCount = 1;
    cloud.life = 0;
    client->cloud = Bytes(cloud);
    // Drops anything reported so far, so that the list compared below holds only what signing in
    // sends.
    client->reported.clear();

    Log::Capture log;
    owner.Authenticate();
    // The first request is still queued, because completions wait for Update. The owner must turn
    // this call away itself, which is why signIns stays at 1.
    owner.Authenticate();  // a quick second press
    EXPECT_TRUE(log.Contains("Ignoring repeated call to SignIn()."));
    // This single call completes the sign-in, the achievement report, the opening and the reading.
    client->Update();
    EXPECT_EQ(client->signIns, 1);
    EXPECT_TRUE(log.Contains("Authenticated !"));
    EXPECT_EQ(client->reported, std::vector<std::string>{GameManager::FirstLevelCompleted});
    EXPECT_TRUE(log.Contains("Loading game progress from the cloud."));
    EXPECT_TRUE(log.Contains("SaveGameLoaded, success=Success"));
    EXPECT_EQ(owner.UserName, "Moss");
    // Both levels' stars, the local life and flags.
    EXPECT_EQ(owner.GameProgress.TotalStars(), 5);
    // The merge adds up levels only: 2 local stars and 3 from the cloud make 5, but the cloud's
    // life of 0 does not replace the local 1.
    EXPECT_EQ(owner.GameProgress.life, 1);
    EXPECT_TRUE(owner.GameProgress.achFirstLevelCompleted);
}

TEST_F(GameManagerCloudTest, EmptyOrUnreadableCloudDataChangesNothing) {
    GameManager& owner = GameManager::Instance();
    owner.GameProgress.GetLevelProgress(3, true)->LevelStarsCount = 1;
    // The whole record is compared as text, so a change to any written field would show.
    const std::string before = owner.GameProgress.GameToString();
    // Set directly, without Authenticate, so that the explicit calls below are the only loads.
    client->signedIn = true;
    for (const std::string data : {"", "   ", "{not json"}) {
        SCOPED_TRACE(data);
        client->cloud.assign(data.begin(), data.end());
        owner.LoadGameFromCloud();
        client->Update();
        EXPECT_EQ(owner.GameProgress.GameToString(), before);
    }
    // With a failed opening the owner must stop and log the status by its name.
    client->openStatus = ServiceStatus::TimeoutError;
    Log::Capture log;
    owner.LoadGameFromCloud();
    client->Update();
    EXPECT_TRUE(log.Contains("Error opening game for load: TimeoutError"));
}

TEST_F(GameManagerCloudTest, CancelledSignInAndSignOut) {
    GameManager& owner = GameManager::Instance();
    client->signInSucceeds = false;
    Log::Capture log;
    owner.Authenticate();
    client->Update();
    // The flag must drop after a failure too, or the next Authenticate would be ignored as a
    // repeated call.
    EXPECT_FALSE(owner.Authenticating());
    EXPECT_TRUE(log.Contains("Failed Authentication: Cancelled"));
    // A cancelled sign-in leaves the automatic login on; signing out is what takes the key away.
    EXPECT_EQ(Prefs::GetInt("AutoLogin"), 1);

    client->signInSucceeds = true;
    owner.Authenticate();
    client->Update();
    ASSERT_TRUE(owner.Authenticated());
    owner.SignOutClick();
    EXPECT_TRUE(log.Contains("Sing out"));
    // The key is removed and not set to 0, so the check asks the store itself instead of reading a
    // value.
    EXPECT_FALSE(Prefs::Store().HasKey("AutoLogin"));
    EXPECT_EQ(owner.UserName, "");
    EXPECT_EQ(owner.Avatar, nullptr);
}

TEST_F(GameManagerCloudTest, ResetWhileSignedInStoresANewRecordAndKeepsTheHints) {
    GameManager& owner = GameManager::Instance();
    client->signedIn = true;
    owner.GameProgress.GetLevelProgress(5, false)->LevelStarsCount = 3;
    owner.GameProgress.achFirstLevelCompleted = true;
    owner.SaveProgress();
    // Lets the first commit finish, so the bytes found after the reset can come only from the
    // reset.
    client->Update();
    // The hint values have their own keys beside the progress record, and a reset must not touch
    // them.
    Prefs::SetInt("HintCount", 4);
    Prefs::SetString("Hint", "3/14/2026 9:26:53 AM");

    owner.ResetGameSaveClick();
    // Checked before Update: the local store is written at once, without waiting for the service.
    EXPECT_EQ(Prefs::GetString(GameProgress::SaveKey), GameProgress().GameToString());
    client->Update();
    EXPECT_EQ(client->committed, GameProgress().ToBytes());
    EXPECT_EQ(Prefs::GetInt("HintCount"), 4);
    EXPECT_EQ(Prefs::GetString("Hint"), "3/14/2026 9:26:53 AM");
}

}  // namespace
}  // namespace qm
