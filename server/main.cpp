// quillmoss-server [--root DIR] [--host ADDRESS] [--port N]
// Serves the content folder DIR (default: the current folder) on ADDRESS:N (default
// 127.0.0.1:8080). Port 0 picks a free port. The first line on standard output is
// "listening on http://ADDRESS:PORT"; every request then logs one line on standard error.
// SIGINT and SIGTERM stop it cleanly.
#include <pthread.h>
#include <signal.h>

#include <httplib.h>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "server/content_routes.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: quillmoss-server [--root DIR] [--host ADDRESS] [--port N]\n");
    return 2;
}

// The path as logged: control characters escaped, so a request cannot forge log lines.
std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '%') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out;
}

void LogRequest(const httplib::Request& req, const httplib::Response& res) {
    static std::mutex mutex;
    const std::string bytes = req.method == "HEAD" ? "0"
                              : res.get_header_value("Content-Length").empty()
                                  ? std::to_string(res.body.size())
                                  : res.get_header_value("Content-Length");
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "%s %s %s %d %s\n", req.remote_addr.c_str(), req.method.c_str(),
                 Printable(req.path).c_str(), res.status, bytes.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = ".", host = "127.0.0.1";
    int port = 8080;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--root" && i + 1 < argc) {
            root = argv[++i];
        } else if (arg == "--host" && i + 1 < argc) {
            host = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            try {
                port = std::stoi(argv[++i]);
            } catch (...) {
                return Usage();
            }
            if (port < 0 || port > 65535) return Usage();
        } else {
            return Usage();
        }
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        std::fprintf(stderr, "quillmoss-server: %s is not a folder\n", root.c_str());
        return 1;
    }

    // Signals are taken by one thread with sigwait; block them before any other thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(8); };
    server.set_read_timeout(10);
    server.set_write_timeout(30);
    server.set_logger(LogRequest);
    qm::server::AddContentRoutes(server, root);

    const int bound =
        port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "quillmoss-server: cannot listen on %s:%d\n", host.c_str(), port);
        return 1;
    }
    std::printf("listening on http://%s:%d\n", host.c_str(), bound);
    std::fflush(stdout);

    std::thread([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    }).detach();
    server.listen_after_bind();
    return 0;
}
