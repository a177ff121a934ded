// The game-services API of quillmoss-server, over real sockets on 127.0.0.1: accounts and
// sessions, one player's data kept from another, the saved game's conflict rule,
// achievements, pictures, and the refusals (sizes, malformed JSON, too many sign-ins). Every
// case runs on both stores: the SQLite file and a PostgreSQL database on a throw-away server
// (one for the whole program, started at the first case that needs it).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/services_routes.h"
#include "tests/server/throwaway_postgres.h"
#include "tests/support/test_servers.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ServerProcess;

// An achievement id the server accepts. Reports for it are answered 200, where an id outside the
// server's own list gets 404.
constexpr const char* kFirstLevel = "QMach1FirstLevel00";

// Encodes with the standard alphabet and padding, as the saves API expects. Three bytes at a time
// become four digits, and the one or two bytes left over are padded with '='. For example "kept"
// becomes "a2VwdA==", and an empty string stays empty.
std::string Base64(const std::string& bytes) {
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size and not i < size - 2, because size is unsigned and the subtraction
    // would wrap around for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The cast to unsigned char matters where char is signed: a byte such as 0x89 would
        // otherwise extend its sign and overwrite the bits of its neighbours.
        const unsigned v = unsigned((unsigned char)bytes[i]) << 16 |
                           unsigned((unsigned char)bytes[i + 1]) << 8 |
                           unsigned((unsigned char)bytes[i + 2]);
        // Takes the 24 bits from the top in groups of six, at shifts 18, 12, 6 and 0.
        for (int s = 18; s >= 0; s -= 6)
            out += kDigits[(v >> s) & 63];
    }
    // One byte left: its 8 bits need two digits, the second holding 2 real bits and 4 zeros. The
    // "t" of "kept" gives "dA==".
    if (i + 1 == bytes.size()) {
        const unsigned v = unsigned((unsigned char)bytes[i]) << 16;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        // Two bytes left: 16 bits fill three digits, with 2 zero bits at the end. "Mo" gives
        // "TW8=".
        const unsigned v =
            unsigned((unsigned char)bytes[i]) << 16 | unsigned((unsigned char)bytes[i + 1]) << 8;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Sends raw bytes and gives back all the server answers before it closes or goes quiet.
std::string RawReply(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Five seconds without data make recv fail, which is how a server that keeps the connection
    // open is told from one still answering.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return and not a SIGPIPE. If
    // connecting fails or the request goes out only in part, the reply stays empty and the
    // caller's checks fail on it.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buffer[4096];
        ssize_t n = 0;
        // Both ways of ending leave the loop here: 0 when the server closes, -1 on the timeout.
        // What arrived before that is kept.
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, std::size_t(n));
    }
    close(fd);
    return reply;
}

// The values double as indexes into ServicesTest::servers, so Sqlite must stay 0 and Postgres 1
// unless that array changes with them.
enum class Store { Sqlite, Postgres };

// Serves as the name generator for the parameterized suites, and also names the shared servers'
// folders. GoogleTest accepts only letters, digits and underscores here, and the names must differ
// from one another.
std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
    return info.param == Store::Sqlite ? "SQLite" : "PostgreSQL";
}
// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, so
// messages show the store's name and not raw bytes. The 0 is a filler index that StoreName
// ignores.
void PrintTo(Store store, std::ostream* out) { *out << StoreName({store, 0}); }

// The program's one database server, started when a case first needs it and stopped at exit.
testing::ThrowawayPostgres& Postgres() {
    // A function-local static is built on the first call. The SQLite paths return before they
    // reach this function, so a run filtered to those store cases does not create the database
    // server.
    static testing::ThrowawayPostgres server;
    return server;
}

// The server arguments that put its services on `store`: nothing for the SQLite file in its
// data folder, a new database of its own for PostgreSQL (`uri` receives its address).
std::vector<std::string> StoreArgs(Store store, std::string* uri = nullptr) {
    // `uri` is left as it was for SQLite, so a caller may read it only in the PostgreSQL case.
    if (store == Store::Sqlite) return {};
    // Two calls give two databases. A test that restarts its server, or runs two on one store, has
    // to call StoreArgs once and reuse the result.
    const std::string database = Postgres().NewDatabase();
    if (uri) *uri = database;
    return {"--store", database};
}

// Every row of every table of a database, as text.
std::string DatabaseText(const std::string& uri) {
    PGconn* conn = PQconnectdb(uri.c_str());
    std::string text;
    // A new table has to be added to this list by hand, or the search for secrets will not look
    // into it.
    for (const char* table : {"players", "sessions", "saves", "achievements", "pictures"}) {
        // Casting the row alias itself to text gives the whole row as one string, so a column
        // added later is searched without a change here. The table names are fixed words from the
        // list above, so joining them into the SQL needs no quoting.
        PGresult* rows = PQexec(conn, (std::string("SELECT t::text FROM ") + table + " t").c_str());
        for (int r = 0; r < PQntuples(rows); ++r)
            text += std::string(PQgetvalue(rows, r, 0)) + "\n";
        // libpq hands ownership of the result to the caller, so each one is cleared before the
        // next query, and the connection is finished after the last.
        PQclear(rows);
    }
    PQfinish(conn);
    return text;
}

// Cases over both stores; the PostgreSQL ones skip only where its server programs are missing.
class StoreTest : public ::testing::TestWithParam<Store> {
protected:
    // Missing server programs skip the case, but programs that are there and fail to start are a
    // failure. GTEST_SKIP and ASSERT return only from this function, so a derived SetUp must check
    // the outcome itself before it goes on.
    void SetUp() override {
        if (GetParam() != Store::Postgres) return;
        if (Postgres().Missing()) GTEST_SKIP() << "no PostgreSQL run: " << Postgres().Problem();
        ASSERT_TRUE(Postgres().Running()) << Postgres().Problem();
    }
};

// A folder with content, data and log, removed afterwards.
struct Scratch {
    // The process id in the folder name keeps two runs of the program at the same time out of each
    // other's files.
    explicit Scratch(const std::string& name)
        : dir(fs::path(::testing::TempDir()) /
              ("qm-services-" + name + "-" + std::to_string(getpid()))) {
        // A process id can come round again, so leftovers of an earlier run that was cut short are
        // cleared before the folder is made.
        fs::remove_all(dir);
        fs::create_directories(dir / "root");
    }
    // Tests declare their Scratch before their ServerProcess. Locals are destroyed in reverse
    // order, so the server is gone before its folder is removed.
    ~Scratch() { fs::remove_all(dir); }
    fs::path dir;
};

// One player's side of the API: a client with the player's token.
struct Player {
    // The id is kept as text because it goes straight into request paths; the picture test turns
    // it into a number where it needs one.
    std::string id, token;
    httplib::Headers Auth() const { return {{"Authorization", "Bearer " + token}}; }
    // With id 7, Path("/picture") gives "/api/players/7/picture", and Path() gives the player's
    // own resource.
    std::string Path(const std::string& rest = "") const { return "/api/players/" + id + rest; }
};

