// Download throughput of the content routes over loopback, against a plain copy of the same
// file on disk. Uses the built bundle (content/serve/levels) when there is one, otherwise a
// 25 MB file of random bytes.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "server/content_routes.h"

namespace {

namespace fs = std::filesystem;

// Times two ways of moving one file, an HTTP download from a server in the same process and a
// filesystem copy. Both benchmarks take the file from one lazily built static, so whichever runs
// first pays for choosing or writing it, before its timed loop begins. Each adds up the bytes
// moved per iteration and reports the sum once after the loop, measured in wall-clock time.
struct Content {
    fs::path root;
    fs::path file;
    std::string name;
};

const Content& TheContent() {
    static const Content content = [] {
        Content c;
        const fs::path built = fs::path(QM_BINARY_DIR) / "content" / "serve";
        if (fs::exists(built / "levels")) {
            c.root = built;
            c.name = "levels";
        } else {
            c.root = fs::temp_directory_path() / ("qm-server-bench-" + std::to_string(getpid()));
            fs::create_directories(c.root);
            c.name = "levels";
            // The fixed seed gives the same bytes on every run, so runs without a built bundle
            // stay comparable.
            std::mt19937 random(7);
            // 25 << 18 is 6,553,600 words of four bytes, which makes 26,214,400 bytes.
            std::vector<std::uint32_t> words(25u << 18);  // 25 MB
            for (auto& w : words)
                w = random();
            // The stream is a temporary: it is flushed and closed at the end of this statement,
            // before file_size reads the file below.
            std::ofstream(c.root / c.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(words.data()),
                       std::streamsize(words.size() * 4));
        }
        c.file = c.root / c.name;
        std::fprintf(stderr, "file: %s (%ju bytes)\n", c.file.c_str(),
                     static_cast<std::uintmax_t>(fs::file_size(c.file)));
        return c;
    }();
    return content;
}

void BM_DownloadOverLoopback(benchmark::State& state) {
    const Content& content = TheContent();
    qm::server::Router router;
    qm::server::AddContentRoutes(router, content.root);
    qm::server::HttpServer server(router, {});
    // Port 0 leaves the choice of a free port to the system, so the client must use the number
    // returned here.
    const int port = server.Start("127.0.0.1", 0);
    httplib::Client client("127.0.0.1", port);
    std::uint64_t total = 0;
    for (auto _ : state) {
        std::uint64_t received = 0;
        auto res = client.Get(("/" + content.name).c_str(), [&](const char*, std::size_t n) {
            received += n;
            return true;
        });
        if (!res || res->status != 200) state.SkipWithError("download failed");
        total += received;
    }
    state.SetBytesProcessed(std::int64_t(total));
    server.Stop();
}
BENCHMARK(BM_DownloadOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFileCopy(benchmark::State& state) {
    const Content& content = TheContent();
    const fs::path copy = fs::temp_directory_path() / ("qm-copy-" + std::to_string(getpid()));
    std::uint64_t total = 0;
    for (auto _ : state) {
        fs::copy_file(content.file, copy, fs::copy_options::overwrite_existing);
        total += fs::file_size(copy);
    }
    fs::remove(copy);
    state.SetBytesProcessed(std::int64_t(total));
}
BENCHMARK(BM_PlainFileCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
