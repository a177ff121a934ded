// quillmoss-server as the game meets it: started by the test on 127.0.0.1 with a free port
// and a temporary content folder, then asked over real sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/content_routes.h"
#include "tests/support/test_servers.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ServerProcess;

// Sends raw bytes and returns the status code of the reply (-1 on failure), so that request
// lines reach the server exactly as written, without a client library tidying them.
int RawStatus(int port, const std::string& request) {
    // The socket is used for a single request and closed on every path. A failed connection leaves
    // the status at -1.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int status = -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // A server that refuses a request from its headers answers and closes without reading
        // the rest, so sending may fail part way; its answer is still there to read.
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        // Zero-filled, with one byte held back from recv, so the text is terminated however much
        // arrives.
        char reply[64] = {};
        // "HTTP/1.1 " is nine characters and the code three more, so over 12 bytes means the whole
        // code is there. From "HTTP/1.1 403 Forbidden" atoi starts at offset 9 and stops at the
        // blank, giving 403.
        if (recv(fd, reply, sizeof reply - 1, 0) > 12 &&
            std::string(reply).rfind("HTTP/1.1 ", 0) == 0)
            status = std::atoi(reply + 9);
    }
    close(fd);
    return status;
}

// One server and one folder serve the whole suite, so tests must leave the files as they found
// them. The client is made anew for each test, so settings and connection state do not carry over.
class ContentServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new fs::path(fs::temp_directory_path() / ("qm-server-" + std::to_string(getpid())));
        fs::remove_all(*dir);
        fs::create_directories(*dir / "root" / "sub");
        body = new std::string;
        // Steps of 7 through 26 letters give a, h, o, v, c and so on, visiting every letter before
        // repeating. Neighbouring bytes always differ, so a range that starts one byte off does
        // not match the expected slice.
        for (int i = 0; i < 100000; ++i)
            *body += char('a' + (i * 7) % 26);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the server starts.
        std::ofstream(*dir / "root" / "levels", std::ios::binary) << *body;
        std::ofstream(*dir / "root" / "levels.manifest") << "ManifestFileVersion: 1\n";
        // This file lies beside the served folder, and the link below leads to it from inside; the
        // tests for outside paths need both to exist.
        std::ofstream(*dir / "secret.txt") << "outside";
        fs::create_symlink(*dir / "secret.txt", *dir / "root" / "sub" / "link");
        server = new ServerProcess(*dir / "root");
    }
    static void TearDownTestSuite() {
        // Deleting the server first ends its use of the folder before the files go.
        delete server;
        fs::remove_all(*dir);
        delete dir;
        delete body;
    }
    void SetUp() override {
        // Starting happens once for the suite, but the port is checked here, so each test fails
        // with this message and its body is skipped.
        ASSERT_GT(server->Port(), 0) << "the server did not start";
        client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
        client->set_connection_timeout(5);
        client->set_read_timeout(5);
    }
    static fs::path* dir;
    static std::string* body;
    static ServerProcess* server;
    std::unique_ptr<httplib::Client> client;
};
fs::path* ContentServerTest::dir = nullptr;
std::string* ContentServerTest::body = nullptr;
ServerProcess* ContentServerTest::server = nullptr;

TEST_F(ContentServerTest, GetAndHeadGiveTheFileAndItsExactLength) {
    auto get = client->Get("/levels");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->body, *body);
    EXPECT_EQ(get->get_header_value("Content-Length"), "100000");
    EXPECT_EQ(get->get_header_value("Accept-Ranges"), "bytes");

    auto head = client->Head("/levels");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), "100000");
    EXPECT_TRUE(head->body.empty());
    // HEAD must give the same tag as GET, so a client can learn from HEAD alone whether its copy
    // is current.
    EXPECT_EQ(head->get_header_value("ETag"), get->get_header_value("ETag"));

    auto manifest = client->Get("/levels.manifest");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->body, "ManifestFileVersion: 1\n");
}

