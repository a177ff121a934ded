// Load test of the game-services API: N simulated players over loopback, all at once each
// creating an account, then all at once signing in, and then saving M times (open the saved
// game, commit from the version read), all at once. Prints saves per second, the p50 and p99
// latency of one save, and how many saves were lost or reached another player's copy (both must be
// 0), once on each store: the SQLite file, then a PostgreSQL database on a throw-away server
// (skipped, and said so, where PostgreSQL's server programs are missing). The last line compares
// the two in this run.
//
//     load_bench SERVER_BINARY [PLAYERS [SAVES]]      (defaults: 200 players, 50 saves)
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/base64.h"
#include "tests/server/throwaway_postgres.h"

extern char** environ;

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using qm::Base64;

// "player000042": twelve characters, a multiple of three.
std::string Name(int p) {
    char text[16];
    std::snprintf(text, sizeof text, "player%06d", p);
    return text;
}

// The first failure of a run, to say what went wrong.
std::mutex noteMutex;
std::string firstFailure;
void Note(const std::string& what) {
    std::lock_guard lock(noteMutex);
    if (firstFailure.empty()) firstFailure = what;
}

// What one run measured.
struct Load {
    bool ran = false;
    double savesPerSecond = 0;
};

// One run against a server started with `store` arguments.
Load Run(const char* server, int players, int saves, const char* label,
         const std::vector<std::string>& store) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qm-load-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "root");

    // The server, on a free port, with limits that let one address be 200 players.
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {
        server,   "--root", (dir / "root").string(),  "--data", (dir / "data").string(),
        "--port", "0",      "--accounts-per-address", "100000", "--connections-per-address",
        "1000"};
    args.insert(args.end(), store.begin(), store.end());
    std::vector<char*> cargs;
    for (auto& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, server, &actions, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) return {};
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    const int port = line.empty() ? 0 : std::atoi(line.c_str() + line.rfind(':') + 1);
    if (port <= 0) {
        std::fprintf(stderr, "%s: the server did not start\n", label);
        waitpid(pid, nullptr, 0);
        return {};
    }
    std::mutex mutex;
    std::vector<double> latencies;  // milliseconds per save
    std::atomic<int> failures{0}, ready{0};
    std::vector<std::string> ids(static_cast<std::size_t>(players));
    std::vector<std::string> tokens(static_cast<std::size_t>(players));
    std::vector<std::thread> threads;
    std::barrier signedUp(players);
    const auto start = Clock::now();
    Clock::time_point savesStart;
    std::atomic<bool> go{false};
    for (int p = 0; p < players; ++p) {
        threads.emplace_back([&, p] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(60);
            const std::string name = Name(p);
            const std::string credentials =
                json{{"name", name}, {"password", "load-test-pass"}}.dump();
            auto created = client.Post("/api/accounts", credentials, "application/json");
            if (!created || created->status != 201) {
                Note(created ? "account: HTTP " + std::to_string(created->status)
                             : "account: " + httplib::to_string(created.error()));
                ++failures;
                ++ready;
                signedUp.arrive_and_drop();
                return;
            }
            // Every player waits for the others' sign-ups, so that the sign-ins come at once too.
            signedUp.arrive_and_wait();
            auto signedIn = client.Post("/api/sessions", credentials, "application/json");
            if (!signedIn || signedIn->status != 200) {
                Note(signedIn ? "sign-in: HTTP " + std::to_string(signedIn->status)
                              : "sign-in: " + httplib::to_string(signedIn.error()));
                ++failures;
                ++ready;
                return;
            }
            const json account = json::parse(signedIn->body);
            const std::string id = account["player"]["id"], token = account["token"];
            ids[std::size_t(p)] = id;
            tokens[std::size_t(p)] = token;
            const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
            const std::string path = "/api/players/" + id + "/saves/autosave";
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            std::vector<double> mine;
            for (int s = 0; s < saves; ++s) {
                const auto t0 = Clock::now();
                auto opened = client.Get(path.c_str(), auth);
                bool ok = opened && opened->status == 200;
                if (ok) {
                    const std::int64_t base = json::parse(opened->body)["version"];
                    const std::string data = name + " save " + std::to_string(s);
                    auto committed = client.Put(path.c_str(), auth,
                                                json{{"base_version", base},
                                                     {"data", Base64(data)},
                                                     {"played_time_ms", s * 60000},
                                                     {"description", "Saved game at load"}}
                                                    .dump(),
                                                "application/json");
                    ok = committed && committed->status == 200 &&
                         json::parse(committed->body)["written"] == true;
                }
                if (!ok) {
                    Note("save " + std::to_string(s) + " of " + name + " failed");
                    ++failures;
                }
                mine.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    while (ready.load() < players)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double signUp = std::chrono::duration<double>(Clock::now() - start).count();
    savesStart = Clock::now();
    go = true;
    for (auto& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - savesStart).count();

    // Every player's copy is the last one that player saved.
    int lost = 0, crossed = 0;
    httplib::Client check("127.0.0.1", port);
    for (int p = 0; p < players; ++p) {
        if (ids[std::size_t(p)].empty()) continue;
        auto res = check.Get(("/api/players/" + ids[std::size_t(p)] + "/saves/autosave").c_str(),
                             {{"Authorization", "Bearer " + tokens[std::size_t(p)]}});
        const std::string name = Name(p);
        const std::string expected = Base64(name + " save " + std::to_string(saves - 1));
        const json body = res ? json::parse(res->body, nullptr, false) : json();
        const std::string data = body.is_object() ? body.value("data", "") : "";
        if (data != expected) ++lost;
        if (body.is_object() && body.value("version", 0) != saves) ++lost;
        // The name is 12 characters, so its base64 is the data's first 16 whatever follows.
        if (!data.empty() && data.substr(0, 16) != Base64(name)) ++crossed;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    fs::remove_all(dir);

    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies.empty() ? 0.0 : latencies[std::size_t(q * double(latencies.size() - 1))];
    };
    std::printf("%s\n", label);
    std::printf("players %d, saves each %d: accounts and sign-ins in %.2f s\n", players, saves,
                signUp);
    std::printf("saves: %zu in %.2f s = %.0f saves/s; p50 %.2f ms, p99 %.2f ms\n", latencies.size(),
                seconds, double(latencies.size()) / seconds, at(0.5), at(0.99));
    std::printf("failed requests %d, lost %d, crossed %d\n", failures.load(), lost, crossed);
    if (!firstFailure.empty()) std::printf("first failure: %s\n", firstFailure.c_str());
    firstFailure.clear();
    std::fflush(stdout);
    const bool sound = failures.load() == 0 && lost == 0 && crossed == 0;
    return {sound, double(latencies.size()) / seconds};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: load_bench SERVER_BINARY [PLAYERS [SAVES]]\n");
        return 2;
    }
    const int players = argc > 2 ? std::atoi(argv[2]) : 200;
    const int saves = argc > 3 ? std::atoi(argv[3]) : 50;
    const Load sqlite = Run(argv[1], players, saves, "SQLite (one file, WAL)", {});
    qm::testing::ThrowawayPostgres postgres;
    if (postgres.Missing()) {
        std::printf("PostgreSQL: not run, %s\n", postgres.Problem().c_str());
        return sqlite.ran ? 0 : 1;
    }
    const std::string database = postgres.Running() ? postgres.NewDatabase() : "";
    if (database.empty()) {
        std::fprintf(stderr, "PostgreSQL: %s\n", postgres.Problem().c_str());
        return 1;
    }
    const Load pg = Run(argv[1], players, saves, "PostgreSQL (throw-away server, Unix socket)",
                        {"--store", database});
    if (sqlite.ran && pg.ran)
        std::printf("PostgreSQL / SQLite saves per second: %.2f\n",
                    pg.savesPerSecond / sqlite.savesPerSecond);
    return sqlite.ran && pg.ran ? 0 : 1;
}
