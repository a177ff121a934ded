// quillmoss-server [--root DIR] [--data DIR] [--store sqlite|postgresql://...] [--host ADDRESS]
//                  [--port N] [--no-content] [--no-services] [--achievements ID,ID,...]
//                  [--signin-failures-per-name N] [--signin-failures-per-address N]
//                  [--accounts-per-address N] [--connections-per-address N]
//                  [--body-delay-ms N] [--allow-origin ORIGIN] [--workers N] [--work-queue N]
// Serves the content folder --root (default: the current folder) and the game-services API,
// whose accounts and saves live in one SQLite file in the --data folder (default:
// "quillmoss-data" in the current folder, created owner-only) or, with --store and a libpq
// URI, in a PostgreSQL database, on ADDRESS:N (default 127.0.0.1:8080). Port 0 picks a free port.
// The first line on standard output is "listening on http://ADDRESS:PORT"; every request then logs
// one line on standard error (its path only: never a body, a query or a header, so no password or
// token is logged). SIGINT and SIGTERM stop it within a second, slow clients or not.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "build_settings.h"
#include "server/content_routes.h"
#include "server/http.h"
#include "server/services_routes.h"
#include "server/services_store.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: quillmoss-server [--root DIR] [--data DIR] "
                 "[--store sqlite|postgresql://...] [--host ADDRESS] [--port N] "
                 "[--no-content] [--no-services] [--achievements ID,...] "
                 "[--signin-failures-per-name N] [--signin-failures-per-address N] "
                 "[--accounts-per-address N] [--connections-per-address N] [--body-delay-ms N]\n"
                 "       [--allow-origin ORIGIN] [--workers N] [--work-queue N]\n");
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

void LogRequest(const qm::server::Request& req, const qm::server::Response& res) {
    static std::mutex mutex;
    const unsigned long long bytes = req.method == "HEAD" ? 0 : res.BodySize();
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "%s %s %s %d %llu\n", req.remoteAddr.c_str(), req.method.c_str(),
                 Printable(req.path).c_str(), res.status, bytes);
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        if (comma > at) items.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return items;
}

// A password written into a --store URI ("postgresql://user:PASSWORD@host/..." or
// "...?password=PASSWORD") is blanked in the program's own arguments once read, so that other
// users' `ps` does not show it for as long as the server runs.
void HidePassword(char* arg) {
    char* const start = std::strstr(arg, "://");
    if (!start) return;
    char* const authority = start + 3;
    char* const end = authority + std::strcspn(authority, "/?");
    char* at = nullptr;
    for (char* c = authority; c < end; ++c)
        if (*c == '@') at = c;
    if (at) {
        char* colon = static_cast<char*>(std::memchr(authority, ':', std::size_t(at - authority)));
        if (colon)
            for (char* c = colon + 1; c < at; ++c)
                *c = '*';
    }
    for (char* key = std::strstr(end, "password="); key; key = std::strstr(key + 1, "password=")) {
        if (key[-1] != '?' && key[-1] != '&') continue;
        for (char* c = key + 9; *c && *c != '&'; ++c)
            *c = '*';
    }
}

bool ParseCount(const char* text, int& value) {
    try {
        std::size_t used = 0;
        value = std::stoi(text, &used);
        return used == std::strlen(text) && value > 0;
    } catch (...) {
        return false;
    }
}

