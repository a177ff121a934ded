/*
 * Reads through the current Files; on failure only `error` is set and `out` keeps what it held.
 */
#include "platform/resources/file_bytes.h"

#include "platform/base/files.h"

namespace qm {

bool ReadFileBytes(const std::filesystem::path& file, std::vector<uint8_t>& out,
                   std::string& error) {
    auto bytes = Files::Current().Read(file);
    if (!bytes) {
        error = bytes.error();
        return false;
    }
    out = std::move(*bytes);
    return true;
}

}  // namespace qm
