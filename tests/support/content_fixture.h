#pragma once
// Content for the download tests: small real bundles (made-up levels packed by the tools'
// writer) and a content folder as the server serves it ("levels" and "levels.manifest").
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::testing {

struct TestBundle {
    std::vector<std::uint8_t> bytes;
    std::string hash;  // 32 hexadecimal digits, as in the manifest
};

// A bundle of `levels` made-up levels; each `variant` gives other bytes (another version).
// Photographs are width x height pixels (0: small ones, 96 + 8 x variant by 64).
TestBundle MakeTestBundle(int variant, int levels = 1, int width = 0, int height = 0);

// Writes `bundle` as "levels" into `serveDir` and its manifest beside it.
void Publish(const std::filesystem::path& serveDir, const TestBundle& bundle);
// Writes a manifest text as it stands.
void WriteManifest(const std::filesystem::path& serveDir, const std::string& text);
void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace qm::testing
