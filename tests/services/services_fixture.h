#pragma once
// The main menu and the progress owner against quillmoss-server started by the test (its data
// in a folder of the test's own): the game's client of our service installed in the harness,
// frames run until the server has answered.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "data/game_manager.h"
#include "platform/app/app.h"
#include "platform/net/web_request.h"
#include "platform/services/http_game_services.h"
#include "tests/levelmap/scene_fixture.h"
#include "tests/support/test_servers.h"

namespace qm {

class ServicesTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        serverDir = dataDir.parent_path() / "server";
        std::filesystem::remove_all(serverDir);
        std::filesystem::create_directories(serverDir / "root");
        server = std::make_unique<qm::testing::ServerProcess>(serverDir / "root");
        ASSERT_GT(server->Port(), 0);
    }
    void TearDown() override {
        h.reset();
        server.reset();
        Web::Shutdown();
        SceneTest::TearDown();
    }
    // A harness (SceneTest::MakeHarness) with the game's client of the test's server.
    void MakeMachine(const Start& start = Start{}) {
        MakeHarness(start);
        InstallGameServices(server->BaseUrl(), dataDir);
    }
    // Frames (1/60 s of game time each) until `done`; false after a minute of real time.
    bool RunUntil(const std::function<bool()>& done) {
        return testing::StepUntil([&] { h->Step(); }, done);
    }
    void RunFor(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            h->Step();
        }
    }
    // Frames until no request of the game is under way and every completion has run.
    void Settle() {
        auto idle = [] {
            auto* client = dynamic_cast<HttpGameServices*>(&GameServices::Client());
            return !Web::Busy() && (!client || client->Idle());
        };
        RunUntil(idle);
        h->Step(2);
        RunUntil(idle);
    }
    GameManager& Owner() { return GameManager::Instance(); }
    // Lines of the server's request log that hold `what` ("POST /api/accounts").
    int Requests(const std::string& what) const {
        const std::string log = server->Log();
        int n = 0;
        for (auto at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    }
    // A request of the test's own to the server, with the machine's session token.
    std::shared_ptr<WebRequest> Call(WebMethod method, const std::string& path,
                                     std::string body = "") {
        WebRequestOptions options;
        options.method = method;
        options.url = server->BaseUrl() + path;
        const auto token =
            nlohmann::json::parse(ReadAll(dataDir / "services-token.json"), nullptr, false);
        if (token.is_object() && token["token"].is_string())
            options.headers.emplace_back("Authorization",
                                         "Bearer " + token["token"].get<std::string>());
        options.body = std::move(body);
        auto request = Web::Send(std::move(options));
        RunUntil([&] { return request->isDone(); });
        return request;
    }
    static std::string ReadAll(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path serverDir;
    std::unique_ptr<qm::testing::ServerProcess> server;
};

}  // namespace qm
