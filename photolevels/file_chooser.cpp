/*
 * Gets a picture's path from a desktop dialog without blocking while the player chooses. Which()
 * picks the dialog and caches it; Open() then sends OpenFile over the session bus, or spawns
 * zenity with its output on a pipe. Poll() has to be called repeatedly: it runs the bus callbacks
 * or reads the pipe, and hands out the result once. When the portal fails, in Open() or later in
 * Poll(), the cached choice moves on to zenity or to none. Under Emscripten, stubs replace all of
 * this except PathOfFileUri().
 */
#include "photolevels/file_chooser.h"

namespace qm {

std::string FileChooser::PathOfFileUri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size()) return "";
    for (size_t i = 0; i < kScheme.size(); ++i) {
        const char c = uri[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != kScheme[i]) return "";
    }
    uri.remove_prefix(kScheme.size());
    // The host: none, or this machine by name.
    const size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return "";
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return "";
    // The slash itself stays, so the path is absolute.
    uri.remove_prefix(slash);
    // A bare ? or # starts a query or a fragment, which a file does not have. The test runs before
    // decoding, so a file name holding %3F or %23 still passes.
    if (uri.find_first_of("?#") != std::string_view::npos) return "";
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string path;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path += uri[i];
            continue;
        }
        // Both digits must exist: in a text ending in "%4", i + 2 equals the size and the URI is
        // refused.
        if (i + 2 >= uri.size()) return "";
        const int high = hex(uri[i + 1]), low = hex(uri[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return "";  // no NUL in a path
        path += char(high * 16 + low);
        // Skips the two digits; the loop's own step skips the percent sign.
        i += 2;
    }
    return path;
}

}  // namespace qm

#ifdef __EMSCRIPTEN__
namespace qm {
// The type is empty but must be complete here, because destroying the unique_ptr in the chooser
// needs its definition.
struct FileChooser::Portal {};
FileChooser::FileChooser() = default;
FileChooser::~FileChooser() = default;
// With None, Available() is false and callers can tell that there is no dialog to offer.
FileChooser::Dialog FileChooser::Which() { return Dialog::None; }
bool FileChooser::Open() { return false; }
bool FileChooser::IsOpen() const { return pid_ > 0; }
std::optional<std::string> FileChooser::Poll() { return std::nullopt; }
bool FileChooser::OpenZenity() { return false; }
void FileChooser::Close() {
    pid_ = -1;
    pipe_ = -1;
    answer_.clear();
}
}  // namespace qm
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "platform/base/log.h"

// Handed to posix_spawnp, so that zenity inherits the game's environment, such as its display
// settings.
extern char** environ;

