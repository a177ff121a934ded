// slow_server ROOT BYTES_PER_SECOND — serves the files directly in ROOT (GET and HEAD, one
// request a connection) at a limited rate, so that a script can see a download in progress.
// Prints "listening on http://127.0.0.1:PORT" first; runs until it is killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

void Answer(int client, const std::filesystem::path& root, long rate) {
    std::string request;
    char buffer[4096];
    // The request head may arrive over several reads, so bytes are gathered until the blank line
    // that ends it. A closed or failed connection ends the loop early, and whatever came is
    // parsed.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, std::size_t(n));
    }
    std::istringstream line(request);
    std::string method, path;
    line >> method >> path;
    // "/a/levels" gives "levels". Without a slash, npos + 1 wraps round to 0 and the whole text is
    // kept.
    const std::string name = path.substr(path.rfind('/') + 1);
    // Everything outside this set of characters gets a 404, a query such as "levels?x=1" included;
    // the leading dot rule also shuts out "..".
    const bool safe = !name.empty() &&
                      name.find_first_not_of(
                          "abcdefghijklmnopqrstuvwxyz"
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") == std::string::npos &&
                      name[0] != '.';
    std::string body;
    if (safe) {
        std::ifstream in(root / name, std::ios::binary);
        if (in) body.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The name of a folder passes the character test too, but must still give a 404.
    const bool found = safe && std::filesystem::is_regular_file(root / name);
    // HEAD gets the same Content-Length as GET, without the body.
    const std::string head = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                             "\r\nContent-Length: " + std::to_string(found ? body.size() : 0) +
                             "\r\nETag: \"slow\"\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a client that has gone away into an error result; otherwise SIGPIPE would
    // end the whole server.
    send(client, head.data(), head.size(), MSG_NOSIGNAL);
    if (found && method == "GET") {
        // A twentieth of a second's worth at a time.
        const std::size_t piece = std::size_t(std::max(1L, rate / 20));
        // At 100000 bytes a second a piece is 5000 bytes, followed by a pause of 50 ms. The time
        // spent sending comes on top, so the real rate is a little lower.
        for (std::size_t at = 0; at < body.size(); at += piece) {
            const std::size_t n = std::min(piece, body.size() - at);
            if (send(client, body.data() + at, n, MSG_NOSIGNAL) <= 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    shutdown(client, SHUT_WR);
    close(client);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: slow_server ROOT BYTES_PER_SECOND\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const long rate = std::atol(argv[2]);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left 0, so the system picks a free one and getsockname reads it back into
    // `address`.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 1;
    std::printf("listening on http://127.0.0.1:%d\n", ntohs(address.sin_port));
    // Into a pipe stdout is fully buffered and the loop below never ends, so without the flush a
    // waiting script would not see the port.
    std::fflush(stdout);
    for (;;) {
        const int client = accept(fd, nullptr, nullptr);
        if (client < 0) continue;
        // Each connection has its own thread, so one slow download does not hold up others. The
        // captures are copies because `client` goes out of scope while the thread still runs.
        std::thread([client, root, rate] { Answer(client, root, rate); }).detach();
    }
}
