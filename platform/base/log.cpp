/*
 * Hands each line to every live Capture and, while echo is on, to standard error. A Capture adds
 * itself to a shared list when built and leaves it when destroyed; one mutex guards that list, the
 * echo flag and the appending of entries.
 */
#include "platform/base/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace qm::Log {
namespace {
bool g_echo = true;
std::mutex g_mutex;  // lines may come from worker threads
// Built on first use, so a Capture made during static initialisation finds it ready. Callers hold
// g_mutex.
std::vector<Capture*>& Captures() {
    static std::vector<Capture*> captures;
    return captures;
}
const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}
}  // namespace

void Write(LogLevel level, std::string_view line) {
    std::lock_guard lock(g_mutex);
    for (Capture* c : Captures())
        c->entries_.push_back({level, std::string(line)});
    // A string_view need not end in NUL, so its length is passed as the precision.
    if (g_echo)
        std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(line.size()),
                     line.data());
}

void Info(std::string_view line) { Write(LogLevel::Info, line); }
void Warning(std::string_view line) { Write(LogLevel::Warning, line); }
void Error(std::string_view line) { Write(LogLevel::Error, line); }
void SetEcho(bool on) {
    std::lock_guard lock(g_mutex);
    g_echo = on;
}

Capture::Capture() {
    std::lock_guard lock(g_mutex);
    Captures().push_back(this);
}
Capture::~Capture() {
    std::lock_guard lock(g_mutex);
    // Removed by address, so captures may end in any order.
    std::erase(Captures(), this);
}

bool Capture::Contains(std::string_view line) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const LogEntry& e) { return e.text == line; });
}

int Capture::Count(LogLevel level) const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [&](const LogEntry& e) { return e.level == level; }));
}
}  // namespace qm::Log
