#include "photolevels/file_chooser.h"

#ifdef __EMSCRIPTEN__
namespace qm {
FileChooser::~FileChooser() = default;
bool FileChooser::Available() { return false; }
bool FileChooser::Open() { return false; }
std::optional<std::string> FileChooser::Poll() { return std::nullopt; }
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
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/base/log.h"

extern char** environ;

namespace qm {

namespace {

constexpr const char* kProgram = "zenity";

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
        if (end == std::string_view::npos) break;
        dirs.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

FileChooser::~FileChooser() { Close(); }

bool FileChooser::Available() { return OnPath(kProgram); }

bool FileChooser::Open() {
    if (IsOpen()) return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // No shell: each argument goes to zenity as it is.
    std::string program = kProgram, mode = "--file-selection",
                title = "--title=Choose a photograph for a level",
                filter =
                    "--file-filter=Pictures (JPEG, PNG) | *.jpg *.jpeg *.JPG *.JPEG *.png *.PNG",
                all = "--file-filter=All files | *";
    char* argv[] = {program.data(), mode.data(), title.data(), filter.data(), all.data(), nullptr};
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, kProgram, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        Log::Warning("Cannot show the file dialog: zenity does not start");
        return false;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    pipe_ = fds[0];
    answer_.clear();
    return true;
}

std::optional<std::string> FileChooser::Poll() {
    if (!IsOpen()) return std::nullopt;
    char buffer[4096];
    for (;;) {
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
    const bool chosen = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::string path = chosen ? answer_ : "";
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    return path;
}

void FileChooser::Close() {
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
}

}  // namespace qm
#endif
