// Any bytes in the preferences file: the store opens (or keeps the file aside) without
// crashing, and what it read is written and read back unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/base/bit_cast.h"
#include "platform/base/log.h"
#include "platform/base/prefs.h"

namespace {
namespace fs = std::filesystem;

bool Same(const qm::PrefsStore::Value& a, const qm::PrefsStore::Value& b) {
    if (a.index() != b.index()) return false;
    if (const float* f = std::get_if<float>(&a))
        return qm::BitCast<uint32_t>(*f) == qm::BitCast<uint32_t>(std::get<float>(b));
    return a == b;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path dir =
        fs::temp_directory_path() / ("qm-fuzz-prefs-" + std::to_string(getpid()));
    qm::Log::SetEcho(false);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "prefs.json";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    qm::PrefsStore first(file);
    first.SetInt("\x01written", 1);  // force a write of whatever was read
    first.Flush();
    qm::PrefsStore second(file);
    if (second.All().size() != first.All().size()) std::abort();
    for (const auto& [key, value] : first.All()) {
        const auto it = second.All().find(key);
        if (it == second.All().end() || !Same(value, it->second)) std::abort();
    }
    fs::remove_all(dir);
    return 0;
}
