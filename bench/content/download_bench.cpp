// The bundle download over loopback through the game's request layer (Web::Send to a file, as
// the bundle cache downloads) from quillmoss-server, against the floor measured in the same
// run, turn about: a minimal libcurl client fetching the same file from a minimal server that
// answers with sendfile. Uses the built bundle (content/serve/levels) when there is one, else
// 18 MB of random bytes. The counters are medians in milliseconds and their ratio.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/net/web_request.h"
#include "tests/support/test_servers.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// `root` is the folder quillmoss-server serves and `file` the "levels" file inside it, which the
// floor's server sends, so both servers deliver the same bytes.
struct Content {
    fs::path root;
    fs::path file;
};

// Prepared once, on the first call, and shared by both benchmarks through the static.
const Content& TheContent() {
    static const Content content = [] {
        Content c;
        const fs::path built = fs::path(QM_BINARY_DIR) / "content" / "serve";
        if (fs::exists(built / "levels")) {
            c.root = built;
        } else {
            c.root = fs::temp_directory_path() / ("qm-download-bench-" + std::to_string(getpid()));
            fs::create_directories(c.root);
            // The fixed seed gives the same bytes in every run.
            std::mt19937 random(7);
            // 18 << 18 is 4,718,592 words of four bytes each, which makes 18,874,368 bytes.
            std::vector<std::uint32_t> words(18u << 18);  // 18 MB
            for (auto& w : words)
                w = random();
            // The stream is a temporary, closed and flushed at the end of this statement, so
            // file_size below sees the whole file.
            std::ofstream(c.root / "levels", std::ios::binary)
                .write(reinterpret_cast<const char*>(words.data()),
                       std::streamsize(words.size() * 4));
        }
        c.file = c.root / "levels";
        std::fprintf(stderr, "file: %s (%ju bytes)\n", c.file.c_str(),
                     static_cast<std::uintmax_t>(fs::file_size(c.file)));
        return c;
    }();
    return content;
}

// The floor's server: reads a request head, answers with the whole file by sendfile, closes.
class SendfileServer {
public:
    // The port is left at 0 in the zeroed address, so the kernel picks a free one and getsockname
    // reads it back for Url. The socket already listens before the thread starts, so a client that
    // connects at once waits in the backlog instead of being refused.
    explicit SendfileServer(const fs::path& file) : file_(file) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 16);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~SendfileServer() {
        // The flag has to come before the join, or Serve would never return; the socket is closed
        // last because the thread polls it until then.
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/levels"; }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // accept alone would block with no client about; the 20 ms limit lets an idle loop
            // come back and look at stop_.
            if (poll(&p, 1, 20) <= 0) continue;
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[2048];
            // A request head may arrive in several pieces, so reading goes on until the blank line
            // that ends it. The request itself is not examined: whatever the path, the answer is
            // the same file.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, std::size_t(n));
            }
            const int file = open(file_.c_str(), O_RDONLY);
            struct stat info {};
            fstat(file, &info);
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(info.st_size) +
                "\r\nConnection: close\r\n\r\n";
            send(client, head.data(), head.size(), MSG_NOSIGNAL);
            off_t offset = 0;
            // sendfile may send less than asked and moves `offset` on by what it sent, so the loop
            // resumes from there; a result of zero or less gives up on this client.
            while (offset < info.st_size)
                if (sendfile(client, file, &offset, std::size_t(info.st_size - offset)) <= 0) break;
            close(file);
            shutdown(client, SHUT_WR);
            close(client);
        }
    }
    fs::path file_;
    int fd_ = -1;
    int port_ = 0;
    // Atomic because the destructor sets it on one thread while Serve reads it on another.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// libcurl takes a return value other than the byte count for a write error, so the full count is
// reported though nothing is kept.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// fwrite returns items, hence the multiplication back to bytes. A short write gives a smaller
// number, on which libcurl aborts the transfer and FloorSeconds returns -1.
std::size_t ToFile(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

// The floor: one plain libcurl transfer, the body thrown away, or written to a fresh file
// (the floor of a download that is kept).
double FloorSeconds(const std::string& url, const fs::path& bodyFile = {}) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    std::FILE* file = nullptr;
    if (!bodyFile.empty()) {
        // The old file is removed before the clock starts, so the time covers creating and writing
        // the new one but not deleting the last.
        std::error_code ec;
        fs::remove(bodyFile, ec);
    }
    const auto start = Clock::now();
    if (!bodyFile.empty()) {
        file = std::fopen(bodyFile.c_str(), "wb");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ToFile);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
    } else {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    }
    const CURLcode result = curl_easy_perform(easy);
    // Closing inside the timed span counts the flush of stdio's buffer as part of the download.
    if (file) std::fclose(file);
    const std::chrono::duration<double> took = Clock::now() - start;
    curl_easy_cleanup(easy);
    return result == CURLE_OK ? took.count() : -1;
}

