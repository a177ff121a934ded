#pragma once
// Small made-up level folders in the format levelgen writes (photos/README.md), for the bundle
// tests and benchmarks: a textured photograph, ten soft-edged recoloured ellipses as
// differences, level.json with lower-left rectangles, and a preview.
#include <filesystem>
#include <vector>

#include "platform/bundle/bundle.h"

namespace qm::fixture {

struct FixtureDiff {
    SpriteRect rect;  // photograph pixels, origin lower left
    Bitmap overlay;   // RGBA, rect-sized, alpha 0 where the photograph is unchanged
};

struct FixtureLevel {
    int level = 0;
    Bitmap photo;  // RGBA as decoded from the written a.jpg
    std::vector<FixtureDiff> diffs;
    int previewWidth = 0;
    int previewHeight = 0;
};

// Writes LEVEL/NNN for levels 1..count into `dir`; returns what was written.
std::vector<FixtureLevel> WriteLevels(const std::filesystem::path& dir, int count, int width = 240,
                                      int height = 160, int diffs = 10);

// A fresh empty folder under the system's temporary folder.
std::filesystem::path TempDir(const char* tag);

}  // namespace qm::fixture
