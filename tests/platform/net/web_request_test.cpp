// Web requests against quillmoss-server started by the test on 127.0.0.1 (and a raw socket
// server for answers a good server never gives).
#include "platform/net/web_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/engine.h"
#include "tests/platform/temp_dir.h"
#include "tests/support/test_servers.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using qm::testing::ClosedPort;
using qm::testing::RawServer;
using qm::testing::ServerProcess;

// Runs "frames" (Web::Update) until the request is done; false after ten seconds.
bool Await(const std::shared_ptr<WebRequest>& request) {
    // The steady clock is used because a change of the system time must not shorten or stretch the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!request->isDone() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Web::Update();
    }
    // Asked again after the loop, so a request that finishes in the very last update still counts
    // as done.
    return request->isDone();
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The directory, the served body and the server are made once and shared by the tests here. Tests
// may add files of their own beside "root", but must leave what is served unchanged, since later
// tests compare against it.
class WebRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new fs::path(qm::UniqueTempDir("qm-web-"));
        fs::remove_all(*dir);
        fs::create_directories(*dir / "root");
        body = new std::string;
        // The i / 26 term shifts the pattern by one letter every 26 bytes: i = 0 gives 'a', i = 26
        // gives 'b'. The text therefore repeats only after 676 bytes, and a piece that is lost,
        // doubled or written at a wrong offset shows up in a comparison.
        for (int i = 0; i < 3'000'000; ++i)
            *body += char('a' + (i * 7 + i / 26) % 26);
        // Each temporary stream is flushed and closed at the end of its statement, so both files
        // are complete before the server starts.
        std::ofstream(*dir / "root" / "levels", std::ios::binary) << *body;
        std::ofstream(*dir / "root" / "levels.manifest") << "ManifestFileVersion: 1\n";
        server = new ServerProcess(*dir / "root");
    }
    static void TearDownTestSuite() {
        // The server and the web worker are stopped before the directory goes, so neither is still
        // using files in it.
        delete server;
        Web::Shutdown();
        fs::remove_all(*dir);
        delete dir;
        delete body;
    }
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server
    // without a port.
    void SetUp() override { ASSERT_GT(server->Port(), 0) << "the server did not start"; }
    std::string Url(const std::string& path) const { return server->BaseUrl() + path; }

    static fs::path* dir;
    static std::string* body;
    static ServerProcess* server;
};
fs::path* WebRequestTest::dir = nullptr;
std::string* WebRequestTest::body = nullptr;
ServerProcess* WebRequestTest::server = nullptr;

TEST_F(WebRequestTest, GetAndHeadAreObservedFromTheFrameThread) {
    auto get = Web::Get(Url("levels"));
    // Nothing completes inside the call: the state moves only in Web::Update.
    EXPECT_FALSE(get->isDone());
    // Zero stands for "no answer yet", and also for a request that never got a valid one.
    EXPECT_EQ(get->responseCode(), 0);
    EXPECT_TRUE(Web::Busy());

    // Progress is seen rising through the frames of one download and never falls.
    float last = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!get->isDone() && std::chrono::steady_clock::now() < deadline) {
        Web::Update();
        const float p = get->downloadProgress();
        // Equal is allowed, since a frame may pass without new data.
        EXPECT_GE(p, last);
        last = p;
    }
    ASSERT_TRUE(get->isDone());
    EXPECT_FALSE(get->Failed());
    EXPECT_EQ(get->error(), "");
    EXPECT_EQ(get->responseCode(), 200);
    EXPECT_EQ(get->text(), *body);
    EXPECT_EQ(get->downloadProgress(), 1.0f);
    EXPECT_EQ(get->totalBytes(), body->size());
    // Header names are matched without regard to case, so both spellings must find the same value.
    EXPECT_EQ(get->GetResponseHeader("content-length"), std::to_string(body->size()));
    EXPECT_EQ(get->GetResponseHeader("Content-Length"), std::to_string(body->size()));
    // A missing header gives no value at all, which differs from a header that is present but
    // empty.
    EXPECT_FALSE(get->GetResponseHeader("X-Not-There"));
    EXPECT_FALSE(Web::Busy());

    auto head = Web::Head(Url("levels"));
    ASSERT_TRUE(Await(head));
    EXPECT_FALSE(head->Failed());
    // A HEAD answer announces the full 3,000,000 bytes and brings none, which must not be taken
    // for a download cut off.
    EXPECT_EQ(head->GetResponseHeader("Content-Length"), std::to_string(body->size()));
    EXPECT_EQ(head->GetResponseHeader("ETag"), get->GetResponseHeader("ETag"));
    EXPECT_EQ(head->text(), "");
}

