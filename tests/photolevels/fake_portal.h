#pragma once
// A session bus of the test's own, and a stand-in for the desktop portal's file chooser on it.
// The bus is a dbus-daemon started for the test with a configuration that starts no services,
// so a desktop's real portal never answers; the process's DBUS_SESSION_BUS_ADDRESS points at
// it while it runs. The stand-in answers each OpenFile with the response it was given.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm::photo_test {

class PrivateBus {
public:
    explicit PrivateBus(const std::filesystem::path& dir);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    // Why the bus could not be started (no dbus-daemon here), or empty.
    const std::string& Problem() const { return problem_; }

private:
    std::string problem_;
    int pid_ = -1;
    std::string savedAddress_;
    bool hadAddress_ = false;
};

class FakePortal {
public:
    // Each OpenFile is answered with `response` (0 chosen, 1 cancelled, 2 other) and `uris`.
    // Without `chooser`, the portal runs without a file chooser (as with no desktop backend):
    // OpenFile is an unknown method.
    FakePortal(uint32_t response, std::vector<std::string> uris, bool chooser = true);
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;
    const std::string& Problem() const { return problem_; }

    struct Call {
        std::string title;
        std::string token;
        std::vector<std::string> patterns;  // the filters', in order
    };
    std::vector<Call> Calls();

    struct Bus;

private:
    void Serve();
    uint32_t response_;
    std::vector<std::string> uris_;
    std::string problem_;
    std::mutex mutex_;
    std::vector<Call> calls_;
    Bus* bus_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    friend struct Bus;
};

// A directory holding a stand-in for zenity that prints `answer` and exits with `status`; the
// PATH is that directory alone while the object lives.
class FakeZenityPath {
public:
    FakeZenityPath(const std::filesystem::path& dir, bool present, const std::string& answer,
                   int status = 0);
    ~FakeZenityPath();

private:
    std::string savedPath_;
};

}  // namespace qm::photo_test
