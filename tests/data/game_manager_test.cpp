// The owner of the live progress record.
#include "data/game_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/data/fixture.h"

namespace qm {
namespace {

// A signed-in client that keeps what it was asked and completes on Update.
class SignedInClient final : public GameServicesClient {
public:
    void Configure(const GameServicesConfig&) override {}
    void Activate() override {}
    void SignIn(SignInDone) override {}
    void SignOut() override {}
    bool IsSignedIn() const override { return true; }
    std::string PlayerId() const override { return "p1"; }
    std::string PlayerName() const override { return "Player"; }
    const PlayerPicture* Picture() const override { return nullptr; }
    // The request is noted immediately, but the status is read on Update, so a test can make a
    // later opening fail by setting openStatus.
    void OpenSavedGame(std::string_view name, OpenDone done) override {
        opened.emplace_back(name);
        pending.push_back([=, this] { done(openStatus, SavedGame{.name = std::string(name)}); });
    }
    // The completion is dropped, so a load never finishes with this client and cannot change the
    // record under test.
    void ReadSavedGame(const SavedGame&, ReadDone) override {}
    void CommitSavedGame(const SavedGame& game, std::vector<uint8_t> data,
                         const SavedGameUpdate& update, CommitDone done) override {
        committed = std::move(data);
        lastUpdate = update;
        SavedGame written = game;
        written.description = update.description;
        pending.push_back([=] { done(ServiceStatus::Success, written); });
    }
    void ReportProgress(std::string_view, double, ReportDone) override {}
    // Runs one round only. What a completion queues waits for the next call, unlike a client that
    // drains its queue, and so a test can look at the state between the opening and the commit.
    void Update() override {
        auto due = std::move(pending);
        pending.clear();
        for (auto& f : due)
            f();
    }

    ServiceStatus openStatus = ServiceStatus::Success;
    std::vector<std::string> opened;
    std::vector<uint8_t> committed;
    SavedGameUpdate lastUpdate;
    std::vector<std::function<void()>> pending;
};

using GameManagerTest = DataTest;

TEST_F(GameManagerTest, FirstStartHoldsANewRecordAndWritesNothing) {
    EXPECT_EQ(GameManager::SaveFileName, "autosave");
    GameManager& owner = GameManager::Instance();
    EXPECT_EQ(owner.GameProgress.GameToString(), GameProgress().GameToString());
    // Creating the owner must not store the defaults: an empty store still means that nothing was
    // ever saved.
    EXPECT_TRUE(Prefs::Store().All().empty());
    // Every later access, from any scene, reaches the same owner and the same record.
    owner.GameProgress.life = 1;
    EXPECT_EQ(&GameManager::Instance(), &owner);
    EXPECT_EQ(GameManager::Instance().GameProgress.life, 1);
}

TEST_F(GameManagerTest, CreationReadsTheStoredRecord) {
    GameProgress stored;
    stored.GetLevelProgress(3, false)->LevelStarsCount = 2;
    stored.achFirstLevelCompleted = true;
    // The record has to be stored before the first call to Instance, because the owner reads the
    // disk when it is created.
    stored.SaveGameToDisk();
    const GameProgress& live = GameManager::Instance().GameProgress;
    EXPECT_EQ(live.GameToString(), stored.GameToString());
    // A new record has no loaded time, so a value here shows that the record was read and not just
    // built.
    EXPECT_TRUE(live.LoadedTime().has_value());
}

TEST_F(GameManagerTest, SaveWhileSignedOutWritesTheLocalStoreOnly) {
    GameManager& owner = GameManager::Instance();
    owner.GameProgress.GetLevelProgress(1, true)->LevelStarsCount = 3;
    Log::Capture log;
    owner.SaveProgress();
    // Gives the offline client its chance to complete something. The empty log then shows that no
    // cloud save was tried and no error reported.
    GameServices::Client().Update();
    EXPECT_EQ(Prefs::GetString(GameProgress::SaveKey), owner.GameProgress.GameToString());
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(GameManagerTest, SaveWhileSignedInCommitsTheRecordAsItIsWhenOpened) {
    auto client = std::make_unique<SignedInClient>();
    SignedInClient& cloud = *client;
    GameServices::Install(std::move(client));
    GameManager& owner = GameManager::Instance();
    for (int level = 1; level <= 15; ++level)
        owner.GameProgress.GetLevelProgress(level, false)->LevelStarsCount = 3;

    Log::Capture log;
    owner.SaveProgress();
    // The local copy is complete before the service has answered, so a slow or failed upload does
    // not hold it back. It still has the default life of 2, while the bytes committed later have
    // 0.
    EXPECT_EQ(Prefs::GetString(GameProgress::SaveKey), owner.GameProgress.GameToString());
    EXPECT_TRUE(log.Contains("Saving progress to the cloud..."));
    EXPECT_EQ(cloud.opened, std::vector<std::string>{"autosave"});

    owner.GameProgress.life = 0;  // changed before the service answers: this goes up
    // The owner turns the record into bytes in the opening's completion, not in SaveProgress.
    cloud.Update();               // opened
    EXPECT_EQ(cloud.committed, owner.GameProgress.ToBytes());
    // The clock is frozen, so no time has passed since the start. The 45 minutes match the 45
    // stars set above, 15 levels with 3 each.
    EXPECT_EQ(cloud.lastUpdate.playedTime, TimeSpan::FromSeconds(45 * 60));
    // An exact comparison works only because the frozen clock gives the same time here as at the
    // commit.
    EXPECT_EQ(cloud.lastUpdate.description,
              "Saved game at " + Culture::FormatGeneral(Clock::Now()));
    cloud.Update();  // committed
    EXPECT_TRUE(log.Contains("Game " + cloud.lastUpdate.description + " written"));

    cloud.openStatus = ServiceStatus::TimeoutError;
    // Emptied so that the last check can tell a skipped commit from the bytes of the earlier one.
    cloud.committed.clear();
    owner.SaveProgress();
    cloud.Update();
    EXPECT_TRUE(log.Contains("Error opening game for save: TimeoutError"));
    EXPECT_TRUE(cloud.committed.empty());
}

}  // namespace
}  // namespace qm
