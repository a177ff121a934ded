/*
 * Stands in for the desktop's file chooser so that tests can run without a real one. PrivateBus
 * starts a dbus-daemon and points the session address at it; FakePortal then connects to that
 * address, so the bus must be made first. The portal answers from its own thread, records each
 * call under a mutex and replies with the response and URIs fixed at construction. FakeZenityPath
 * covers the other route by replacing PATH. The bus and the portal report a failed start in
 * problem_ instead of throwing, and the destructors undo the changes to the environment.
 */
#include "tests/photolevels/fake_portal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace qm::photo_test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";

// A session bus that anyone on it may use, listening on a socket in the test's folder and
// starting no services of its own.
std::string Config(const fs::path& socket) {
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" +
           socket.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

}  // namespace

// Starts the daemon, waits for it to print its address and only then changes the environment. Each
// failure sets problem_ and returns early. The folder's name holds the process id, so two test
// processes do not collide, but one process can have only one such bus at a time.
PrivateBus::PrivateBus(const fs::path& dir) {
    // A socket's path is short: the bus lives in a folder of its own under /tmp.
    const fs::path home = fs::temp_directory_path() / ("qm-bus-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::create_directories(home, ec);
    const fs::path config = dir / "bus.conf";
    std::ofstream(config) << Config(home / "socket");
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the daemon; the copy that dup2 makes as its
    // standard output does not carry the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        problem_ = "no pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "dbus-daemon", file = "--config-file=" + config.string(),
                foreground = "--nofork", print = "--print-address=1";
    char* argv[] = {program.data(), file.data(), foreground.data(), print.data(), nullptr};
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read below would never see the end of the pipe if
    // the daemon died.
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        problem_ = "dbus-daemon is not installed";
        return;
    }
    pid_ = pid;
    std::string address;
    // The daemon gets 10 s in all. Each poll waits at most 100 ms, so the deadline is checked
    // regularly even when nothing arrives.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The address may come in pieces, so reading goes on until the newline that ends it.
    while (address.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        address.append(buffer, size_t(n));
    }
    close(fds[0]);
    // pid_ is already set at this point, so the destructor still stops a daemon that gave no
    // address.
    if (address.find('\n') == std::string::npos) {
        problem_ = "dbus-daemon gave no address";
        return;
    }
    address.resize(address.find('\n'));
    // getenv's pointer may become invalid once setenv runs, so the old value is copied first.
    if (const char* old = std::getenv(kAddressVariable)) {
        hadAddress_ = true;
        savedAddress_ = old;
    }
    setenv(kAddressVariable, address.c_str(), 1);
}

PrivateBus::~PrivateBus() {
    if (hadAddress_)
        setenv(kAddressVariable, savedAddress_.c_str(), 1);
    else
        unsetenv(kAddressVariable);
    // Waits for the daemon to end, trying again when a signal interrupts the wait. This leaves no
    // zombie, and the socket's folder is removed only after its user has gone.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    std::error_code ec;
    fs::remove_all(fs::temp_directory_path() / ("qm-bus-" + std::to_string(getpid())), ec);
}

struct FakePortal::Bus {
    sd_bus* bus = nullptr;
    sd_bus_slot* object = nullptr;

    // The slot is released before the connection it belongs to. Closing with a flush sends out
    // messages still in the queue.
    ~Bus() {
        sd_bus_slot_unref(object);
        if (bus) sd_bus_flush_close_unref(bus);
    }