TEST_F(ContentServerTest, ByteRanges) {
    struct Case {
        const char* range;
        int status;
        const char* contentRange;
        // The slice of the body expected in the reply. A length of 0 stands for the refused
        // ranges, which must have an empty body and a Content-Length of 0.
        std::size_t first, length;
    };
    // With 100,000 bytes the last offset is 99,999. A suffix of 25 starts at 100,000 - 25 =
    // 99,975, and one longer than the file starts at 0. An end past the file is cut to 99,999, but
    // a start at 100,000 has no byte to give and is 416. The largest end tried is 2^64 - 1, which
    // must be cut in the same way and not wrap round.
    const Case cases[] = {
        {"bytes=0-99", 206, "bytes 0-99/100000", 0, 100},
        {"bytes=99990-", 206, "bytes 99990-99999/100000", 99990, 10},
        {"bytes=-25", 206, "bytes 99975-99999/100000", 99975, 25},
        {"bytes=-200000", 206, "bytes 0-99999/100000", 0, 100000},
        {"bytes=99999-500000", 206, "bytes 99999-99999/100000", 99999, 1},
        {"bytes=100000-", 416, "bytes */100000", 0, 0},
        {"bytes=-0", 416, "bytes */100000", 0, 0},
        // Another unit, and a last byte past any file: the whole file, not a bare refusal.
        {"items=0-5", 200, "", 0, 100000},
        {"bytes=0-18446744073709551615", 206, "bytes 0-99999/100000", 0, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        auto res = client->Get("/levels", {{"Range", c.range}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // An absent header reads as an empty string, so the row with another unit also checks that
        // no Content-Range is sent.
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
        EXPECT_EQ(res->body, body->substr(c.first, c.length));
        EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.length));
    }
}

TEST_F(ContentServerTest, ETagRevalidatesAndGuardsResumedDownloads) {
    auto first = client->Get("/levels");
    ASSERT_TRUE(first);
    const std::string etag = first->get_header_value("ETag");
    ASSERT_EQ(etag.front(), '"');  // strong

    auto same = client->Get("/levels", {{"If-None-Match", etag}});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 304);
    EXPECT_TRUE(same->body.empty());
    EXPECT_EQ(same->get_header_value("ETag"), etag);
    // The tag comes second in a list and carries the weak prefix W/. If-None-Match compares
    // weakly, so it still matches and gives 304.
    auto sameHead = client->Head("/levels", {{"If-None-Match", "\"x\", W/" + etag}});
    ASSERT_TRUE(sameHead);
    EXPECT_EQ(sameHead->status, 304);
    auto afterwards = client->Get("/levels");  // the connection is still in step
    ASSERT_TRUE(afterwards);
    EXPECT_EQ(afterwards->body, *body);
    auto other = client->Get("/levels", {{"If-None-Match", "\"something-else\""}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    // A resumed download of an older file gets the whole new file, not a spliced one.
    auto stale = client->Get("/levels", {{"Range", "bytes=10-"}, {"If-Range", "\"old\""}});
    // The If-Range tag does not match the file, so the Range is ignored: the status is 200 and not
    // 206, and the body starts at byte 0.
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 200);
    EXPECT_EQ(stale->body.size(), body->size());
}

TEST_F(ContentServerTest, PathsOutsideTheFolderAreRefused) {
    // The same outside file is asked for with plain dots, encoded dots, an encoded slash, a climb
    // out of a real subfolder, and a link. The file exists, and an unknown path gives 404, so 403
    // shows that the path itself was refused.
    const std::string requests[] = {
        "GET /../secret.txt HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET /%2e%2e/secret.txt HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET /..%2fsecret.txt HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET /sub/../../secret.txt HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET /sub/link HTTP/1.1\r\nHost: x\r\n\r\n",  // a symbolic link pointing out
    };
    for (const std::string& request : requests) {
        SCOPED_TRACE(request);
        EXPECT_EQ(RawStatus(server->Port(), request), 403);
    }
    // A target without a leading slash is a malformed request, while a doubled slash still leads
    // to the file.
    EXPECT_EQ(RawStatus(server->Port(), "GET secret.txt HTTP/1.1\r\nHost: x\r\n\r\n"), 400);
    EXPECT_EQ(RawStatus(server->Port(), "GET //levels HTTP/1.1\r\nHost: x\r\n\r\n"), 200);
}

TEST_F(ContentServerTest, UnknownPathsFoldersAndOtherMethods) {
    EXPECT_EQ(client->Get("/nothing-here")->status, 404);
    // The folder exists, yet it answers like an unknown path: no listing is given.
    EXPECT_EQ(client->Get("/sub")->status, 404);
    EXPECT_EQ(client->Get("/")->status, 404);
    auto post = client->Post("/levels", "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    EXPECT_EQ(post->get_header_value("Allow"), "GET, HEAD");
}

TEST_F(ContentServerTest, RequestsLargerThanTheServerAcceptsAreRefused) {
    // One byte over the limit, so the test follows kMaxBodyBytes if that changes. The true length
    // is announced in the headers, which lets the server refuse before it reads the body.
    const std::string bigBody(server::kMaxBodyBytes + 1, 'x');
    EXPECT_EQ(RawStatus(server->Port(), "POST /levels HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                            std::to_string(bigBody.size()) + "\r\n\r\n" + bigBody),
              413);
    EXPECT_EQ(RawStatus(server->Port(),
                        "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"),
              414);
    // No single header is long; it is the sum that counts. Ten lines of 214 bytes and ninety of
    // 215 come to 21,490.
    std::string headers;
    for (int i = 0; i < 100; ++i)
        headers += "X-Filler-" + std::to_string(i) + ": " + std::string(200, 'b') + "\r\n";
    EXPECT_EQ(RawStatus(server->Port(), "GET /levels HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n"),
              431);
    // The server is still there for the next request.
    EXPECT_EQ(client->Get("/levels")->status, 200);
}

TEST(ContentServerLog, OneLinePerRequest) {
    // The suite's server logs into server.log beside its folder; read it after a request.
    const fs::path dir = fs::temp_directory_path() / ("qm-server-log-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "root");
    std::ofstream(dir / "root" / "a") << "12345";
    {
        // The server lives in this inner block so that it has been destroyed before its log is
        // opened below.
        ServerProcess server(dir / "root");
        ASSERT_GT(server.Port(), 0);
        httplib::Client client("127.0.0.1", server.Port());
        ASSERT_TRUE(client.Get("/a"));
        // Decoded, %0a is a line break, which would split the entry in two if it were logged as it
        // stands.
        ASSERT_TRUE(client.Get("/missing%0aforged%20200"));
    }
    std::ifstream log(dir / "server.log");
    std::string first, second, third;
    std::getline(log, first);
    std::getline(log, second);
    // The last two fields are the status and the number of body bytes, here the five of "12345".
    EXPECT_EQ(first, "127.0.0.1 GET /a 200 5");
    // The line break is logged in encoded form, while the encoded blank appears as a plain one.
    // The 404 is logged with 0 bytes.
    EXPECT_EQ(second, "127.0.0.1 GET /missing%0Aforged 200 404 0");
    // Two requests leave exactly two lines, so a third read must fail.
    EXPECT_FALSE(std::getline(log, third));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qm