// Shares one server per store among its cases, since starting a server for each would cost much
// more than a new account. Cases are kept apart by giving every one new players, so a case must
// not rely on the store being empty or on particular player ids. The client is new for each case.
class ServicesTest : public StoreTest {
protected:
    static void SetUpTestSuite() {
        signal(SIGPIPE, SIG_IGN);  // a refused upload may close the connection under the client
        // Owned by the suite through a raw static pointer: made here, before the first case, and
        // deleted in TearDownTestSuite after the servers that use it.
        scratch = new Scratch("suite");
    }
    static void TearDownTestSuite() {
        // Iterates by reference so that the slot itself is set back to null. A store whose cases
        // did not run has a null slot, and deleting null does nothing.
        for (ServerProcess*& server : servers) {
            delete server;
            server = nullptr;
        }
        delete scratch;
    }
    void SetUp() override {
        // A skip or a fatal failure inside the base SetUp returns only to here, so the next line
        // has to look for both. Without it a skipped PostgreSQL case would go on to start a
        // server.
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // One server a store for the whole suite, so names stay unique across its cases.
        ServerProcess*& shared = servers[int(GetParam())];
        // The first case of each store starts that store's server. One that failed to start stays
        // in its slot with port 0, so later cases fail at the assertion below and do not try
        // again.
        if (!shared) {
            // Each store gets a folder level of its own, such as SQLite/root, because the server
            // keeps its data beside its content folder and the two servers must not share it.
            const fs::path root = scratch->dir / StoreName({GetParam(), 0}) / "root";
            fs::create_directories(root);
            shared = new ServerProcess(root, {}, StoreArgs(GetParam()));
        }
        server = shared;
        ASSERT_GT(server->Port(), 0) << "the server did not start:\n" << server->Log();
        // A new client for each case, so no connection carries over from the case before.
        client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
        client->set_read_timeout(10);
    }

    // Without headers the request goes out with no token, as account creation and sign-in do.
    httplib::Result Post(const std::string& path, const json& body,
                         const httplib::Headers& h = {}) {
        return client->Post(path.c_str(), h, body.dump(), "application/json");
    }
    // A new player with a name unique to this test run.
    Player NewPlayer(const std::string& stem) {
        // The counter is shared by all cases of both stores and is not reset, so "alice" becomes
        // something like "alice3" and cannot meet a name taken earlier.
        const std::string name = stem + std::to_string(counter++);
        auto res = Post("/api/accounts", {{"name", name}, {"password", "lantern-boats"}});
        EXPECT_TRUE(res);
        // The EXPECT before this has already recorded the failure. The empty player keeps the
        // caller from dereferencing a missing response, and its requests then fail in their turn.
        if (!res) return {};
        EXPECT_EQ(res->status, 201) << res->body;
        const json body = json::parse(res->body);
        // Both values convert from JSON to std::string implicitly. An id sent as a number would
        // throw here, so this line also holds the server to sending ids as text.
        return {body["player"]["id"], body["token"]};
    }
    // Reads the player's one save slot and expects 200 even where nothing was written yet. With no
    // answer at all it returns a null JSON value.
    json Save(const Player& p) {
        auto res = client->Get(p.Path("/saves/autosave").c_str(), p.Auth());
        EXPECT_TRUE(res);
        if (!res) return {};
        EXPECT_EQ(res->status, 200) << res->body;
        return json::parse(res->body);
    }
    // `base` is the save version the committing machine believes is current; the server compares
    // it with the stored one to detect a conflict. The raw response is returned unchecked, because
    // some callers expect a refusal.
    httplib::Result Commit(const Player& p, std::int64_t base, const std::string& data,
                           std::int64_t playedMs) {
        return client->Put(p.Path("/saves/autosave").c_str(), p.Auth(),
                           json{{"base_version", base},
                                {"data", Base64(data)},
                                {"played_time_ms", playedMs},
                                {"description", "Saved game at 12/23/2026 10:00:00 PM"}}
                               .dump(),
                           "application/json");
    }

    // Static because the fixture object is rebuilt for every case, while the folder, the servers
    // and the name counter have to outlast it.
    static Scratch* scratch;
    static ServerProcess* servers[2];
    static int counter;
    // Points at the server in the shared slot for this case's store. It is not owned here;
    // TearDownTestSuite deletes it.
    ServerProcess* server = nullptr;
    std::unique_ptr<httplib::Client> client;
};
Scratch* ServicesTest::scratch = nullptr;
ServerProcess* ServicesTest::servers[2] = {};
int ServicesTest::counter = 0;

// Runs each TEST_P of the fixture once per store, with StoreName as the suffix, as in
// Stores/ServicesTest.AchievementReports/SQLite.
INSTANTIATE_TEST_SUITE_P(Stores, ServicesTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         StoreName);

