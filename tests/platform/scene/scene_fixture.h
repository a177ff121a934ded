#pragma once
// A fresh engine for each test: no scenes, time at 0, a 1000 × 500 screen, and an assets
// folder of its own where the test writes its scene files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/assets.h"
#include "platform/base/engine.h"
#include "platform/base/log.h"
#include "platform/scene/frame.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/scene/time.h"
#include "tests/platform/temp_dir.h"

namespace qm::test {

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Current().Reset();
        Screen::SetSize(1000, 500);
        static int counter = 0;
        dir_ = qm::UniqueTempDir("qm_scene_" + std::to_string(counter++) + "_");
        std::filesystem::create_directories(dir_);
        Assets::SetRoot(dir_);
    }
    void TearDown() override {
        Engine::Current().Reset();
        std::filesystem::remove_all(dir_);
    }
    // Writes <assets>/<name>.json.
    void Write(const std::string& name, const std::string& json) {
        auto path = dir_ / (name + ".json");
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << json;
    }
    std::string FileOf(const std::string& name) const { return (dir_ / (name + ".json")).string(); }
    static void Step(int frames = 1, float delta = 0.1f) {
        for (int i = 0; i < frames; ++i)
            Frame::Run(delta);
    }

    std::filesystem::path dir_;
};

}  // namespace qm::test