namespace qm {

namespace {

constexpr const char* kProgram = "zenity";
constexpr const char* kTitle = "Choose a photograph for a level";
constexpr const char* kFilterName = "Pictures (JPEG, PNG)";

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kRequestPrefix = "/org/freedesktop/portal/desktop/request/";
// Asking the bus whether the portal is there: it answers at once, or is not worth waiting for.
constexpr uint64_t kBusQuestionUsec = 300'000;
// The portal's answer to OpenFile (the request, not the choice): it may first be started.
constexpr uint64_t kPortalStartUsec = 25'000'000;

// The filter's patterns: (0, glob) or (1, MIME type).
constexpr std::pair<uint32_t, const char*> kPatterns[] = {
    {0, "*.jpg"},  {0, "*.jpeg"}, {0, "*.png"},      {0, "*.JPG"},
    {0, "*.JPEG"}, {0, "*.PNG"},  {1, "image/jpeg"}, {1, "image/png"}};

// Looks through PATH from left to right for a file that may be executed. Empty entries, which a
// shell reads as the current directory, are skipped.
bool OnPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view dirs = path;
    while (!dirs.empty()) {
        const size_t end = dirs.find(':');
        const std::string_view dir = dirs.substr(0, end);
        if (!dir.empty()) {
            const std::string file = std::string(dir) + "/" + std::string(program);
            if (access(file.c_str(), X_OK) == 0) return true;
        }
        // The last entry has no colon after it. Without this break, npos + 1 would wrap to 0,
        // nothing would be removed, and the loop would never end.
        if (end == std::string_view::npos) break;
        dirs.remove_prefix(end + 1);
    }
    return false;
}

struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// The filter, as the signature (sa(us)).
int AppendFilter(sd_bus_message* m) {
    // Here and in AppendOptions(), r keeps the first error and turns the remaining steps into
    // no-ops. Containers close in the reverse order of opening.
    int r = sd_bus_message_open_container(m, 'r', "sa(us)");
    if (r >= 0) r = sd_bus_message_append(m, "s", kFilterName);
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(us)");
    for (const auto& [kind, pattern] : kPatterns)
        if (r >= 0) r = sd_bus_message_append(m, "(us)", kind, pattern);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// OpenFile's options: its token (so the request's path is known before the call), a modal
// dialog of one file, pictures only.
int AppendOptions(sd_bus_message* m, const std::string& token) {
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "handle_token", "s", token.c_str());
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "modal", "b", 1);
    if (r >= 0) r = sd_bus_message_append(m, "{sv}", "multiple", "b", 0);
    // This entry is opened by hand because its value is a nested structure: entry, variant, then
    // the array of filters. The three closes below undo just these.
    if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", "filters");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "a(sa(us))");
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(sa(us))");
    if (r >= 0) r = AppendFilter(m);
    for (int i = 0; i < 3 && r >= 0; ++i)
        r = sd_bus_message_close_container(m);
    // The preselected filter is built by the same function, so it matches the one in the list
    // exactly, as the portal requires.
    if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", "current_filter");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "(sa(us))");
    if (r >= 0) r = AppendFilter(m);
    for (int i = 0; i < 2 && r >= 0; ++i)
        r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// The first of the "uris" in a Response's results (a{sv}); empty when there is none.
std::string FirstUri(sd_bus_message* m) {
    // Walks the dictionary entry by entry, skipping the values of other keys. An error in the
    // middle ends the walk with whatever was found so far.
    std::string uri;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return uri;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0) break;
        if (std::string_view(key) == "uris" && sd_bus_message_enter_container(m, 'v', "as") > 0) {
            char** uris = nullptr;
            if (sd_bus_message_read_strv(m, &uris) >= 0 && uris && uris[0]) uri = uris[0];
            // sd_bus_message_read_strv gives the caller both the strings and their array, so both
            // are freed after the first has been copied.
            for (char** u = uris; u && *u; ++u)
                free(*u);
            free(uris);
            sd_bus_message_exit_container(m);
        } else if (sd_bus_message_skip(m, "v") < 0) {
            break;
        }
        // Each entry has to be left before the next one can be entered.
        if (sd_bus_message_exit_container(m) < 0) break;
    }
    return uri;
}

}  // namespace

// The connection to the session bus and the one request the dialog is. The callbacks only
// note what came; the chooser acts on it in Poll.
struct FileChooser::Portal {
    // Owned, and kept between dialogs: Drop() leaves it open for the next Start().
    sd_bus* bus = nullptr;
    sd_bus_slot* call = nullptr;      // OpenFile, until the portal answers it
    sd_bus_slot* response = nullptr;  // the request's Response signal
    std::string handle;               // the request's object path
    bool open = false;
    bool failed = false;  // the portal turned the dialog down, or the bus broke
    std::optional<std::string> answer;

    ~Portal() {
        // The slots belong to the connection, so they go first.
        Drop();
        if (bus) sd_bus_flush_close_unref(bus);
    }
    // Releasing the slots cancels the pending call and the signal match, so no callback can reach
    // this object for the old request. The answer is left alone, since Poll() takes it after
    // dropping.
    void Drop() {
        call = sd_bus_slot_unref(call);
        response = sd_bus_slot_unref(response);
        open = false;
    }

    bool Connect() {
        if (bus) return true;
        if (sd_bus_open_user(&bus) < 0) {
            bus = nullptr;
            return false;
        }
        // Present() makes its calls synchronously, so this limit bounds how long each may hold up
        // the frame. OpenFile passes its own, longer one.
        sd_bus_set_method_call_timeout(bus, kBusQuestionUsec);
        return true;
    }

    // Whether the portal runs on the bus, or the bus starts it when asked.
    bool Present() {
        if (!Connect()) return false;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        int owned = 0;
        int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                                   kPortalName);
        if (r >= 0) r = sd_bus_message_read(reply, "b", &owned);
        // The reply and the error are both emptied here because the second question reuses them.
        reply = sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (r >= 0 && owned) return true;
        bool startable = false;
        r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ListActivatableNames", &error, &reply, "");
        char** names = nullptr;
        if (r >= 0 && sd_bus_message_read_strv(reply, &names) >= 0) {
            for (char** n = names; n && *n; ++n) {
                // The loop runs on after a match, since the remaining names must still be freed.
                startable = startable || std::string_view(*n) == kPortalName;
                free(*n);
            }
            free(names);
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return startable;
    }