TEST_F(WebRequestTest, FailuresSayWhatWentWrong) {
    // Promises 1000 bytes and sends 500, so only the length tells that the end came too early.
    RawServer cutOff("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'x'));
    RawServer garbage("this is not HTTP\r\n\r\n");
    struct Case {
        std::string name, url;
        bool networkError, httpError;
        int status;
        std::string error;  // exact when given, else only non-empty
        // 16 MiB is 16,777,216 bytes, well above the served body, so the limit matters only in the
        // case that lowers it to 1000.
        std::uint64_t maxBody = 16u << 20;
    };
    // Exactly one of the two error flags is set in each case: an HTTP error is a complete answer
    // with a bad status, a network error is a transfer that did not complete. The status already
    // received is kept in the second kind, so a cut-off or oversized body still reads 200.
    const Case cases[] = {
        {"missing file", Url("nothing-here"), false, true, 404, "HTTP/1.1 404 Not Found"},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/levels", true,
         false, 0, ""},
        {"answer cut off", cutOff.BaseUrl() + "levels", true, false, 200, ""},
        {"not HTTP", garbage.BaseUrl() + "levels", true, false, 0, ""},
        {"other scheme", "file:///etc/passwd", true, false, 0, ""},
        {"body too large", Url("levels"), true, false, 200, "Response body too large", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebRequestOptions options;
        options.url = c.url;
        options.maxBodyBytes = c.maxBody;
        auto request = Web::Send(options);
        ASSERT_TRUE(Await(request));
        EXPECT_EQ(request->isNetworkError(), c.networkError);
        EXPECT_EQ(request->isHttpError(), c.httpError);
        EXPECT_TRUE(request->Failed());
        EXPECT_EQ(request->responseCode(), c.status);
        if (c.error.empty())
            EXPECT_FALSE(request->error().empty());
        else
            EXPECT_EQ(request->error(), c.error);
    }
}

TEST_F(WebRequestTest, AbortAndDroppingEndTheTransfer) {
    auto request = Web::Get(Url("levels"));
    request->Abort();
    // Awaited through frames, so the test holds whether the abort shows at once or in a later
    // update.
    ASSERT_TRUE(Await(request));
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_EQ(request->error(), "Request aborted");

    // A request nobody holds is cancelled; the worker carries on with the next one.
    Web::Get(Url("levels")).reset();
    auto next = Web::Get(Url("levels.manifest"));
    ASSERT_TRUE(Await(next));
    EXPECT_EQ(next->text(), "ManifestFileVersion: 1\n");

    // Shutting the worker down ends what runs; a later request starts it again.
    auto running = Web::Get(Url("levels"));
    Web::Shutdown();
    // Only the ending is asserted here, not its outcome: a request must not wait forever for a
    // worker that is gone.
    ASSERT_TRUE(Await(running));
    auto again = Web::Get(Url("levels.manifest"));
    ASSERT_TRUE(Await(again));
    EXPECT_FALSE(again->Failed());
}

TEST_F(WebRequestTest, AnEngineResetEndsTheRequestsOfItsContext) {
    // The live requests belong to the context: a reset leaves none running or waiting to be
    // updated, and one still held reads as aborted; the next request starts afresh.
    Engine engine;
    // The previous context is remembered, because the local engine dies with this test and must
    // not stay current after it.
    Engine* before = Engine::MakeCurrent(&engine);
    auto running = Web::Get(Url("levels"));
    EXPECT_TRUE(Web::Busy());
    // No Web::Update follows before the checks: the reset itself must bring the held request to
    // its end.
    engine.Reset();
    EXPECT_FALSE(Web::Busy());
    EXPECT_TRUE(running->isDone());
    EXPECT_TRUE(running->isNetworkError());
    EXPECT_EQ(running->error(), "Request aborted");
    auto next = Web::Get(Url("levels.manifest"));
    ASSERT_TRUE(Await(next));
    EXPECT_EQ(next->text(), "ManifestFileVersion: 1\n");
    // Both requests are let go while the context they were made in is still current and alive.
    running.reset();
    next.reset();
    Engine::MakeCurrent(before);
}

TEST_F(WebRequestTest, BodyToFileResumesWithRangeGuardedByIfRange) {
    const fs::path file = *dir / "download.partial";
    WebRequestOptions whole;
    whole.url = Url("levels");
    whole.bodyFile = file;
    auto first = Web::Send(whole);
    ASSERT_TRUE(Await(first));
    ASSERT_FALSE(first->Failed()) << first->error();
    EXPECT_EQ(first->text(), "");  // the body went to the file
    EXPECT_EQ(ReadFile(file), *body);
    const std::string etag = first->GetResponseHeader("ETag").value_or("");
    // An empty tag would turn the first case below into the "no guard" one, and the guard would go
    // untested.
    ASSERT_FALSE(etag.empty());

    const std::size_t half = body->size() / 2;
    struct Case {
        std::string name, ifRange;
        int status;
    };
    // A 206 answer is appended and a 200 answer replaces the file. The 206 cases therefore start
    // from the true first half, which must be kept, and the 200 case from '#' bytes, which would
    // show if any survived.
    const Case cases[] = {
        {"same entity: only the rest", etag, 206},
        {"changed entity: all of it again", "\"another\"", 200},
        {"no guard", "", 206},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cut-off download: the first half, and some junk that must not survive.
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            << (c.status == 206 ? body->substr(0, half) : std::string(half, '#'));
        WebRequestOptions resume = whole;
        resume.resumeFrom = half;
        resume.ifRange = c.ifRange;
        auto request = Web::Send(resume);
        ASSERT_TRUE(Await(request));
        ASSERT_FALSE(request->Failed()) << request->error();
        EXPECT_EQ(request->responseCode(), c.status);
        // Both counts include the part already on disk: a 206 answer carries 1,500,000 bytes here,
        // yet total and downloaded read 3,000,000.
        EXPECT_EQ(request->totalBytes(), body->size());
        EXPECT_EQ(request->downloadedBytes(), body->size());
        // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of three million
        // bytes.
        EXPECT_TRUE(ReadFile(file) == *body);
    }
    // The server was asked for the rest only when the guard held.
    const std::string log = server->Log();
    // The log line holds status and bytes sent, here "GET /levels 206 1500000", proof that the
    // first half was not sent again.
    EXPECT_NE(log.find("GET /levels 206 " + std::to_string(body->size() - half)), std::string::npos)
        << log;
}

TEST_F(WebRequestTest, ACutOffDownloadKeepsWhatArrived) {
    RawServer cutOff("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nETag: \"e\"\r\n\r\n" +
                     std::string(500, 'x'));
    const fs::path file = *dir / "cut.partial";
    WebRequestOptions options;
    options.url = cutOff.BaseUrl() + "levels";
    options.bodyFile = file;
    auto request = Web::Send(options);
    ASSERT_TRUE(Await(request));
    EXPECT_TRUE(request->isNetworkError());
    // The 500 bytes on disk and the ETag are together what a later request needs for resumeFrom
    // and ifRange.
    EXPECT_EQ(ReadFile(file), std::string(500, 'x'));
    EXPECT_EQ(request->GetResponseHeader("ETag"), "\"e\"");
    EXPECT_EQ(request->downloadedBytes(), 500u);

    // An error page is not written over the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "kept";
    // The body file stays set, so the 404 answer's body has a place it could wrongly go.
    options.url = Url("nothing-here");
    auto missing = Web::Send(options);
    ASSERT_TRUE(Await(missing));
    EXPECT_TRUE(missing->isHttpError());
    EXPECT_EQ(ReadFile(file), "kept");
}

}  // namespace
}  // namespace qm
