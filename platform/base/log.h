#pragma once
// The game's one log. Lines are fixed English texts, often followed by a value
// ("Hash is Invalid", "Error: " + what). Tests capture it with Log::Capture.
#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
    LogLevel level;
    std::string text;
};

namespace Log {
void Info(std::string_view line);
void Warning(std::string_view line);
void Error(std::string_view line);
void Write(LogLevel level, std::string_view line);

// Whether lines also go to standard error (on by default; the driver and tests may turn it off).
void SetEcho(bool on);

// Records every line written while it is alive (captures nest; each sees all lines).
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    const std::vector<LogEntry>& Entries() const { return entries_; }
    bool Contains(std::string_view line) const;  // an exact line
    int Count(LogLevel level) const;
    void Clear() { entries_.clear(); }

private:
    friend void Write(LogLevel, std::string_view);
    std::vector<LogEntry> entries_;
};
}  // namespace Log

}  // namespace qm
