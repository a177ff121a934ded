#pragma once
// Turns the generated level folders (LEVEL/001 ... 099, see photos/README.md) into bundle
// assets: per level N the photograph "levelN" with its preview, the difference sprites
// "levelNd/1" ... and the list "levelNd" naming them in order.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "tools/bundle/bundle_writer.h"

namespace qm {

struct PackOptions {
    int overlayQuality = 85;  // JPEG quality (4:4:4) of a difference's colour
    // 0 keeps levelgen's photograph bytes as they are; otherwise they are encoded again at
    // this JPEG quality (smaller bundle, one more lossy generation).
    int photoQuality = 0;
};

struct PackStats {
    int levels = 0;
    int overlays = 0;
    int overlaysAsPng = 0;         // kept lossless because that was smaller
    std::uint64_t photoBytes = 0;  // photographs as levelgen wrote them
    std::uint64_t previewBytes = 0;
    std::uint64_t overlayBytes = 0;             // colour and masks
    int maxColourError = 0;                     // largest channel error where alpha > 0
    double meanColourError = 0;                 // mean channel error where alpha > 0
    std::vector<std::filesystem::path> inputs;  // every file read (for the build's depfile)
};

// Packs every level folder below `levelsDir`, in level order. Fails on the first folder that
// breaks the format, naming it.
Result<PackStats> PackLevels(const std::filesystem::path& levelsDir, BundleWriter& writer,
                             const PackOptions& options = {});

// The asset names the game asks for.
std::string PhotoName(int level);     // "level7"
std::string DiffListName(int level);  // "level7d"

}  // namespace qm
