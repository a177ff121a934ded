#pragma once
// One level: the photograph and its ten checked differences, made deterministically from a seed.
#include <cstdint>
#include <exception>
#include <functional>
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
    cv::Rect source;  // where a copied, moved, resized or mirrored thing stands in A (else empty)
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

// What a caller making a level while a player waits may follow and stop. `progress` is told the
// share of the work done (0 to 1, never going back, 1 once the level is made) after each step
// of the preparation and before each candidate difference, and returns false to stop there.
// It draws nothing from the level's random numbers: a level is the same with it or without.
struct GenerateOptions {
    std::function<bool(double done)> progress;
};

// Thrown by GenerateLevel when `progress` asked it to stop; no level is made.
struct GenerationCancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

// Makes the level from a photograph already at level size. Throws std::runtime_error when the
// photograph does not hold ten fair differences. The limit per kind is lifted one step at a
// time, and only once every kind has found all its places under the lower limit.
Level GenerateLevel(const cv::Mat& photo, uint64_t seed, const GenerateOptions& options = {});

}  // namespace qm
