#pragma once
// One level: the photograph and its ten checked differences, made deterministically from a seed.
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tools/levelgen/checks.h"
#include "tools/levelgen/edits.h"
#include "tools/levelgen/overlay.h"

namespace qm {

constexpr int kDifferencesPerLevel = 10;

struct Difference {
    EditKind kind = EditKind::Remove;
    Overlay overlay;
    Measure measure;
    double interest = 0;
    double difficulty = 0;
};

struct Level {
    cv::Mat photo;                        // picture A as the game decodes it from a.jpg (BGR)
    std::vector<unsigned char> jpeg;      // a.jpg
    std::vector<Difference> diffs;        // in reading order (top to bottom, left to right)
    double difficulty = 0;                // mean of the differences'
    std::map<std::string, int> rejected;  // candidate differences turned down, by reason
};

// Makes the level from a photograph already at level size. Throws std::runtime_error when the
// photograph does not hold ten fair differences.
Level GenerateLevel(const cv::Mat& photo, uint64_t seed);

}  // namespace qm
