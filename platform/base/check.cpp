#include "platform/base/check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/log.h"

namespace qm::detail {

bool CheckFailed(std::string_view condition, std::string_view message, const char* file, int line,
                 bool stop) {
    std::string text =
        "Check failed: " + std::string(condition) + " (" + file + ":" + std::to_string(line) + ")";
    if (!message.empty()) text += ": " + std::string(message);
    Log::Error(text);
    if (stop) {
        // Also when the log does not echo: the last line before the stop names the fault.
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        std::abort();
    }
    return false;
}

}  // namespace qm::detail