// The same for the server's limits, which are unsigned.
bool ParseCount(const char* text, unsigned& value) {
    int count = 0;
    if (!ParseCount(text, count)) return false;
    value = unsigned(count);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = ".", host = "127.0.0.1", data = "quillmoss-data", storeSetting = "sqlite";
    int port = 8080;
    bool content = true, services = true;
    qm::server::ServicesSettings settings;
    qm::server::ServerLimits limits;
    settings.achievementIds = SplitList(qm::BuildSettings::kAchievementIds);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--root" && hasValue) {
            root = argv[++i];
        } else if (arg == "--data" && hasValue) {
            data = argv[++i];
        } else if (arg == "--store" && hasValue) {
            storeSetting = argv[++i];
            if (storeSetting != "sqlite" && !qm::server::IsPostgresConnection(storeSetting))
                return Usage();
            HidePassword(argv[i]);
        } else if (arg == "--host" && hasValue) {
            host = argv[++i];
        } else if (arg == "--port" && hasValue) {
            try {
                port = std::stoi(argv[++i]);
            } catch (...) {
                return Usage();
            }
            if (port < 0 || port > 65535) return Usage();
        } else if (arg == "--no-content") {
            content = false;
        } else if (arg == "--no-services") {
            services = false;
        } else if (arg == "--achievements" && hasValue) {
            settings.achievementIds = SplitList(argv[++i]);
        } else if (arg == "--signin-failures-per-name" && hasValue) {
            if (!ParseCount(argv[++i], settings.signInFailuresPerName)) return Usage();
        } else if (arg == "--signin-failures-per-address" && hasValue) {
            if (!ParseCount(argv[++i], settings.signInFailuresPerAddress)) return Usage();
        } else if (arg == "--body-delay-ms" && hasValue) {
            if (!ParseCount(argv[++i], limits.bodyDelayMs)) return Usage();
        } else if (arg == "--allow-origin" && hasValue) {
            limits.allowOrigin = argv[++i];
        } else if (arg == "--connections-per-address" && hasValue) {
            if (!ParseCount(argv[++i], limits.connectionsPerAddress)) return Usage();
        } else if (arg == "--workers" && hasValue) {
            if (!ParseCount(argv[++i], limits.workers)) return Usage();
        } else if (arg == "--work-queue" && hasValue) {
            if (!ParseCount(argv[++i], limits.workQueue)) return Usage();
        } else if (arg == "--accounts-per-address" && hasValue) {
            if (!ParseCount(argv[++i], settings.accountsPerAddress)) return Usage();
        } else {
            return Usage();
        }
    }
    std::error_code ec;
    if (content && !std::filesystem::is_directory(root, ec)) {
        std::fprintf(stderr, "quillmoss-server: %s is not a folder\n", root.c_str());
        return 1;
    }
    std::unique_ptr<qm::server::ServicesStore> store;
    if (services) {
        try {
            if (storeSetting == "sqlite") {
                // The data folder holds password hashes: only its owner may read it.
                std::filesystem::create_directories(data, ec);
                std::filesystem::permissions(data, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, ec);
                store = qm::server::OpenSqliteStore(
                    (std::filesystem::path(data) / "services.sqlite").string());
            } else {
                store = qm::server::OpenPostgresStore(storeSetting);
            }
        } catch (const qm::server::StoreError& e) {
            std::fprintf(stderr, "quillmoss-server: %s\n", e.what());
            return 1;
        }
    }

    // Signals are taken by one thread with sigwait; block them before any other thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    qm::server::Router router;
    if (services) qm::server::AddServicesRoutes(router, *store, settings);
    if (content) qm::server::AddContentRoutes(router, root);
    qm::server::HttpServer server(router, limits, qm::server::ServicesRefusal, LogRequest);
    const int bound = server.Start(host, port);
    if (bound <= 0) {
        std::fprintf(stderr, "quillmoss-server: cannot listen on %s:%d\n", host.c_str(), port);
        return 1;
    }
    std::printf("listening on http://%s:%d\n", host.c_str(), bound);
    std::fflush(stdout);

    // Stopping closes every connection at once, slow clients' too; a request being answered
    // finishes first (sign-ups and sign-ins still waiting for a worker are answered 503), and
    // a saved game is either committed or not.
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // A password hash that is still running after this long is not waited for: the process
    // ends under it, the account it was for is either made or not, and its client gets no
    // answer, as with any connection a stop closes.
    if (!server.Stop(std::chrono::milliseconds(500))) std::_Exit(0);
    return 0;
}
