/*
 * Gives the game its links to the desktop: opening web addresses, the quit flag, the screen-sleep
 * setting and the data and cache folders. What they share lives in one State of the current
 * engine; the quit flag is atomic, and the rest is used under the mutex. Callbacks are copied
 * under the lock and called after its release, so they can call back into these functions without
 * deadlock.
 */
#include "platform/base/system.h"

#include <pwd.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/engine.h"
#include "platform/base/log.h"
#include "platform/base/uri.h"

extern char** environ;

#ifdef __EMSCRIPTEN__
// The page opens the address in a new tab (there is no page under node, where tests run).
EM_JS(int, OpenInPage, (const char* url), {
    if (typeof window != 'object') return 0;
    window.open(UTF8ToString(url), '_blank', 'noopener');
    return 1;
});
#endif

namespace qm::System {
namespace {
struct State {
    std::atomic<bool> quit{false};
    std::mutex mutex;  // guards what follows
    bool screenSleep = true;
    std::function<void(bool)> screenSleepHook;
    std::function<void(const std::string&)> urlOpener;
    std::filesystem::path dataDir;
};
State& S() { return Engine::Current().Get<State>(); }

// The scheme is lowered before comparing, so HTTPS counts as https; a well-formed address with
// another scheme, such as file, is refused.
bool IsWebAddress(std::string_view url) {
    if (!Uri::IsWellFormedAbsolute(url)) return false;
    const std::string scheme(url.substr(0, url.find(':')));
    std::string lower;
    for (char c : scheme)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "http" || lower == "https";
}

#ifdef __EMSCRIPTEN__
bool SpawnBrowser(const std::string& url) { return OpenInPage(url.c_str()) != 0; }
#else
bool SpawnBrowser(const std::string& url) {
    // No shell: the address is one argument of xdg-open, whatever characters it holds.
    char program[] = "xdg-open";
    // argv needs writable characters, so the address is copied out of the const string.
    std::string arg = url;
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so the message is built from err and not from
    // errno.
    const int err = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (err != 0) {
        Log::Warning(std::string("Could not open the browser: ") + std::strerror(err));
        return false;
    }
    // Reap the child off the frame thread; the frame never waits for the browser.
    std::thread([pid] {
        // A wait interrupted by a signal is repeated; a child never waited for would linger as a
        // zombie.
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
#endif
}  // namespace

// The address check comes before either route, so an installed opener sees only http and https
// addresses. True means the address was handed over, not that a page appeared.
bool OpenUrl(std::string_view url) {
    if (!IsWebAddress(url)) return false;
    std::function<void(const std::string&)> opener;
    {
        std::lock_guard lock(S().mutex);
        opener = S().urlOpener;
    }
    if (opener) {
        opener(std::string(url));
        return true;
    }
    return SpawnBrowser(std::string(url));
}

void SetUrlOpener(std::function<void(const std::string&)> opener) {
    std::lock_guard lock(S().mutex);
    S().urlOpener = std::move(opener);
}

void Quit() { S().quit.store(true); }
bool QuitRequested() { return S().quit.load(); }
void ClearQuit() { S().quit.store(false); }

// The setting is stored even with no hook installed, so a later hook can still learn it.
void SetScreenSleep(bool allowed) {
    std::function<void(bool)> hook;
    {
        std::lock_guard lock(S().mutex);
        S().screenSleep = allowed;
        hook = S().screenSleepHook;
    }
    if (hook) hook(allowed);
}

bool ScreenSleepAllowed() {
    std::lock_guard lock(S().mutex);
    return S().screenSleep;
}

// Calls the new hook at once with the stored setting, so a SetScreenSleep(false) made earlier
// still reaches it.
void SetScreenSleepHook(std::function<void(bool allowed)> hook) {
    bool allowed = true;
    {
        std::lock_guard lock(S().mutex);
        S().screenSleepHook = hook;
        allowed = S().screenSleep;
    }
    if (hook) hook(allowed);
}

namespace {
// An empty HOME counts as unset, and the password database is asked next. The result is empty when
// neither names a folder, which the caller must handle.
std::filesystem::path HomeDir() {
    const char* home = std::getenv("HOME");
    std::string homeDir = home && *home ? home : "";
    if (homeDir.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) homeDir = pw->pw_dir;
    }
    return homeDir;
}
}  // namespace

std::filesystem::path CacheDir() {
    {
        std::lock_guard lock(S().mutex);
        if (!S().dataDir.empty()) return S().dataDir / "cache";
    }
    // Only an absolute path counts; an empty or relative value falls through to the home folder.
    // With /c the result is /c/quillmoss.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "quillmoss";
    const std::filesystem::path home = HomeDir();
    if (home.empty()) return std::filesystem::current_path() / ".quillmoss" / "cache";
    return home / ".cache" / "quillmoss";
}

std::filesystem::path DataDir() {
    {
        std::lock_guard lock(S().mutex);
        if (!S().dataDir.empty()) return S().dataDir;
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "quillmoss";
    const char* home = std::getenv("HOME");
    std::string homeDir = home && *home ? home : "";
    if (homeDir.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) homeDir = pw->pw_dir;
    }
    // With no home folder at all, the data goes under the working directory.
    if (homeDir.empty()) return std::filesystem::current_path() / ".quillmoss";
    return std::filesystem::path(homeDir) / ".local" / "share" / "quillmoss";
}

// An empty dir removes the override, and both folder functions go back to the environment.
void SetDataDir(std::filesystem::path dir) {
    std::lock_guard lock(S().mutex);
    S().dataDir = std::move(dir);
}
}  // namespace qm::System
