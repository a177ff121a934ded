// The progress owner's cloud save through the game's client against quillmoss-server: a save
// signed out, an empty saved game, a cloud copy with more stars, the played time of 45 stars,
// the reset while signed in, and the server going away during a save.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/prefs.h"
#include "tests/services/services_fixture.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class CloudSave : public ServicesTest {
protected:
    // Signs the machine's player in through the progress owner, as the sign-in panel would.
    void SignIn(bool create) {
        auto& client = static_cast<HttpGameServices&>(GameServices::Client());
        client.SetCredentials("Moss", "lantern-boats", create);
        Owner().Authenticate();
        ASSERT_TRUE(RunUntil([&] { return Owner().Authenticated(); }));
        Settle();  // the cloud load that follows the sign-in
    }
    void Save() {
        Owner().SaveProgress();
        Settle();
    }
    // The server's copy of the player's saved game.
    json ServerCopy() {
        auto request = Call(WebMethod::Get, "api/players/" + Owner().UserId + "/saves/autosave");
        json answer = json::parse(request->text(), nullptr, false);
        EXPECT_TRUE(answer.is_object()) << request->text();
        return answer;
    }
    static GameProgress Decoded(const json& copy) {
        // The data travels as base64 of the record's text form.
        const std::string b64 = copy.value("data", std::string());
        std::string out;
        unsigned value = 0;
        int bits = 0;
        for (char c : b64) {
            const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            const char* at = std::strchr(digits, c);
            if (c == '=' || !at) break;
            value = (value << 6) | unsigned(at - digits);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out += char((value >> bits) & 0xFF);
            }
        }
        return GameProgress::GameFromString(out);
    }
    GameProgress Stored() {
        return GameProgress::GameFromString(h->Prefs().GetString(GameProgress::SaveKey));
    }
    void GiveStars(int levels, int stars) {
        for (int level = 1; level <= levels; ++level) {
            LevelProgress* r = Progress().GetLevelProgress(level, false);
            r->LevelStarsCount = stars;
            r->LevelPlayedCount = 1;
            r->LevelWinCount = 1;
            r->GameWin = true;
        }
    }
};

TEST_F(CloudSave, SignedOutASaveWritesTheLocalStoreOnly) {
    MakeMachine();
    GiveStars(2, 3);
    Save();
    EXPECT_EQ(Stored().TotalStars(), 6);
    EXPECT_EQ(Requests("/api/"), 0);
    EXPECT_FALSE(h->Log().Contains("cloud"));
    EXPECT_FALSE(h->Log().Contains("Error"));
}

TEST_F(CloudSave, AnEmptySavedGameChangesNothingAndACloudCopyWithMoreStarsComesIn) {
    // The first machine: a new account, whose saved game was never written.
    MakeMachine();
    GiveStars(3, 1);
    SignIn(true);
    EXPECT_TRUE(h->Log().Contains("SaveGameLoaded, success=Success"));
    EXPECT_EQ(Progress().TotalStars(), 3);
    GiveStars(3, 3);
    Save();
    EXPECT_EQ(Decoded(ServerCopy()).TotalStars(), 9);

    // The second machine: fewer stars here, its own life and achievement flags.
    MakeMachine();
    GiveStars(1, 1);
    Progress().GetLevelProgress(7, true)->LevelStarsCount = 2;  // only here
    Progress().GetLevelProgress(7, true)->LevelPlayedCount = 1;
    Progress().life = 1;
    Progress().achFirstLevelCompleted = true;
    Progress().SaveGameToDisk();
    SignIn(false);
    EXPECT_EQ(Progress().GetLevelProgress(1, false)->LevelStarsCount, 3);
    EXPECT_EQ(Progress().GetLevelProgress(3, false)->LevelStarsCount, 3);
    EXPECT_EQ(Progress().GetLevelProgress(7, true)->LevelStarsCount, 2) << "kept, not lost";
    EXPECT_EQ(Progress().TotalStars(), 11);
    EXPECT_EQ(Progress().life, 1);
    EXPECT_TRUE(Progress().achFirstLevelCompleted);
    EXPECT_FALSE(Progress().achStoreModeCompleted);
    // Merged in memory; the local store takes it at the next save.
    EXPECT_EQ(Stored().TotalStars(), 3);
}

TEST_F(CloudSave, FortyFiveStarsArePlayedAsFortyFiveMinutes) {
    MakeMachine();
    SignIn(true);
    GiveStars(15, 3);
    Save();
    const json copy = ServerCopy();
    EXPECT_EQ(copy.value("played_time_ms", int64_t(0)), 45 * 60 * 1000);
    const std::string description = copy.value("description", std::string());
    EXPECT_EQ(description.rfind("Saved game at ", 0), 0u) << description;
    EXPECT_TRUE(h->Log().Contains("Saving progress to the cloud..."));
    EXPECT_TRUE(h->Log().Contains("Game " + description + " written"));
}

TEST_F(CloudSave, AResetWhileSignedInReplacesBothCopiesAndKeepsTheHints) {
    MakeMachine();
    SignIn(true);
    GiveStars(4, 3);
    Owner().AchFirstLevelCompleted();
    Save();
    ASSERT_EQ(Decoded(ServerCopy()).TotalStars(), 12);
    h->Prefs().SetInt("HintCount", 4);
    h->Prefs().SetString("Hint", "1/15/2024 9:59:30 AM");

    Owner().ResetGameSaveClick();
    EXPECT_EQ(h->Prefs().GetString(GameProgress::SaveKey), GameProgress().GameToString())
        << "the local store at once";
    Settle();
    const GameProgress cloud = Decoded(ServerCopy());
    EXPECT_EQ(cloud.GameToString(), GameProgress().GameToString()) << "the cloud copy once done";
    EXPECT_FALSE(cloud.achFirstLevelCompleted);
    EXPECT_EQ(h->Prefs().GetInt("HintCount"), 4);
    EXPECT_EQ(h->Prefs().GetString("Hint"), "1/15/2024 9:59:30 AM");
}

TEST_F(CloudSave, TheServerGoingDownDuringASaveLeavesTheLocalCopyAndSaysSo) {
    MakeMachine();
    SignIn(true);
    GiveStars(2, 2);
    Save();
    ASSERT_EQ(Decoded(ServerCopy()).TotalStars(), 4);

    server->Stop();
    GiveStars(5, 3);
    Owner().SaveProgress();
    EXPECT_EQ(Stored().TotalStars(), 15) << "written before the cloud is asked";
    Settle();
    EXPECT_TRUE(h->Log().Contains("Error saving game: TimeoutError"));
    EXPECT_EQ(Stored().TotalStars(), 15);
    EXPECT_EQ(Progress().TotalStars(), 15);
    // The device's copy of the saved game is still the one the server confirmed.
    const json kept = json::parse(ReadAll(dataDir / "autosave.json"), nullptr, false);
    ASSERT_TRUE(kept.is_object());
    EXPECT_EQ(Decoded(kept).TotalStars(), 4);
    // A load with the server away brings that copy, and the better local results stay.
    Owner().LoadGameFromCloud();
    Settle();
    EXPECT_EQ(Progress().TotalStars(), 15);
}

}  // namespace
}  // namespace qm
