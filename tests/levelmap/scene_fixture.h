#pragma once
// The level map and main menu scenes under the headless harness, with a small content bundle
// made here: a 120 x 80 photograph for every level but level 5, which has none.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "data/game_progress.h"
#include "platform/app/harness.h"
#include "platform/bundle/bundle.h"
#include "platform/scene/node.h"

namespace qm {

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    struct Start {
        int width = 1080, height = 2340;  // a phone in portrait
        int mode = 0;                     // "GameMode": 1 = hard
        int startLevel = -1;              // "StartLevelId"; -1 leaves it unset
        bool bundle = true;
    };
    // A harness with an empty data folder, the bundle in place (or none) and the preferences.
    void MakeHarness(const Start& start);
    void MakeHarness() { MakeHarness(Start{}); }
    // The harness and then the level map scene.
    void OpenMap(const Start& start);
    void OpenMap() { OpenMap(Start{}); }

    GameProgress& Progress();
    // Gives every level of a mode `stars` stars (a won result).
    void WinAll(bool hardMode, int stars);
    std::string ActiveScene() const;
    bool Shown(std::string_view path) { return h->Active(path).value_or(false); }

    std::filesystem::path dataDir;
    std::filesystem::path assetsDir;
    std::unique_ptr<Harness> h;
    std::unique_ptr<Bundle> bundle;
};

}  // namespace qm