    // The reply to OpenFile only says whether the request was accepted and on which path; the
    // player's choice comes later, through OnResponse().
    static int OnReply(sd_bus_message* reply, void* data, sd_bus_error*) {
        Portal& p = *static_cast<Portal*>(data);
        if (const sd_bus_error* e = sd_bus_message_get_error(reply)) {
            Log::Warning(std::string("The desktop portal shows no file dialog: ") +
                         (e->message ? e->message
                          : e->name  ? e->name
                                     : "refused"));
            p.failed = true;
            return 0;
        }
        const char* handle = nullptr;
        if (sd_bus_message_read(reply, "o", &handle) >= 0 && handle && p.handle != handle) {
            // A portal older than request tokens: its answer comes on the path it gave.
            p.response = sd_bus_slot_unref(p.response);
            // Cancel() sends Close to this path, so it has to follow the one the portal gave.
            p.handle = handle;
            if (sd_bus_match_signal_async(p.bus, &p.response, kPortalName, p.handle.c_str(),
                                          kRequestInterface, "Response", &Portal::OnResponse,
                                          nullptr, &p) < 0) {
                p.failed = true;
            }
        }
        return 0;
    }

    static int OnResponse(sd_bus_message* m, void* data, sd_bus_error*) {
        Portal& p = *static_cast<Portal*>(data);
        // Starting from 2 makes an unreadable message count as a dialog that ended without a
        // choice.
        uint32_t code = 2;
        if (sd_bus_message_read(m, "u", &code) < 0) code = 2;
        // 0: chosen; 1: the player cancelled; 2: the dialog ended otherwise.
        std::string path;
        if (code == 0) {
            const std::string uri = FirstUri(m);
            path = PathOfFileUri(uri);
            if (path.empty()) Log::Warning("The file dialog gave no local file: " + uri);
        }
        // An empty path is still an answer: it tells Poll() that the dialog is over, whereas an
        // unset optional means it is still open.
        p.answer = std::move(path);
        return 0;
    }

    // Sends the request and returns without waiting for the reply. This object is the callbacks'
    // data, so it must stay at one address until Drop(); the chooser keeps it on the heap.
    bool Start() {
        if (!Connect()) return false;
        const char* unique = nullptr;
        if (sd_bus_get_unique_name(bus, &unique) < 0 || !unique || unique[0] != ':') return false;
        // Counts across the whole process, so each request gets a path of its own and a late
        // Response to an earlier dialog does not match a new one.
        static int serial = 0;
        const std::string token =
            "quillmoss" + std::to_string(getpid()) + "_" + std::to_string(++serial);
        // The portal derives the request's path from the caller's bus name: ":1.42" loses its
        // colon and becomes "1_42", giving ".../request/1_42/" followed by the token.
        std::string sender = unique + 1;
        for (char& c : sender)
            if (c == '.') c = '_';
        handle = kRequestPrefix + sender + "/" + token;
        // Results of an earlier dialog are cleared, or Poll() would report them for this one.
        failed = false;
        answer.reset();
        // Listening first: the answer may come as soon as the call is made.
        if (sd_bus_match_signal_async(bus, &response, kPortalName, handle.c_str(),
                                      kRequestInterface, "Response", &Portal::OnResponse, nullptr,
                                      this) < 0) {
            return false;
        }
        sd_bus_message* raw = nullptr;
        int r = sd_bus_message_new_method_call(bus, &raw, kPortalName, kPortalPath,
                                               kChooserInterface, "OpenFile");
        Message m(raw);
        if (r >= 0) r = sd_bus_message_append(m.get(), "ss", "", kTitle);
        if (r >= 0) r = AppendOptions(m.get(), token);
        if (r >= 0)
            r = sd_bus_call_async(bus, &call, m.get(), &Portal::OnReply, this, kPortalStartUsec);
        if (r < 0) {
            // Also removes the signal match made above, which would otherwise wait for a dialog
            // that never opens.
            Drop();
            return false;
        }
        // Set before the portal has replied, because it is Poll() that processes the bus and so
        // lets the reply in.
        open = true;
        return true;
    }

    // Closes the dialog on the desktop; nothing waits for the portal to do it.
    void Cancel() {
        if (open && bus) {
            sd_bus_call_method_async(bus, nullptr, kPortalName, handle.c_str(), kRequestInterface,
                                     "Close", nullptr, nullptr, "");
            // Pushed out now, since Poll() stops processing the bus once Drop() has cleared open.
            sd_bus_flush(bus);
        }
        Drop();
    }
};