    // The options' token and filters.
    static void ReadOptions(sd_bus_message* m, Call& call) {
        // Walks a dictionary of string keys and variant values. Each container entered must be
        // left again in reverse order, or the following reads start at the wrong place.
        if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return;
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(m, "s", &key);
            const std::string_view name = key ? key : "";
            if (name == "handle_token" && sd_bus_message_enter_container(m, 'v', "s") > 0) {
                const char* token = nullptr;
                sd_bus_message_read(m, "s", &token);
                call.token = token ? token : "";
                sd_bus_message_exit_container(m);
            } else if (name == "filters" &&
                       sd_bus_message_enter_container(m, 'v', "a(sa(us))") > 0) {
                sd_bus_message_enter_container(m, 'a', "(sa(us))");
                while (sd_bus_message_enter_container(m, 'r', "sa(us)") > 0) {
                    const char* filterName = nullptr;
                    sd_bus_message_read(m, "s", &filterName);
                    sd_bus_message_enter_container(m, 'a', "(us)");
                    uint32_t kind = 0;
                    const char* pattern = nullptr;
                    // The read returns 0 at the end of the array, which ends the loop. The
                    // patterns of all filters land in one flat list, without their kind or the
                    // filter's name.
                    while (sd_bus_message_read(m, "(us)", &kind, &pattern) > 0)
                        call.patterns.push_back(pattern);
                    // Leaves the array of patterns, then the filter's struct; the pair after the
                    // loop leaves the array of filters and the variant.
                    sd_bus_message_exit_container(m);
                    sd_bus_message_exit_container(m);
                }
                sd_bus_message_exit_container(m);
                sd_bus_message_exit_container(m);
            } else {
                // An unread value has to be skipped whole, or the entry could not be left and the
                // loop would stop there.
                sd_bus_message_skip(m, "v");
            }
            sd_bus_message_exit_container(m);
        }
        sd_bus_message_exit_container(m);
    }

    // Runs on the portal's thread. It records the call, replies with the request's path and at
    // once sends the Response signal on that path, as if the user had already chosen. A negative
    // result tells sd-bus that the call failed; 1 says it was handled.
    static int OpenFile(sd_bus_message* m, void* data, sd_bus_error*) {
        FakePortal& portal = *static_cast<FakePortal*>(data);
        const char *parent = nullptr, *title = nullptr;
        sd_bus_message_read(m, "ss", &parent, &title);
        Call call;
        call.title = title ? title : "";
        ReadOptions(m, call);
        // The caller's unique name becomes part of an object path: ":1.42" loses its colon and
        // turns into "1_42". With the token "abc" the path ends in "/1_42/abc". The caller can
        // work out the same path beforehand and listen for the signal in time.
        std::string sender = sd_bus_message_get_sender(m) + 1;
        for (char& c : sender)
            if (c == '.') c = '_';
        const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" +
                                   (call.token.empty() ? "t" : call.token);
        {
            // Recorded before the reply is sent, so a test that has its answer also finds the call
            // in Calls(). The lock ends with this block and is not held while sending.
            std::lock_guard lock(portal.mutex_);
            portal.calls_.push_back(call);
        }
        sd_bus* bus = sd_bus_message_get_bus(m);
        // The reply goes out before the signal, and the bus keeps the order of messages from one
        // sender.
        int r = sd_bus_reply_method_return(m, "o", handle.c_str());
        if (r < 0) return r;
        sd_bus_message* signal = nullptr;
        r = sd_bus_message_new_signal(bus, &signal, handle.c_str(),
                                      "org.freedesktop.portal.Request", "Response");
        if (r >= 0) r = sd_bus_message_append(signal, "u", portal.response_);
        if (r >= 0) r = sd_bus_message_open_container(signal, 'a', "{sv}");
        // Without URIs the results stay an empty dictionary, as when the user cancels. From here
        // on each step runs only if the ones before it succeeded, so r keeps the first error.
        if (r >= 0 && !portal.uris_.empty()) {
            std::vector<char*> uris;
            for (std::string& u : portal.uris_)
                uris.push_back(u.data());
            // The strv call needs a null pointer at the end. The other pointers lead into the
            // portal's own strings, which stay in place during the call.
            uris.push_back(nullptr);
            r = sd_bus_message_open_container(signal, 'e', "sv");
            if (r >= 0) r = sd_bus_message_append(signal, "s", "uris");
            if (r >= 0) r = sd_bus_message_open_container(signal, 'v', "as");
            if (r >= 0) r = sd_bus_message_append_strv(signal, uris.data());
            if (r >= 0) r = sd_bus_message_close_container(signal);
            if (r >= 0) r = sd_bus_message_close_container(signal);
        }
        if (r >= 0) r = sd_bus_message_close_container(signal);
        if (r >= 0) r = sd_bus_send(bus, signal, nullptr);
        // Reached after an error too, so a half-built signal is released as well.
        sd_bus_message_unref(signal);
        return r < 0 ? r : 1;
    }
};

namespace {
// OpenFile takes two strings and the options and returns an object path. sd-bus keeps using this
// table while the object is registered, so it has static storage.
const sd_bus_vtable kChooser[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", &FakePortal::Bus::OpenFile,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};
}  // namespace

// With chooser false the name is taken but no object is served, so the portal seems present while
// OpenFile fails.
FakePortal::FakePortal(uint32_t response, std::vector<std::string> uris, bool chooser)
    : response_(response), uris_(std::move(uris)) {
    auto bus = std::make_unique<Bus>();
    if (sd_bus_open_user(&bus->bus) < 0) {
        bus->bus = nullptr;
        problem_ = "cannot connect to the test's bus";
        return;
    }
    // The object is added before the name is requested, so whoever sees the name on the bus can
    // already call it.
    if ((chooser &&
         sd_bus_add_object_vtable(bus->bus, &bus->object, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.FileChooser", kChooser, this) < 0) ||
        sd_bus_request_name(bus->bus, "org.freedesktop.portal.Desktop", 0) < 0) {
        problem_ = "cannot serve the portal";
        return;
    }
    // Until here the unique_ptr frees the connection on an early return. Now bus_ owns it, and it
    // is set before the thread that uses it starts.
    bus_ = bus.release();
    thread_ = std::thread([this] { Serve(); });
}

FakePortal::~FakePortal() {
    // The thread must have ended before the connection is deleted, since Serve uses it without a
    // lock.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    delete bus_;
}

void FakePortal::Serve() {
    while (!stop_) {
        const int r = sd_bus_process(bus_->bus, nullptr);
        if (r < 0) break;
        // Sleeps only when nothing was left to process, and for at most 20,000 microseconds, so
        // the destructor waits about 20 ms for the loop to notice stop_.
        if (r == 0) sd_bus_wait(bus_->bus, 20'000);
    }
}

std::vector<FakePortal::Call> FakePortal::Calls() {
    // Returns a copy made under the lock, so the test can read it while the thread adds more
    // calls.
    std::lock_guard lock(mutex_);
    return calls_;
}

// PATH is replaced, not extended, so with present false no installed zenity can be found either.
// The script prints the answer on a line and exits with the status. The answer stands between
// single quotes in the script, so it must not contain one.
FakeZenityPath::FakeZenityPath(const fs::path& dir, bool present, const std::string& answer,
                               int status) {
    const fs::path bin = dir / "bin";
    std::error_code ec;
    fs::create_directories(bin, ec);
    if (present) {
        const fs::path program = bin / "zenity";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' '" << answer << "'\nexit " << status
                               << "\n";
        chmod(program.c_str(), 0755);
    }
    if (const char* old = std::getenv("PATH")) savedPath_ = old;
    setenv("PATH", bin.c_str(), 1);
}

FakeZenityPath::~FakeZenityPath() { setenv("PATH", savedPath_.c_str(), 1); }

}  // namespace qm::photo_test
