#pragma once
// The bundle's manifest "levels.manifest": a few readable lines. The game reads the version
// hash from the sixth line, between its first and second colon, so that line's place and
// shape are fixed:
//
//   ManifestFileVersion: 1
//   Bundle: levels
//   Format: 1
//   Levels: 99
//   Version:
//     Hash: 0123456789abcdef0123456789abcdef
//   Size: 23456789
#include <cstdint>
#include <string>

#include "platform/bundle/bundle_hash.h"

namespace qm {

std::string ManifestText(const std::string& bundleName, int levels, std::uint64_t size,
                         const std::string& hash);

}  // namespace qm