// Defined here and not in the header, because portal_ needs the complete Portal.
FileChooser::FileChooser() = default;
FileChooser::~FileChooser() { Close(); }

FileChooser::Dialog FileChooser::Which() {
    if (!which_) {
        // The Portal is created before the choice is made, so wherever which_ is Dialog::Portal,
        // portal_ is not null.
        if (!portal_) portal_ = std::make_unique<Portal>();
        which_ = portal_->Present() ? Dialog::Portal
                 : OnPath(kProgram) ? Dialog::Zenity
                                    : Dialog::None;
    }
    return *which_;
}

bool FileChooser::IsOpen() const { return pid_ > 0 || (portal_ && portal_->open); }

bool FileChooser::Open() {
    // A second call while a dialog is showing starts no other one and counts as success.
    if (IsOpen()) return true;
    if (Which() == Dialog::Portal) {
        if (portal_->Start()) return true;
        Log::Warning("Cannot show the desktop portal's file dialog");
        // Overwrites the cached choice, so later calls go straight to zenity and do not try the
        // portal again.
        which_ = OnPath(kProgram) ? Dialog::Zenity : Dialog::None;
    }
    return Which() == Dialog::Zenity && OpenZenity();
}

bool FileChooser::OpenZenity() {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the new program; the copy that adddup2 makes as
    // its standard output does not inherit the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // No shell: each argument goes to zenity as it is.
    std::string program = kProgram, mode = "--file-selection",
                title = std::string("--title=") + kTitle,
                filter =
                    "--file-filter=Pictures (JPEG, PNG) | *.jpg *.jpeg *.JPG *.JPEG *.png *.PNG",
                all = "--file-filter=All files | *";
    // The spawn call wants writable char pointers, so the arguments live in local strings that
    // last until it returns.
    char* argv[] = {program.data(), mode.data(), title.data(), filter.data(), all.data(), nullptr};
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, kProgram, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The game's copy of the write end has to go, or reading could never see the end of the pipe.
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        Log::Warning("Cannot show the file dialog: zenity does not start");
        return false;
    }
    // Poll() reads on the caller's frame, so an empty pipe must return at once.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    pipe_ = fds[0];
    answer_.clear();
    return true;
}

std::optional<std::string> FileChooser::Poll() {
    if (portal_ && portal_->open) {
        Portal& p = *portal_;
        // Each call handles at most one step and returns 0 when nothing is left. OnReply() and
        // OnResponse() run inside it.
        for (int r; (r = sd_bus_process(p.bus, nullptr)) != 0;) {
            if (r < 0) {
                p.failed = true;
                break;
            }
        }
        if (p.failed) {
            p.Drop();
            which_ = OnPath(kProgram) ? Dialog::Zenity : Dialog::None;
            // With zenity started, the caller just keeps polling: open is now false, so the next
            // call takes the pipe branch. Otherwise the empty text ends the wait.
            if (*which_ == Dialog::Zenity && OpenZenity()) return std::nullopt;
            return std::string();
        }
        if (!p.answer) return std::nullopt;  // still choosing
        p.Drop();
        // Moves the answer out and clears it, so it is delivered once.
        return std::exchange(p.answer, std::nullopt);
    }
    if (pid_ <= 0) return std::nullopt;
    char buffer[4096];
    for (;;) {
        // The pipe is emptied before asking about the exit, so zenity cannot get stuck on a full
        // one.
        const ssize_t n = read(pipe_, buffer, sizeof buffer);
        if (n > 0) {
            answer_.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // nothing more for now, or the end of the answer
    }
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == 0) return std::nullopt;  // still choosing
    // Whatever was written before the exit is in the pipe still.
    for (ssize_t n; (n = read(pipe_, buffer, sizeof buffer)) > 0;)
        answer_.append(buffer, size_t(n));
    close(pipe_);
    pipe_ = -1;
    pid_ = -1;
    // Zenity exits with 0 when a file was chosen and with another code on cancel. A failed waitpid
    // or a death by signal counts as no choice, whatever was printed.
    const bool chosen = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::string path = chosen ? answer_ : "";
    // Zenity ends its output with a newline that is not part of the name: "/tmp/a.jpg\n" becomes
    // "/tmp/a.jpg".
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    return path;
}

void FileChooser::Close() {
    if (portal_) portal_->Cancel();
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
    if (pid_ > 0) {
        // The process is asked to end and then waited for, so it does not remain as a zombie. The
        // wait blocks until it has gone and resumes after an interrupting signal.
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
}

}  // namespace qm
#endif
