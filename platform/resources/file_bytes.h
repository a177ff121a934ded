#pragma once
// Reading a resource file whole, through the engine's Files: the one place resources touch
// the file system.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

// The file's bytes in one read; false, with the reason in `error`, when it cannot be read.
bool ReadFileBytes(const std::filesystem::path& file, std::vector<uint8_t>& out,
                   std::string& error);

}  // namespace qm
