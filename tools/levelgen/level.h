#pragma once
// One level: the photograph and its ten checked differences, made deterministically from a seed.
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tools/levelgen/checks.h"
#include "tools/levelgen/edits.h"
#include "tools/levelgen/naturalness.h"
#include "tools/levelgen/overlay.h"

namespace qm {

constexpr int kDifferencesPerLevel = 10;
// A level has at most this many differences of one kind, so it mixes its kinds of edit; only a
// photograph that cannot give ten differences otherwise gets more (see GenerateLevel).
constexpr int kMaxPerKind = 4;

struct Difference {
    EditKind kind = EditKind::Remove;
    Overlay overlay;
    Measure measure;
    Naturalness natural;
    bool unnatural = false;  // kept past the naturalness checks (a photograph to replace)
    std::string failed;      // then the check it failed (a NaturalnessReasons entry)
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
// photograph does not hold ten fair differences. The limit per kind is lifted one step at a
// time, and only once every kind has found all its places under the lower limit.
Level GenerateLevel(const cv::Mat& photo, uint64_t seed);

}  // namespace qm
