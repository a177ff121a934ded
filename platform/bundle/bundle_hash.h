#pragma once
// The bundle's version hash: the first 128 bits of the SHA-256 of the bundle file's bytes,
// written as 32 lower-case hexadecimal digits. tools/bundle puts it into the manifest; the
// game computes it over a finished download to verify it before the download is cached.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/base/result.h"

namespace qm {

std::string BundleHash(std::span<const std::uint8_t> bytes);
// The same over a file, read in pieces (a bundle is tens of megabytes).
Result<std::string> BundleHashOfFile(const std::filesystem::path& path);

}  // namespace qm