TEST_P(ServicesTest, AccountCreationAndSignIn) {
    auto created = Post("/api/accounts", {{"name", "Moss.Walker"}, {"password", "lantern-boats"}});
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 201) << created->body;
    const json account = json::parse(created->body);
    EXPECT_EQ(account["player"]["display_name"], "Moss.Walker");
    // 256 bits at six bits a digit make 42.67, rounded up to 43 digits, with no '=' at the end.
    EXPECT_EQ(account["token"].get<std::string>().size(), 43u);  // 256 bits, base64url

    struct Case {
        const char* name;
        const char* password;
        int status;
        const char* error;
    };
    // A wrong password and an unknown name must give the same status and the same error, so that
    // the answer does not tell which names have accounts.
    const Case cases[] = {
        {"Moss.Walker", "lantern-boats", 200, ""},
        {"moss.walker", "lantern-boats", 200, ""},  // names compare case-blind
        {"Moss.Walker", "lantern-boat", 401, "bad_credentials"},
        {"Nobody.Here", "lantern-boats", 401, "bad_credentials"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.password);
        auto res = Post("/api/sessions", {{"name", c.name}, {"password", c.password}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << res->body;
        const json body = json::parse(res->body);
        if (c.status == 200) {
            EXPECT_EQ(body["player"]["id"], account["player"]["id"]);
            EXPECT_NE(body["token"], account["token"]);  // every sign-in has its own session
        } else {
            EXPECT_EQ(body["error"], c.error);
        }
    }
}

TEST_P(ServicesTest, AccountsWithTakenOrMalformedNamesOrPasswordsAreRefused) {
    // Takes the name that the first row asks for again in capitals: since names compare without
    // regard to case, that row must get 409 and not 201.
    ASSERT_EQ(Post("/api/accounts", {{"name", "Taken"}, {"password", "lantern-boats"}})->status,
              201);
    struct Case {
        json body;
        int status;
        const char* error;
    };
    // The lengths sit just outside what is accepted: names of 2 and 33 characters, passwords of 7
    // and 257. A value of the wrong JSON type or a missing field gives bad_request, which differs
    // from a string that breaks the rules for a name or password.
    const Case cases[] = {
        {{{"name", "TAKEN"}, {"password", "lantern-boats"}}, 409, "name_taken"},
        {{{"name", "ab"}, {"password", "lantern-boats"}}, 400, "bad_name"},
        {{{"name", "moss walker"}, {"password", "lantern-boats"}}, 400, "bad_name"},
        {{{"name", "moss'--"}, {"password", "lantern-boats"}}, 400, "bad_name"},
        {{{"name", std::string(33, 'm')}, {"password", "lantern-boats"}}, 400, "bad_name"},
        {{{"name", "ShortPass"}, {"password", "seven77"}}, 400, "bad_password"},
        {{{"name", "LongPass"}, {"password", std::string(257, 'p')}}, 400, "bad_password"},
        {{{"name", 12}, {"password", "lantern-boats"}}, 400, "bad_request"},
        {{{"name", "NoPassword"}}, 400, "bad_request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.dump());
        auto res = Post("/api/accounts", c.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(json::parse(res->body)["error"], c.error);
    }
}

TEST_P(ServicesTest, SignOutEndsTheTokenForGood) {
    const Player p = NewPlayer("leaver");
    // Shows that the token worked before signing out; without this the 401s below could come from
    // a token that was bad from the start.
    ASSERT_EQ(client->Get(p.Path().c_str(), p.Auth())->status, 200);
    auto out = client->Delete("/api/sessions/current", p.Auth());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 204);
    for (const std::string& path : {p.Path(), p.Path("/saves/autosave"), p.Path("/achievements")}) {
        SCOPED_TRACE(path);
        auto res = client->Get(path.c_str(), p.Auth());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401);
        EXPECT_EQ(json::parse(res->body)["error"], "not_signed_in");
    }
    // Writes are refused as well as reads. The body is a well-formed commit, so the status comes
    // from the token and not from the data.
    EXPECT_EQ(Commit(p, 0, "{}", 1)->status, 401);
    // Signing out twice is not answered 204 again: the second request has no session left to end.
    EXPECT_EQ(client->Delete("/api/sessions/current", p.Auth())->status, 401);
    // No token, or one never issued, is no better.
    EXPECT_EQ(client->Get(p.Path().c_str())->status, 401);
    EXPECT_EQ(client->Get(p.Path().c_str(), {{"Authorization", "Bearer forged"}})->status, 401);
}

TEST_P(ServicesTest, OnePlayerCannotReadOrChangeAnothersData) {
    const Player a = NewPlayer("alice"), b = NewPlayer("bob");
    // The text "bob's" is a marker. The loop below searches every refusal for it, so a 403 that
    // still carried the data in its body would be caught.
    ASSERT_EQ(Commit(b, 0, R"({"levels":"bob's"})", 60000)->status, 200);
    ASSERT_EQ(Post(b.Path("/achievements/") + kFirstLevel, {{"progress", 100}}, b.Auth())->status,
              200);
    Player aAsB = b;  // b's paths with a's token
    aAsB.token = a.token;
    struct Case {
        const char* method;
        std::string path;
    };
    // The paths hold b's id and the requests carry a's token, so the server knows who is asking
    // and must refuse by ownership: 403, where an unknown token would get 401.
    const Case cases[] = {
        {"GET", aAsB.Path()},
        {"GET", aAsB.Path("/picture")},
        {"PUT", aAsB.Path("/picture")},
        {"GET", aAsB.Path("/saves/autosave")},
        {"PUT", aAsB.Path("/saves/autosave")},
        {"GET", aAsB.Path("/achievements")},
        {"POST", aAsB.Path("/achievements/") + kFirstLevel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        // The PUT body "{}" is neither a picture nor a valid commit. Expecting 403 for it
        // therefore also checks that ownership is decided before the body is looked at.
        httplib::Result res =
            std::string(c.method) == "GET" ? client->Get(c.path.c_str(), aAsB.Auth())
            : std::string(c.method) == "PUT"
                ? client->Put(c.path.c_str(), aAsB.Auth(), "{}", "application/json")
                : client->Post(c.path.c_str(), aAsB.Auth(), R"({"progress":100})",
                               "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403);
        EXPECT_EQ(json::parse(res->body)["error"], "not_yours");
        EXPECT_EQ(res->body.find("bob's"), std::string::npos);
    }
    // b's data is as b left it, and a's own is untouched by b's.
    EXPECT_EQ(Save(b)["data"], Base64(R"({"levels":"bob's"})"));
    // Version 0 means never written, so none of a's refused requests ended up in a's own save
    // either.
    EXPECT_EQ(Save(a)["version"], 0);
    auto mine = client->Get(a.Path("/achievements").c_str(), a.Auth());
    EXPECT_EQ(json::parse(mine->body)["unlocked"].size(), 0u);
}

TEST_P(ServicesTest, NeverWrittenSaveIsEmptyAndACommitReadsBack) {
    const Player p = NewPlayer("saver");
    // A save that was never written is not a 404: it reads as version 0 with empty data. That
    // gives a new machine a base to commit from without a special case.
    const json empty = Save(p);
    EXPECT_EQ(empty["name"], "autosave");
    EXPECT_EQ(empty["version"], 0);
    EXPECT_EQ(empty["data"], "");

    const std::string progress = R"({"levelsCount":99,"levels":[],"life":2})";
    // Base 0 matches the unwritten save, so this is no conflict and the stored version becomes 1.
    // The played time is 45 minutes, or 2,700,000 ms.
    auto res = Commit(p, 0, progress, 45 * 60000);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const json commit = json::parse(res->body);
    EXPECT_TRUE(commit["written"]);
    EXPECT_FALSE(commit["conflict"]);
    EXPECT_EQ(commit["save"]["version"], 1);
    EXPECT_EQ(commit["save"]["description"], "Saved game at 12/23/2026 10:00:00 PM");

    const json saved = Save(p);
    // The data comes back in the same Base64 text that was sent, so the comparison needs no
    // decoder.
    EXPECT_EQ(saved["data"], Base64(progress));
    EXPECT_EQ(saved["played_time_ms"], 45 * 60000);
    EXPECT_EQ(saved["version"], 1);
    // Only the one saved game exists.
    EXPECT_EQ(client->Get(p.Path("/saves/other").c_str(), p.Auth())->status, 404);
}

TEST_P(ServicesTest, TwoMachinesCommittingFromOneBaseKeepTheLongestPlayedTime) {
    struct Case {
        const char* what;
        std::int64_t firstMs, secondMs;
        bool secondWritten;
        const char* kept;
    };
    // Only the second commit can lose. In the middle row the first machine has 720000 ms and the
    // second 600000, so the second is told of a conflict, is not written, and a read gives
    // "first". On equal times the later commit wins.
    const Case cases[] = {
        {"the later machine played longer", 10 * 60000, 12 * 60000, true, "second"},
        {"the earlier machine played longer", 12 * 60000, 10 * 60000, false, "first"},
        {"equal played time: the newer copy", 11 * 60000, 11 * 60000, true, "second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Player p = NewPlayer("twomachines");
        // Starts from a stored save of five minutes, shorter than any time in the table, so the
        // rows differ only in how the two machines compare.
        ASSERT_EQ(Commit(p, 0, "base", 5 * 60000)->status, 200);
        const std::int64_t base = Save(p)["version"];  // both machines opened this version

        // Its base is still the current version, so this commit is written without a conflict in
        // every row, whatever its played time.
        const json first = json::parse(Commit(p, base, "first", c.firstMs)->body);
        EXPECT_TRUE(first["written"]);
        EXPECT_FALSE(first["conflict"]);
        // The first commit has moved the version on, so this base is out of date in every row.
        // `conflict` is true even when this copy wins; `written` tells which copy was kept.
        const json second = json::parse(Commit(p, base, "second", c.secondMs)->body);
        EXPECT_TRUE(second["conflict"]);
        EXPECT_EQ(second["written"], c.secondWritten);
        // The answer names the copy that stands, which is the one a later read gives.
        const json now = Save(p);
        EXPECT_EQ(now["data"], Base64(c.kept));
        EXPECT_EQ(second["save"]["version"], now["version"]);
        EXPECT_EQ(second["save"]["played_time_ms"], now["played_time_ms"]);
    }
}

TEST_P(ServicesTest, AchievementReports) {
    const Player p = NewPlayer("achiever");
    struct Case {
        std::string id;
        json body;
        int status;
    };
    // The rows run in order against one player, and the order counts: the second unlock must find
    // the first already stored. The last row sends "[]", valid JSON that is not an object.
    const Case cases[] = {
        {"QMach3HardMode0000", {{"progress", 50}}, 200},   // progress, not unlocked
        {kFirstLevel, {{"progress", 100}}, 200},           // unlocked
        {kFirstLevel, {{"progress", 100}}, 200},           // again: still once
        {"QMach9Unknown00000", {{"progress", 100}}, 404},  // not one of the six
        {kFirstLevel, {{"progress", 101}}, 400},
        {kFirstLevel, {{"progress", "100"}}, 400},
        {kFirstLevel, json::array(), 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " " + c.body.dump());
        auto res = Post(p.Path("/achievements/" + c.id), c.body, p.Auth());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << res->body;
    }
    auto list = client->Get(p.Path("/achievements").c_str(), p.Auth());
    ASSERT_TRUE(list);
    const json unlocked = json::parse(list->body)["unlocked"];
    // Three reports were for known ids and accepted, yet one entry is expected: progress of 50
    // does not unlock, and the repeated 100 does not add a second entry.
    ASSERT_EQ(unlocked.size(), 1u);
    EXPECT_EQ(unlocked[0]["id"], kFirstLevel);
}

TEST_P(ServicesTest, PicturesAreGeneratedOrUploadedWithinTheLimit) {
    const Player p = NewPlayer("painter");
    auto generated = client->Get(p.Path("/picture").c_str(), p.Auth());
    ASSERT_TRUE(generated);
    EXPECT_EQ(generated->status, 200);
    EXPECT_EQ(generated->get_header_value("Content-Type"), "image/png");
    // A player without an upload gets a picture computed from the id alone, so the test can
    // compute the same bytes by calling the server's function directly.
    EXPECT_EQ(generated->body, server::GeneratedPicture(std::stoll(p.id)));
    EXPECT_NE(generated->body, server::GeneratedPicture(std::stoll(p.id) + 1));

    const std::string png = server::GeneratedPicture(7);
    struct Case {
        const char* what;
        std::string body;
        int status;
    };
    // The oversized body starts with the PNG signature, so it passes as a PNG and only its size, 8
    // + 131072 bytes, can refuse it with 413. The good PNG comes last so that the read after the
    // loop finds it.
    const Case cases[] = {
        {"not a picture", "GIF89a....", 415},
        {"too large", "\x89PNG\r\n\x1a\n" + std::string(128 << 10, 'x'), 413},
        {"a PNG", png, 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto res = client->Put(p.Path("/picture").c_str(), p.Auth(), c.body, "image/png");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
    }
    auto uploaded = client->Get(p.Path("/picture").c_str(), p.Auth());
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->body, png);
}

TEST_P(ServicesTest, MalformedAndOversizedRequestsGetAClearJsonError) {
    const Player p = NewPlayer("sender");
    struct Case {
        const char* what;
        std::string path, body;
        int status;
    };
    // One byte over 256 KiB before encoding: 262145 bytes become 349528 Base64 digits. That is
    // still well under the 1048577 bytes announced further down, so the 413 comes from the limit
    // on saves and not from the one on request bodies.
    const std::string bigSave = json{
        {"base_version", 0},
        {"data", Base64(std::string((256 << 10) + 1, 'x'))},
        {"played_time_ms", 1},
        {"description",
         "Saved game at now"}}.dump();
    const Case cases[] = {
        {"cut-off JSON", "/api/sessions", R"({"name":"x","password":)", 400},
        {"not an object", "/api/sessions", R"(["name","password"])", 400},
        {"empty body", "/api/accounts", "", 400},
        {"commit without data", p.Path("/saves/autosave"), R"({"base_version":0})", 400},
        {"data not base64", p.Path("/saves/autosave"),
         R"({"base_version":0,"data":"***","played_time_ms":1,"description":""})", 400},
        {"negative played time", p.Path("/saves/autosave"),
         R"({"base_version":0,"data":"","played_time_ms":-1,"description":""})", 400},
        {"saved game over its limit", p.Path("/saves/autosave"), bigSave, 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The path picks the request: save rows are a PUT with the player's token, so that they
        // get past the sign-in check to the body, and the others a POST without one.
        auto res = std::string(c.path).find("/saves/") != std::string::npos
                       ? client->Put(c.path.c_str(), p.Auth(), c.body, "application/json")
                       : client->Post(c.path.c_str(), c.body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // With exceptions turned off, a body that is not JSON parses to a discarded value. The
        // is_object check then fails with the body printed, where a throw would end the test
        // without it.
        const json error = json::parse(res->body, nullptr, false);
        ASSERT_TRUE(error.is_object()) << res->body;
        EXPECT_TRUE(error["error"].is_string());
        EXPECT_TRUE(error["message"].is_string());
    }
    // A body announced past the server's limit is refused before it is sent.
    const std::string announced =
        RawReply(server->Port(), "PUT " + p.Path("/saves/autosave") +
                                     " HTTP/1.1\r\nHost: x\r\n"
                                     "Authorization: Bearer " +
                                     p.token + "\r\nContent-Length: 1048577\r\n\r\n");
    // The announced length is 1 MiB plus one byte, and none of the body was sent, so the refusal
    // rests on the header alone. rfind with position 0 matches only at the start of the reply,
    // which makes it a prefix test.
    EXPECT_EQ(announced.rfind("HTTP/1.1 413", 0), 0u) << announced;
    EXPECT_NE(announced.find(R"("error":"refused")"), std::string::npos) << announced;
    EXPECT_EQ(Save(p)["version"], 0);  // nothing of it was stored
    EXPECT_EQ(client->Get("/api/nothing")->status, 404);
}

using ServicesOwnServerTest = StoreTest;
// Cases of this suite start servers of their own, because they set limits, restart the server or
// run two at once, which would disturb a shared one.
INSTANTIATE_TEST_SUITE_P(Stores, ServicesOwnServerTest,
                         ::testing::Values(Store::Sqlite, Store::Postgres), StoreName);

TEST_P(ServicesOwnServerTest, TooManyFailedSignInsPerNameAndPerAddressAreRefused) {
    Scratch scratch("limits");
    std::vector<std::string> args = StoreArgs(GetParam());
    // Both limits are low and differ, so the test can reach the one per name at three failures
    // while the one per address, six, is still open.
    args.insert(args.end(),
                {"--signin-failures-per-name", "3", "--signin-failures-per-address", "6"});
    ServerProcess server(scratch.dir / "root", {}, args);
    ASSERT_GT(server.Port(), 0) << server.Log();
    httplib::Client client("127.0.0.1", server.Port());
    // Gives -1 when no answer came, which matches none of the expected statuses and so shows up as
    // a failure and not a crash.
    const auto signIn = [&](const std::string& name, const std::string& password) {
        auto res = client.Post("/api/sessions", json{{"name", name}, {"password", password}}.dump(),
                               "application/json");
        return res ? res->status : -1;
    };
    for (const char* name : {"Guessed", "Other"})
        ASSERT_EQ(
            client
                .Post("/api/accounts", json{{"name", name}, {"password", "lantern-boats"}}.dump(),
                      "application/json")
                ->status,
            201);
    // Uses up the limit for this one name and half of the limit for the address. All three are
    // still judged as passwords and get 401; the next attempt is the first to be held back.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(signIn("Guessed", "wrong-guess-" + std::to_string(i)), 401);
    EXPECT_EQ(signIn("guessed", "lantern-boats"), 429);  // even the right password, any case
    EXPECT_EQ(signIn("Other", "lantern-boats"), 200);    // another name is not held back
    // Three different names with one failure each stay below the limit per name, while the address
    // goes from 3 to 6. The third still gets 401, which also shows that the refused attempt and
    // the successful sign-in above were not counted as failures.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(signIn("Stranger" + std::to_string(i), "wrong-guess"), 401);
    // Six failures from this address in all: now every name is held back here.
    EXPECT_EQ(signIn("Other", "lantern-boats"), 429);
    auto res = client.Post("/api/sessions", R"({"name":"Other","password":"lantern-boats"})",
                           "application/json");
    ASSERT_TRUE(res);
    // The status alone was checked so far; this repeats the refused sign-in to see the error code
    // and that the client is told when to try again.
    EXPECT_EQ(json::parse(res->body)["error"], "too_many_attempts");
    EXPECT_FALSE(res->get_header_value("Retry-After").empty());
}

TEST_P(ServicesOwnServerTest, AccountsAndSavesOutliveARestartAndSecretsAreNotStoredInTheClear) {
    Scratch scratch("restart");
    std::string token, uri;
    // Fetched once and given to both servers below. A second call would name a new, empty
    // PostgreSQL database, and the restart would find nothing.
    const std::vector<std::string> store = StoreArgs(GetParam(), &uri);
    {
        // The block is the restart: at its end the client and then the server are destroyed,
        // before the next block starts a second process on the same folder and store.
        ServerProcess server(scratch.dir / "root", {}, store);
        ASSERT_GT(server.Port(), 0) << server.Log();
        httplib::Client client("127.0.0.1", server.Port());
        auto res =
            client.Post("/api/accounts", R"({"name":"Keeper","password":"secret-lantern-42"})",
                        "application/json");
        ASSERT_EQ(res->status, 201);
        token = json::parse(res->body)["token"];
        // Player id 1 is written out because the store is new and this is its first account.
        ASSERT_EQ(client
                      .Put("/api/players/1/saves/autosave", {{"Authorization", "Bearer " + token}},
                           json{{"base_version", 0},
                                {"data", Base64("kept")},
                                {"played_time_ms", 3},
                                {"description", "d"}}
                               .dump(),
                           "application/json")
                      ->status,
                  200);
    }
    {
        ServerProcess server(scratch.dir / "root", {}, store);
        ASSERT_GT(server.Port(), 0) << server.Log();
        httplib::Client client("127.0.0.1", server.Port());
        auto res =
            client.Get("/api/players/1/saves/autosave", {{"Authorization", "Bearer " + token}});
        ASSERT_TRUE(res);
        // The token from before the restart is used without signing in again, so this checks that
        // the session was stored along with the save.
        EXPECT_EQ(json::parse(res->body)["data"], Base64("kept"));
    }
    // Neither the password nor the token is anywhere in the store or the log.
    std::string everything;
    // Walks the content folder, the data folder and the log after both servers have ended, so what
    // they wrote on shutdown is searched too.
    for (const auto& entry : fs::recursive_directory_iterator(scratch.dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        everything += std::string(std::istreambuf_iterator<char>(in), {});
    }
    // PostgreSQL keeps its rows outside the scratch folder, so they are read over a connection of
    // their own and added to the same text.
    if (GetParam() == Store::Postgres) everything += DatabaseText(uri);
    // Finding the Argon2id hash shows that the search really reached the stored accounts. Without
    // it the two checks below would also pass on an empty text.
    EXPECT_NE(everything.find("$argon2id$"), std::string::npos);
    EXPECT_EQ(everything.find("secret-lantern-42"), std::string::npos);
    EXPECT_EQ(everything.find(token), std::string::npos);
    if (GetParam() == Store::Sqlite) {
        // Masking with perms::all leaves the nine read, write and execute bits and drops special
        // ones such as setgid. What remains must be 0700, the owner alone.
        EXPECT_EQ(fs::status(scratch.dir / "data").permissions() & fs::perms::all,
                  fs::perms::owner_all);
    }
}

TEST_P(ServicesOwnServerTest, ManyMachinesCommittingAtOnceFromOneBaseKeepTheLongestPlayedTime) {
    // Two server processes on one store, as a deployment with more than one would have them:
    // the rule must hold in the store itself, not in one process's memory.
    Scratch scratch("race");
    const std::vector<std::string> store = StoreArgs(GetParam());
    // Both processes get the same store arguments and content folder but a log file each, so a
    // failed start can be traced to its own process.
    ServerProcess first(scratch.dir / "root", scratch.dir / "first.log", store);
    ServerProcess second(scratch.dir / "root", scratch.dir / "second.log", store);
    ASSERT_GT(first.Port(), 0) << first.Log();
    ASSERT_GT(second.Port(), 0) << second.Log();
    httplib::Client setup("127.0.0.1", first.Port());
    auto created = setup.Post("/api/accounts", R"({"name":"Racer","password":"lantern-boats"})",
                              "application/json");
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 201) << created->body;
    const json account = json::parse(created->body);
    const std::string path =
        "/api/players/" + account["player"]["id"].get<std::string>() + "/saves/autosave";
    const httplib::Headers auth = {
        {"Authorization", "Bearer " + account["token"].get<std::string>()}};
    // The client is a parameter because every machine thread uses one of its own. The description
    // repeats the data in plain text, so a stored save shows at sight whose it is.
    const auto commit = [&](httplib::Client& client, std::int64_t base, const std::string& data,
                            std::int64_t ms) {
        return client.Put(path.c_str(), auth,
                          json{{"base_version", base},
                               {"data", Base64(data)},
                               {"played_time_ms", ms},
                               {"description", data}}
                              .dump(),
                          "application/json");
    };
    // This first write makes version 1, the value `base` starts with below. Its played time of 1
    // ms is shorter than any in the rounds.
    ASSERT_EQ(commit(setup, 0, "base", 1)->status, 200);

    // Sixteen machines, half on each server, in rounds: in each, all of them commit at once
    // from the version that stood before it, each with a played time of its own (every round
    // longer than the last).
    constexpr int kMachines = 16, kRounds = 8;
    // As 7 and 16 share no factor, m * 7 % 16 gives each machine a different number from 0 to 15,
    // in an order unlike that of m. Round 0 thus runs from 2 to 17 minutes and round 1 from 102 to
    // 117. Times differ within a round, so its longest is never a tie.
    const auto playedMs = [](int round, int m) {
        return std::int64_t(round * 100 + m * 7 % kMachines + 2) * 60000;
    };
    // One slot per machine. A machine writes its slot between the two barriers, and the main
    // thread reads it after `done` and before the next `start`, so no lock is needed.
    std::vector<json> answers(kMachines);
    // Changed by the main thread only between rounds, while the machines wait at `start`, so all
    // of them commit from the same version.
    std::atomic<std::int64_t> base{1};
    // The extra place in each barrier is the main thread: it releases a round at `start` and waits
    // for the last answer at `done`. Every party has to arrive once per round, or the others wait
    // for good.
    std::barrier start(kMachines + 1), done(kMachines + 1);
    std::vector<std::thread> machines;
    for (int m = 0; m < kMachines; ++m)
        machines.emplace_back([&, m] {
            httplib::Client client("127.0.0.1", (m % 2 ? first : second).Port());
            client.set_read_timeout(20);
            client.Get(path.c_str(), auth);  // connected before the first round
            for (int round = 0; round < kRounds; ++round) {
                start.arrive_and_wait();
                auto res =
                    commit(client, base,
                           "round " + std::to_string(round) + " machine " + std::to_string(m),
                           playedMs(round, m));
                // A failed request leaves a null value, and the machine still goes on to the
                // barrier. The main thread reports it from there.
                answers[std::size_t(m)] =
                    res && res->status == 200 ? json::parse(res->body) : json();
                done.arrive_and_wait();
            }
        });
    // Looks for the machine whose m * 7 % 16 is 15. That is machine 9, since 63 % 16 = 15; its
    // time in round 0 is 17 minutes, or 1020000 ms.
    const int winner = [] {  // the machine with the longest played time of a round
        for (int m = 0; m < kMachines; ++m)
            if (m * 7 % kMachines + 2 == kMachines + 1) return m;
        return -1;
    }();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        start.arrive_and_wait();
        done.arrive_and_wait();
        int unconflicted = 0, written = 0;
        for (int m = 0; m < kMachines; ++m) {
            SCOPED_TRACE("machine " + std::to_string(m));
            const json& answer = answers[std::size_t(m)];
            EXPECT_TRUE(answer.is_object()) << "no answer";
            if (!answer.is_object()) continue;  // (no ASSERT here: the machines wait for us)
            if (!answer["conflict"]) ++unconflicted;
            if (answer["written"]) ++written;
            // A copy that was kept over this one played longer.
            if (!answer["written"]) {
                // Strictly greater, because an equal time would have been written. The save in the
                // answer is the copy that stood when this commit was judged, not necessarily the
                // round's winner.
                EXPECT_GT(answer["save"]["played_time_ms"], playedMs(round, m));
            }
        }
        EXPECT_EQ(unconflicted, 1);  // only the first to arrive found the base still there
        auto now = setup.Get(path.c_str(), auth);
        const json stored = now ? json::parse(now->body, nullptr, false) : json();
        EXPECT_TRUE(stored.is_object());
        if (!stored.is_object()) continue;
        const std::string kept =
            "round " + std::to_string(round) + " machine " + std::to_string(winner);
        // Whatever order the sixteen arrived in, the longest time must be the one left. The winner
        // is written if it comes first, and as the longest it also replaces any copy that came
        // before it.
        EXPECT_EQ(stored["played_time_ms"], playedMs(round, winner));
        EXPECT_EQ(stored["data"], Base64(kept));
        EXPECT_EQ(stored["description"], kept);
        // If three of the sixteen copies were written in round 0, the version goes from 1 to 4. A
        // lost update between the two processes would leave it lower than the count of answers
        // that claimed a write.
        EXPECT_EQ(stored["version"], base + written);  // every written copy counted once
        base = stored["version"].get<std::int64_t>();
    }
    // The threads use locals of this test by reference, so they must have ended before it returns.
    for (std::thread& machine : machines)
        machine.join();
}

// One sign-up or sign-in over a connection of its own: the status (-1 when no answer came),
// and the answer's body and Retry-After header.
struct Answer {
    // The default of -1 is what PostCredentials gives back when no answer came, so callers can
    // tell a dropped connection from any HTTP status.
    int status = -1;
    std::string body, retryAfter;
};
Answer PostCredentials(int port, const std::string& path, const std::string& name,
                       const std::string& password) {
    httplib::Client client("127.0.0.1", port);
    // Generous, because in a burst the answer has to wait for the password hashes queued before
    // it.
    client.set_read_timeout(60);
    auto res = client.Post(path.c_str(), json{{"name", name}, {"password", password}}.dump(),
                           "application/json");
    if (!res) return {};
    return {res->status, res->body, res->get_header_value("Retry-After")};
}

TEST_P(ServicesOwnServerTest, ABurstOfSignUpsAndSignInsIsAllServedAndOtherRequestsStillAre) {
    // Each sign-up and sign-in costs a password hash; a hundred players signing up at once,
    // and then signing in at once, must neither lose a connection nor starve a request that
    // needs no hash.
    Scratch scratch("burst");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the server starts.
    std::ofstream(scratch.dir / "root" / "levels.manifest") << "manifest";
    std::vector<std::string> args = StoreArgs(GetParam());
    args.insert(args.end(), {"--accounts-per-address", "1000", "--connections-per-address", "400"});
    ServerProcess server(scratch.dir / "root", {}, args);
    ASSERT_GT(server.Port(), 0) << server.Log();
    constexpr int kPlayers = 100;
    std::vector<Answer> signUps(kPlayers), signIns(kPlayers);
    // `start` has a place for the main thread, which releases the burst. `signedUp` is for the
    // players alone: no sign-in is sent until every sign-up has been answered, so the two bursts
    // do not mix.
    std::barrier start(kPlayers + 1), signedUp(kPlayers);
    std::vector<std::thread> players;
    for (int p = 0; p < kPlayers; ++p)
        players.emplace_back([&, p] {
            const std::string name = "Burst" + std::to_string(p);
            start.arrive_and_wait();
            signUps[std::size_t(p)] =
                PostCredentials(server.Port(), "/api/accounts", name, "lantern-boats");
            signedUp.arrive_and_wait();
            signIns[std::size_t(p)] =
                PostCredentials(server.Port(), "/api/sessions", name, "lantern-boats");
        });
    start.arrive_and_wait();
    // Once the first sign-up is answered the others are queued or hashing: ask for a file now.
    for (int i = 0; i < 1000 && server.Log().find("POST /api/accounts") == std::string::npos; ++i)
        usleep(10000);
    // A connection of its own, opened while the burst is still under way, so this also checks that
    // a new client is let in.
    httplib::Client plain("127.0.0.1", server.Port());
    plain.set_read_timeout(60);
    auto manifest = plain.Get("/levels.manifest");
    // Joined before the first ASSERT. An ASSERT returns from the test, and destroying a vector of
    // threads still running would end the whole program.
    for (std::thread& player : players)
        player.join();
    ASSERT_TRUE(manifest) << httplib::to_string(manifest.error());
    EXPECT_EQ(manifest->status, 200);
    EXPECT_EQ(manifest->body, "manifest");
    for (int p = 0; p < kPlayers; ++p) {
        SCOPED_TRACE("player " + std::to_string(p));
        EXPECT_EQ(signUps[std::size_t(p)].status, 201) << signUps[std::size_t(p)].body;
        EXPECT_EQ(signIns[std::size_t(p)].status, 200) << signIns[std::size_t(p)].body;
    }
}

// A server with one worker and room for one sign-up waiting.
class WorkQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        // With one worker hashing and one sign-up waiting, a third arriving at that moment has no
        // place. The account limit is raised because all sign-ups come from one address.
        server = std::make_unique<ServerProcess>(
            scratch.dir / "root", fs::path(),
            std::vector<std::string>{"--workers", "1", "--work-queue", "1",
                                     "--accounts-per-address", "1000"});
        ASSERT_GT(server->Port(), 0) << server->Log();
    }
    // `count` sign-ups at once, each on its own connection.
    std::vector<Answer> SignUpsAtOnce(int count, const std::function<void()>& whileWaiting = {}) {
        std::vector<Answer> answers(static_cast<std::size_t>(count));
        // The extra place is the calling thread, so no sign-up goes out before all the threads
        // exist.
        std::barrier start(count + 1);
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                // The names are fixed, Queued0 and up, so a caller can repeat a refused sign-up by
                // its index in the answers.
                answers[std::size_t(i)] = PostCredentials(
                    server->Port(), "/api/accounts", "Queued" + std::to_string(i), "lantern-boats");
                // Counted as soon as the answer is in and not after the join, so that
                // `whileWaiting` can watch it rise.
                if (answers[std::size_t(i)].status == 201) ++created;
            });
        start.arrive_and_wait();
        // Runs on the calling thread while the sign-ups are in flight, which lets a test stop the
        // server in the middle of them.
        if (whileWaiting) whileWaiting();
        for (std::thread& thread : threads)
            thread.join();
        return answers;
    }
    // Declared before the server and so destroyed after it; the folder outlives the process that
    // writes into it.
    Scratch scratch{"queue"};
    std::unique_ptr<ServerProcess> server;
    std::atomic<int> created{0};  // sign-ups answered 201 so far
};

TEST_F(WorkQueueTest, SignUpsPastAFullQueueAreAnsweredBusyAndLoseNothing) {
    const std::vector<Answer> answers = SignUpsAtOnce(16);
    std::vector<int> refused;
    for (int i = 0; i < int(answers.size()); ++i) {
        SCOPED_TRACE("sign-up " + std::to_string(i));
        const Answer& a = answers[std::size_t(i)];
        // Every connection must get a whole HTTP answer. A dropped one has status -1 and fails
        // here.
        ASSERT_TRUE(a.status == 201 || a.status == 503) << a.status << " " << a.body;
        if (a.status != 503) continue;
        refused.push_back(i);
        const json body = json::parse(a.body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << a.body;
        EXPECT_EQ(body["error"], "busy");
        EXPECT_FALSE(body["message"].get<std::string>().empty());
        EXPECT_FALSE(a.retryAfter.empty());
    }
    // Guards the test itself: with no refusal the checks in the loop above would not have run at
    // all.
    ASSERT_FALSE(refused.empty()) << "sixteen at once fit one worker and a queue of one";
    // A refused sign-up made nothing: trying again later makes the account.
    for (int i : refused) {
        // Had the refused attempt made the account after all, the same name would now be taken and
        // the answer would be 409. The retries go one at a time, so they do not fill the queue
        // again.
        const Answer again = PostCredentials(server->Port(), "/api/accounts",
                                             "Queued" + std::to_string(i), "lantern-boats");
        EXPECT_EQ(again.status, 201) << again.body;
    }
}

TEST_F(WorkQueueTest, StoppingWithSignUpsQueuedAnswersOrRefusesThemAndStopsWithinASecond) {
    // Set inside the callback and checked after the join, so that a slow stop is reported without
    // leaving threads behind.
    std::chrono::steady_clock::duration stopping{};
    const std::vector<Answer> answers = SignUpsAtOnce(12, [&] {
        // Once one sign-up has its account, the next is being made or waits in the queue and
        // the rest were refused or are still arriving. Stopping earlier could find the first
        // still queued, and refusing it is right, so nothing would be made at all.
        for (int i = 0; i < 1000 && created == 0; ++i)
            usleep(10000);
        const auto start = std::chrono::steady_clock::now();
        server->Stop();
        stopping = std::chrono::steady_clock::now() - start;
    });
    // The time covers Stop alone, not the wait for the first account.
    EXPECT_LT(stopping, std::chrono::milliseconds(1000));
    int made = 0;
    for (const Answer& a : answers) {
        // An answer that came is whole; a connection the server had not read yet is closed.
        EXPECT_TRUE(a.status == 201 || a.status == 503 || a.status == -1) << a.status;
        if (a.status == 201) {
            // A 201 cut off by the stop would fail to parse or lack its token, so this checks that
            // the body is complete and not just the status.
            EXPECT_TRUE(json::parse(a.body, nullptr, false).contains("token"));
        }
        made += a.status == 201;
    }
    EXPECT_GE(made, 1);
    // Reports of AddressSanitizer, ThreadSanitizer and their kin carry this word, so in a build
    // with them a memory error or race during the stop fails the test.
    EXPECT_EQ(server->Log().find("Sanitizer"), std::string::npos) << server->Log();
}

TEST(SignInLimits, FailedSignInsAtOnceStillStopAtTheLimit) {
    // Sign-ins are checked on several worker threads at once; the limit counts the ones
    // being checked, so a volley of guesses gets no more tries than guesses one by one.
    signal(SIGPIPE, SIG_IGN);
    Scratch scratch("volley");
    // No store argument, so this runs on the SQLite file. The limit per name is the one under
    // test.
    ServerProcess server(scratch.dir / "root", {}, {"--signin-failures-per-name", "3"});
    ASSERT_GT(server.Port(), 0) << server.Log();
    ASSERT_EQ(PostCredentials(server.Port(), "/api/accounts", "Target", "lantern-boats").status,
              201);
    constexpr int kGuesses = 12;
    std::vector<int> statuses(kGuesses);
    // Has no place for the main thread: the guesses release one another when the last of them is
    // ready.
    std::barrier start(kGuesses);
    std::vector<std::thread> guesses;
    for (int i = 0; i < kGuesses; ++i)
        guesses.emplace_back([&, i] {
            start.arrive_and_wait();
            statuses[std::size_t(i)] = PostCredentials(server.Port(), "/api/sessions", "Target",
                                                       "guess-" + std::to_string(i))
                                           .status;
        });
    for (std::thread& guess : guesses)
        guess.join();
    // Exact counts: of 12 guesses at once, 3 are checked and fail and 9 are turned away. Counting
    // a failure only once its hash is done would let more than 3 through.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 3);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), kGuesses - 3);
    // The limit stays in force after the volley, and for the right password too.
    EXPECT_EQ(PostCredentials(server.Port(), "/api/sessions", "Target", "lantern-boats").status,
              429);
}

TEST(PostgresStore, TheConnectionPasswordIsNeitherLoggedNorShownInTheProcessList) {
    if (Postgres().Missing()) GTEST_SKIP() << "no PostgreSQL run: " << Postgres().Problem();
    ASSERT_TRUE(Postgres().Running()) << Postgres().Problem();
    Scratch scratch("secret");
    const std::string uri = Postgres().NewDatabase();
    const std::string& password = Postgres().Password();
    // The replacement below relies on this form: if the text were not found, replace would get
    // npos as its position and throw.
    ASSERT_NE(uri.find(":" + password + "@"), std::string::npos);
    // The password in the URI's user part, or as its password parameter.
    std::string asParameter = uri;
    // Replaces the password with the ':' before it and the '@' after it, hence size + 2, and puts
    // the '@' back, so "quillmoss:pw@/db" becomes "quillmoss@/db".
    asParameter.replace(asParameter.find(":" + password + "@"), password.size() + 2, "@");
    // Joined with '&' because the URI already has a query part, the "?host=" looked for further
    // down.
    asParameter += "&password=" + password;
    int signUp = 0;
    for (const std::string& store : {uri, asParameter}) {
        SCOPED_TRACE(store);
        ServerProcess server(scratch.dir / "root", {}, {"--store", store});
        ASSERT_GT(server.Port(), 0) << server.Log();
        // On Linux this file holds the process's arguments as they stand now, separated by NUL
        // bytes, which is why it is read as binary and whole.
        std::ifstream in("/proc/" + std::to_string(server.Pid()) + "/cmdline", std::ios::binary);
        const std::string arguments(std::istreambuf_iterator<char>(in), {});
        // Shows that the right process was read and that its address is still listed, so the
        // missing password below means something.
        EXPECT_NE(arguments.find("postgresql://quillmoss"), std::string::npos);
        EXPECT_EQ(arguments.find(password), std::string::npos);
        httplib::Client client("127.0.0.1", server.Port());
        const json body = {{"name", "Quiet" + std::to_string(signUp++)},
                           {"password", "lantern-boats"}};
        auto created = client.Post("/api/accounts", body.dump(), "application/json");
        ASSERT_TRUE(created);
        EXPECT_EQ(created->status, 201);
        // Stopped before the log is read, so lines written on shutdown are searched as well.
        server.Stop();
        EXPECT_EQ(server.Log().find(password), std::string::npos);
    }
    // A server that cannot use its database says why, naming the database but not the secret.
    const std::string host = uri.substr(uri.find("?host="));
    struct Case {
        const char* what;
        std::string uri, secret, says;
    };
    // Each row breaks one part: the password, the database name, or the URI itself, where "%zz" is
    // no valid percent escape and libpq rejects the string before connecting. `says` must be in
    // the log and `secret` must not.
    const Case cases[] = {
        {"a wrong password", "postgresql://quillmoss:wrong-lantern-77@/postgres" + host,
         "wrong-lantern-77", "password authentication failed"},
        {"no such database", "postgresql://quillmoss:" + password + "@/missing_db" + host, password,
         "missing_db"},
        {"a string libpq cannot read", "postgresql://quillmoss:bad%zzlantern@/postgres" + host,
         "lantern", "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerProcess server(scratch.dir / "root", {}, {"--store", c.uri});
        // Port 0 means the server did not come up. It must give up at the start and not serve
        // without its store.
        EXPECT_EQ(server.Port(), 0);
        server.Stop();
        const std::string log = server.Log();
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        EXPECT_EQ(log.find(c.secret), std::string::npos) << log;
    }
}

TEST(PostgresStore, ADatabaseRestartCostsOnlyTheRequestsMadeWhileItIsDown) {
    if (Postgres().Missing()) GTEST_SKIP() << "no PostgreSQL run: " << Postgres().Problem();
    ASSERT_TRUE(Postgres().Running()) << Postgres().Problem();
    Scratch scratch("dbrestart");
    ServerProcess server(scratch.dir / "root", {}, {"--store", Postgres().NewDatabase()});
    ASSERT_GT(server.Port(), 0) << server.Log();
    httplib::Client client("127.0.0.1", server.Port());
    auto created = client.Post("/api/accounts", R"({"name":"Patient","password":"lantern-boats"})",
                               "application/json");
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 201);
    const json account = json::parse(created->body);
    const std::string path =
        "/api/players/" + account["player"]["id"].get<std::string>() + "/saves/autosave";
    const httplib::Headers auth = {
        {"Authorization", "Bearer " + account["token"].get<std::string>()}};
    // Gives -1 for no answer, so a dropped connection counts as a failed request and is not
    // dereferenced.
    const auto status = [&](httplib::Client& c) {
        auto res = c.Get(path.c_str(), auth);
        return res ? res->status : -1;
    };
    // Requests at once, so that the server holds several connections when the database goes.
    std::vector<std::thread> many;
    std::atomic<int> answered{0};
    for (int i = 0; i < 8; ++i)
        many.emplace_back([&] {
            httplib::Client own("127.0.0.1", server.Port());
            for (int k = 0; k < 5; ++k)
                answered += status(own) == 200;
        });
    for (std::thread& t : many)
        t.join();
    // Eight clients with five requests each make 40, and all must succeed before the database is
    // halted, so that a later failure can be put down to the restart.
    EXPECT_EQ(answered, 40);

    Postgres().Halt();
    auto down = client.Get(path.c_str(), auth);
    // Restarted before anything is asserted, because the database server is shared by the whole
    // program and an early return would leave it down for the cases after this one.
    Postgres().Restart();
    ASSERT_TRUE(Postgres().Running()) << Postgres().Problem();
    ASSERT_TRUE(down);
    // With the database gone the server itself stays up and answers with its usual JSON error; the
    // connection is not dropped.
    EXPECT_EQ(down->status, 500);
    EXPECT_EQ(json::parse(down->body)["error"], "internal");
    // Back up: not one request is spent on a connection of the old server.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(status(client), 200) << "request " << i << " after the restart";
    // A failed connection is where an address is most likely to be logged, so the password is
    // searched for again after the outage.
    EXPECT_EQ(server.Log().find(Postgres().Password()), std::string::npos);
}

}  // namespace
}  // namespace qm
