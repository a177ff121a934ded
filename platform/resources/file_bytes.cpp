#include "platform/resources/file_bytes.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace qm {

bool ReadFileBytes(const std::filesystem::path& file, std::vector<uint8_t>& out,
                   std::string& error) {
    std::error_code ec;
    if (file.empty() || std::filesystem::is_directory(file, ec)) {
        error = "not a file";
        return false;
    }
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    std::streamoff size = in.tellg();
    if (size < 0) {
        error = "cannot tell the size";
        return false;
    }
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
        error = "cannot read the file";
        return false;
    }
    return true;
}

}  // namespace qm
