// One win in the game scene while signed in to quillmoss-server: the achievements it completes
// are reported in their order, each once, and reach the player's list at the server; the save
// after the win carries the new stars as played minutes.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "data/game_manager.h"
#include "game/game.h"
#include "platform/app/app.h"
#include "platform/net/web_request.h"
#include "platform/services/http_game_services.h"
#include "tests/game/game_fixture.h"
#include "tests/support/test_servers.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Our client, writing down the order of the achievement reports made through it.
class Recording final : public GameServicesClient {
public:
    // Takes ownership of the real client but only borrows the vector, so the ids stay readable in
    // the fixture after this object has been moved into GameServices.
    Recording(std::unique_ptr<HttpGameServices> inner, std::vector<std::string>& reports)
        : inner_(std::move(inner)), reports_(reports) {}
    // Gives the test Idle(), which is asked of HttpGameServices itself and not through the
    // wrapper's own methods.
    HttpGameServices& Inner() { return *inner_; }
    void Configure(const GameServicesConfig& c) override { inner_->Configure(c); }
    void Activate() override { inner_->Activate(); }
    void SignIn(SignInDone done) override { inner_->SignIn(std::move(done)); }
    void SignOut() override { inner_->SignOut(); }
    bool IsSignedIn() const override { return inner_->IsSignedIn(); }
    std::string PlayerId() const override { return inner_->PlayerId(); }
    std::string PlayerName() const override { return inner_->PlayerName(); }
    const PlayerPicture* Picture() const override { return inner_->Picture(); }
    void OpenSavedGame(std::string_view name, OpenDone done) override {
        inner_->OpenSavedGame(name, std::move(done));
    }
    void ReadSavedGame(const SavedGame& game, ReadDone done) override {
        inner_->ReadSavedGame(game, std::move(done));
    }
    void CommitSavedGame(const SavedGame& game, std::vector<uint8_t> data,
                         const SavedGameUpdate& update, CommitDone done) override {
        inner_->CommitSavedGame(game, std::move(data), update, std::move(done));
    }
    void ReportProgress(std::string_view id, double percent, ReportDone done) override {
        // Noted before forwarding, so the list holds the order of the calls and not of the
        // server's answers, and a repeated report shows up twice. The id is copied into a string
        // because a view does not keep its text alive.
        reports_.emplace_back(id);
        inner_->ReportProgress(id, percent, std::move(done));
    }
    void Update() override { inner_->Update(); }

private:
    std::unique_ptr<HttpGameServices> inner_;
    std::vector<std::string>& reports_;
};

class WinReports : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        // The server's folder is emptied first, so an account left by an earlier run cannot stand
        // in the way of creating "Moss" again.
        fs::remove_all(dataDir.parent_path() / "server");
        fs::create_directories(dataDir.parent_path() / "server" / "root");
        server =
            std::make_unique<qm::testing::ServerProcess>(dataDir.parent_path() / "server" / "root");
        // A fatal failure here makes gtest skip the test body, while TearDown still runs.
        ASSERT_GT(server->Port(), 0);
    }
    void TearDown() override {
        // The harness goes first, so no more frames run against a server that has stopped.
        h.reset();
        server.reset();
        Web::Shutdown();
        GameSceneTest::TearDown();
    }
    bool RunUntil(const std::function<bool()>& done) {
        return testing::StepUntil([&] { h->Step(); }, done);
    }
    // Blocks the caller by running frames until the answer is in. Call it only after a sign-in,
    // since the session token comes from the file the client was given for it.
    json Get(const std::string& path) {
        WebRequestOptions options;
        options.url = server->BaseUrl() + path;
        const json token = json::parse(
            [&] {
                std::ifstream in(dataDir / "services-token.json");
                return std::string(std::istreambuf_iterator<char>(in), {});
            }(),
            nullptr, false);
        options.headers.emplace_back("Authorization", "Bearer " + token.value("token", ""));
        auto request = Web::Send(std::move(options));
        RunUntil([&] { return request->isDone(); });
        // With exceptions off, an answer that is not JSON comes back as a discarded value instead
        // of throwing.
        return json::parse(request->text(), nullptr, false);
    }
    std::unique_ptr<qm::testing::ServerProcess> server;
    std::vector<std::string> reports;
};

TEST_F(WinReports, OneWinThatCompletesTheStoryReportsItsAchievementsInOrderToTheServer) {
    MakeHarness({.width = 1200, .height = 1800});
    // Built by hand because the wrapper has to sit between the game and the client. The
    // credentials are set before the client is moved into it.
    auto client = std::make_unique<HttpGameServices>(
        server->BaseUrl(), dataDir / "services-token.json", dataDir / "autosave.json");
    client->SetCredentials("Moss", "lantern-boats", true);
    auto recording = std::make_unique<Recording>(std::move(client), reports);
    // The reference is taken before the move and stays good after it, since moving a unique_ptr
    // leaves the object where it is.
    Recording& service = *recording;
    GameServices::Install(std::move(recording));
    GameManager& owner = GameManager::Instance();
    owner.Authenticate();
    ASSERT_TRUE(RunUntil([&] { return owner.Authenticated(); }));
    // Every other story level at 3 stars (their last attempts not won): this first win
    // completes the story and its stars.
    for (int level = 2; level <= 99; ++level) {
        LevelProgress* r = owner.GameProgress.GetLevelProgress(level, false);
        r->LevelStarsCount = 3;
        r->GameWin = false;
    }
    ASSERT_TRUE(LoadGame());
    // Loops over a copy, so a tap that changes the game's own list cannot upset the iteration.
    for (const auto& d : std::vector<WeakRef<Node>>(Game::Instance->diffB))
        TapCentre(d->Name());
    ASSERT_TRUE(Game::Instance->gameOver);
    // Comparing vectors checks order and count together: a duplicate or a swapped pair fails here,
    // which the set of server ids below would not notice.
    EXPECT_EQ(reports, (std::vector<std::string>{GameManager::FirstLevelCompleted,
                                                 GameManager::StoreModeCompleted,
                                                 GameManager::StoreModeCompletedAll}));
    // The reports and the save are still travelling when the game is over, so the server is read
    // only once both the web layer and the client are at rest.
    ASSERT_TRUE(RunUntil([&] { return !Web::Busy() && service.Inner().Idle(); }));

    const json unlocked = Get("api/players/" + owner.UserId + "/achievements");
    std::set<std::string> ids;
    for (const json& a : unlocked.value("unlocked", json::array()))
        ids.insert(a.value("id", ""));
    EXPECT_EQ(ids, (std::set<std::string>{GameManager::FirstLevelCompleted,
                                          GameManager::StoreModeCompleted,
                                          GameManager::StoreModeCompletedAll}));
    const json save = Get("api/players/" + owner.UserId + "/saves/autosave");
    // One minute per star: 297 stars would give 297 * 60 * 1000 = 17,820,000 ms.
    EXPECT_EQ(save.value("played_time_ms", int64_t(0)),
              int64_t(owner.GameProgress.TotalStars()) * 60 * 1000);
    // Levels 2 to 99 alone give 98 * 3 = 294 stars. This bound also keeps the check above from
    // passing as 0 == 0 when the field is absent.
    EXPECT_GE(owner.GameProgress.TotalStars(), 98 * 3);
}

}  // namespace
}  // namespace qm
