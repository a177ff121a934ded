#pragma once
// The game scene under the headless harness, with a content bundle made here: levels whose
// photograph is 1200 x 800 pixels and whose differences sit at known places.
//
//   level 1  ten differences, apart from each other (the first at (100, 50, 40, 30))
//   level 2  ten differences, the first two overlapping
//   level 3  three differences (fewer than either mode needs)
//   level 4  differences but no photograph
//   level 5  a photograph and no difference list
//   level 6  twelve differences (more than a level should hold)
//   level 99 ten differences, like level 1
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/harness.h"
#include "platform/bundle/bundle.h"
#include "platform/scene/node.h"

namespace qm {

struct DiffPlace {
    int x, y, w, h;  // photograph pixels, lower-left origin
};

// The differences of level 1 (and 99): a 5 x 2 grid, the first at (100, 50, 40, 30).
std::vector<DiffPlace> LevelOneDiffs();

// The bundle's bytes, made once per test program.
const std::vector<std::uint8_t>& TestBundleBytes();

class GameSceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A harness at that screen size with the bundle in place (or none) and the given
    // preferences, then the game scene loaded.
    struct Start {
        int level = 1;
        int mode = 0;  // 1 = hard
        float startTime = 120;
        int width = 1440, height = 2960;
        bool bundle = true;
        uint64_t seed = 7;
    };
    void Open(const Start& start);
    void Open() { Open(Start{}); }
    // Only the harness (with an empty data folder) and the bundle, for a test that sets
    // preferences or progress before loading.
    void MakeHarness(const Start& start);
    bool LoadGame();

    // The centre of a node's screen rectangle (pixels); a tap there.
    Vec2 Centre(std::string_view path);
    void TapCentre(std::string_view path);
    // A tap well away from every difference of level 1, on picture B.
    void WrongTap();

    std::vector<std::string> Names(const std::vector<WeakRef<Node>>& nodes);
    std::string ActiveScene() const;
    bool Shown(std::string_view path) { return h->Active(path).value_or(false); }

    std::filesystem::path dataDir;
    std::filesystem::path assetsDir;
    std::unique_ptr<Harness> h;
    std::unique_ptr<Bundle> bundle;
};

}  // namespace qm
