// Any bytes as a driver script: the parser returns commands or one error naming a line of
// the text, and never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/app/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qm::Script script = qm::ParseScript(text);
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    if (script.error) {
        if (!script.commands.empty()) std::abort();
        if (script.error->line < 1 || script.error->line > lines) std::abort();
        if (script.error->message.empty()) std::abort();
    }
    int last = 0;
    for (const qm::ScriptCommand& c : script.commands) {
        if (c.line <= last || c.line > lines) std::abort();  // one command a line, in order
        last = c.line;
    }
    return 0;
}
