// quillmoss-server under abuse, on loopback and bounded in time and bytes: header blocks and
// chunked bodies far past the limits, many slow clients, a stop with a slow client connected,
// pipelined requests.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_servers.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ServerProcess;

// The server's resident memory in KiB.
long ResidentKiB(pid_t pid) {
    // The line reads like "VmRSS:   5120 kB": skipping the six characters of the label leaves atol
    // the blanks and the number, and it stops at the unit. The result is -1 when the process is
    // gone or the line is absent.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Returns a connected socket that the caller must close, or -1. The five-second limits are set
// before connecting and stay on the socket, so a send or receive that makes no progress ends in an
// error and cannot hang the test.
int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Everything the server sends until it closes or goes quiet for the receive timeout.
std::string ReadAll(int fd) {
    std::string reply;
    char buffer[4096];
    ssize_t n = 0;
    // A close gives 0, a timeout or reset gives -1; either ends the loop and keeps what had
    // already arrived.
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        reply.append(buffer, std::size_t(n));
    return reply;
}

// Each test gets its own folder and server process, so memory use and leftover connections from
// one test do not reach the next.
class AbuseTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("qm-abuse-" + std::to_string(getpid()));
        // A process id can come round again, so a folder left by an earlier run is cleared first.
        fs::remove_all(dir);
        fs::create_directories(dir / "root");
        std::ofstream(dir / "root" / "levels") << std::string(1000, 'l');
        server = std::make_unique<ServerProcess>(dir / "root");
        ASSERT_GT(server->Port(), 0);
    }
    void TearDown() override {
        // The server goes before its folder, so it is never left running over deleted files.
        server.reset();
        fs::remove_all(dir);
    }
    // Sends `head`, then `piece` over and over up to `bytes` or until the server stops
    // reading; returns the first line of whatever the server answered.
    std::string Flood(const std::string& head, const std::string& piece, std::size_t bytes) {
        const int fd = Connect(server->Port());
        EXPECT_GE(fd, 0);
        std::size_t sent = 0;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the test program. A short or failed send counts as the server having
        // stopped reading.
        bool open = send(fd, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size());
        while (open && sent < bytes) {
            open = send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) == ssize_t(piece.size());
            sent += piece.size();
        }
        // Read even after a failed send, since the refusal may already be waiting. If the
        // connection was reset the reply can be lost, and the result is then an empty string.
        const std::string reply = ReadAll(fd);
        close(fd);
        return reply.substr(0, reply.find('\r'));
    }
    fs::path dir;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(AbuseTest, HugeHeaderBlocksAndChunkedBodiesAreRefusedInBoundedMemory) {
    const long before = ResidentKiB(server->Pid());
    ASSERT_GT(before, 0);
    // One line is 10 + 1000 + 2 = 1012 bytes, so 64 of them make pieces of 64,768 bytes. The
    // request head passed to Flood has no blank line, so the header block never ends.
    const std::string header = "X-Filler: " + std::string(1000, 'h') + "\r\n";
    std::string headers;
    for (int i = 0; i < 64; ++i)
        headers += header;
    const std::string headerReply =
        Flood("GET /levels HTTP/1.1\r\nHost: x\r\n", headers, std::size_t(64) << 20);
    EXPECT_TRUE(headerReply.empty() || headerReply.find(" 431 ") != std::string::npos ||
                headerReply.find(" 413 ") != std::string::npos)
        << headerReply;

    // The size line is hexadecimal: 10000 is 65,536, the same as the 0x10000 bytes that follow. No
    // zero-length chunk is ever sent, so the body has no end either.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
    const std::string bodyReply =
        Flood("POST /api/accounts HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", chunk,
              std::size_t(64) << 20);
    EXPECT_TRUE(bodyReply.empty() || bodyReply.find(" 413 ") != std::string::npos) << bodyReply;

    // 128 MiB offered in all; the server grew by far less than one of them.
    const long after = ResidentKiB(server->Pid());
    EXPECT_LT(after - before, 24 * 1024) << "before " << before << " KiB, after " << after;
    // A server that had died would read as -1 above and still pass the growth limit; this request
    // shows that it is running and serving.
    httplib::Client client("127.0.0.1", server->Port());
    auto res = client.Get("/levels");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(AbuseTest, SixtyFourSlowClientsLeaveOthersServed) {
    std::vector<int> slow;
    for (int i = 0; i < 64; ++i) {
        const int fd = Connect(server->Port());
        ASSERT_GE(fd, 0);
        // The 24 bytes stop inside the name of the Host header, so the server is left waiting for
        // the rest of the request.
        send(fd, "GET /levels HTTP/1.1\r\nHo", 24, MSG_NOSIGNAL);  // and then nothing more
        slow.push_back(fd);
    }
    // Timing starts once all the slow clients are connected, so it covers just the nine ordinary
    // requests and the trickled bytes.
    const auto start = std::chrono::steady_clock::now();
    int served = 0;
    for (int i = 0; i < 9; ++i) {
        httplib::Client client("127.0.0.1", server->Port());
        client.set_read_timeout(5);
        auto res = client.Get("/levels");
        // A failed or refused request adds 0 and the loop goes on, so the final count tells how
        // many were served.
        served += res && res->status == 200;
        // The slow ones trickle a byte now and then, each resetting any idle timer.
        for (int fd : slow)
            send(fd, "s", 1, MSG_NOSIGNAL);
    }
    EXPECT_EQ(served, 9);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    for (int fd : slow)
        close(fd);
}

TEST_F(AbuseTest, StopTakesLessThanASecondWithASlowClientConnected) {
    const int fd = Connect(server->Port());
    ASSERT_GE(fd, 0);
    // These 39 bytes end after the name of a third header, before its value and the blank line.
    send(fd, "GET /levels HTTP/1.1\r\nHost: x\r\nX-Slow: ", 39, MSG_NOSIGNAL);
    // A tenth of a second lets the server pick up the connection, so that the stop meets a client
    // it is already reading from.
    usleep(100000);
    const auto start = std::chrono::steady_clock::now();
    server->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    close(fd);
}

TEST_F(AbuseTest, PipelinedRequestsAreAllAnswered) {
    const int fd = Connect(server->Port());
    ASSERT_GE(fd, 0);
    // All three requests leave in one send. Just the last asks for the connection to be closed,
    // which ends ReadAll at once; otherwise it would wait out its five seconds.
    const std::string one = "GET /levels HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9\r\n\r\n";
    const std::string last = "GET /levels HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const std::string three = one + one + last;
    ASSERT_EQ(send(fd, three.data(), three.size(), MSG_NOSIGNAL), ssize_t(three.size()));
    const std::string reply = ReadAll(fd);
    close(fd);
    std::size_t answers = 0;
    // Counting status lines counts the answers, because the file holds nothing but the letter l
    // and cannot contain "HTTP/1.1 " itself.
    for (std::size_t at = reply.find("HTTP/1.1 "); at != std::string::npos;
         at = reply.find("HTTP/1.1 ", at + 1))
        ++answers;
    EXPECT_EQ(answers, 3u) << reply.substr(0, 400);
    // The last request has no Range, so it is the one expected to give a plain 200.
    EXPECT_NE(reply.find("HTTP/1.1 200"), std::string::npos);
}

}  // namespace
}  // namespace qm