// The game's way: a request observed from a polling "frame" loop, the body into a file.
double GameSeconds(const std::string& url, const fs::path& bodyFile) {
    qm::WebRequestOptions options;
    options.url = url;
    std::error_code ec;
    fs::remove(bodyFile, ec);  // a download starts a fresh partial file
    if (!bodyFile.empty()) options.bodyFile = bodyFile;
    // 2^31 bytes, or 2 GiB, far above the 18 MB of the generated file.
    options.maxBodyBytes = std::uint64_t(1) << 31;
    const auto start = Clock::now();
    auto request = qm::Web::Send(options);
    while (!request->isDone()) {
        // A transfer that ends during this sleep is noticed only after it, so the measured time
        // can include roughly one such pause.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        qm::Web::Update();
    }
    const std::chrono::duration<double> took = Clock::now() - start;
    return request->Failed() ? -1 : took.count();
}

// Takes a copy, so sorting leaves the caller's order alone. With an even count it picks the upper
// of the two middle values: for 20 samples, index 10, the eleventh smallest. An empty list gives
// 0, which the ratios in Compare test for before dividing.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs every kind of transfer once per iteration instead of in separate batches, so a change in
// the machine's load during the run touches all the medians alike. `toFile` decides where the
// game's client puts the body and adds a floor that writes a file too.
void Compare(benchmark::State& state, bool toFile) {
    const Content& content = TheContent();
    SendfileServer floorServer(content.file);
    qm::testing::ServerProcess server(content.root,
                                      fs::temp_directory_path() / "qm-bench-server.log");
    if (server.Port() == 0) {
        state.SkipWithError("quillmoss-server did not start");
        return;
    }
    // An empty path stands for "no file" in GameSeconds and in the cleanup below; the process id
    // keeps concurrent runs off each other's file.
    const fs::path bodyFile =
        toFile ? fs::temp_directory_path() / ("qm-bench-body-" + std::to_string(getpid()))
               : fs::path();
    std::vector<double> floors, floorFiles, games, clients, servers;
    for (auto _ : state) {
        const double f = FloorSeconds(floorServer.Url());
        if (toFile) floorFiles.push_back(FloorSeconds(floorServer.Url(), bodyFile) * 1000);
        const double g = GameSeconds(server.BaseUrl() + "levels", bodyFile);
        // The two halves apart: the game's client from the floor's server, and the floor's
        // client from quillmoss-server.
        const double c = GameSeconds(floorServer.Url(), bodyFile);
        // The body is discarded here even when `toFile` is set, so this figure compares with
        // floor_ms and not with floor_file_ms.
        const double s = FloorSeconds(server.BaseUrl() + "levels");
        clients.push_back(c * 1000);
        servers.push_back(s * 1000);
        if (f < 0 || g < 0 || c < 0 || s < 0) {
            state.SkipWithError("a download failed");
            break;
        }
        floors.push_back(f * 1000);
        games.push_back(g * 1000);
        // Only the game's transfer from quillmoss-server counts as the iteration's time; the other
        // downloads of the round show up in the counters alone.
        state.SetIterationTime(g);
    }
    if (!bodyFile.empty()) fs::remove(bodyFile);
    state.counters["floor_ms"] = Median(floors);
    state.counters["game_ms"] = Median(games);
    state.counters["ratio"] = Median(floors) > 0 ? Median(games) / Median(floors) : 0;
    if (toFile) {
        state.counters["floor_file_ms"] = Median(floorFiles);
        state.counters["ratio_file"] =
            Median(floorFiles) > 0 ? Median(games) / Median(floorFiles) : 0;
    }
    state.counters["client_only_ms"] = Median(clients);
    state.counters["server_only_ms"] = Median(servers);
    // One file per iteration, matching the one transfer in the manual time, so the reported
    // throughput is that of the game's download.
    state.SetBytesProcessed(std::int64_t(fs::file_size(content.file)) * state.iterations());
}

void BM_BundleDownloadToFileOverFloor(benchmark::State& state) { Compare(state, true); }
void BM_BundleDownloadToMemoryOverFloor(benchmark::State& state) { Compare(state, false); }

}  // namespace

// UseManualTime makes the benchmark report what SetIterationTime was given; otherwise the time
// would span all the transfers of a round. The fixed 20 iterations give each median 20 samples.
BENCHMARK(BM_BundleDownloadToFileOverFloor)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseManualTime();
BENCHMARK(BM_BundleDownloadToMemoryOverFloor)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseManualTime();
