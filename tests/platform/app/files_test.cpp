// Every reader of the engine goes through Files: with the game's files served from memory
// (as a port without a disk serves them), a scene, its sprites and font, a sound clip, the
// preferences and a driver script all load, and each was asked of Files.
#include "platform/base/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/app/driver.h"
#include "platform/audio/audio_clip.h"
#include "platform/base/assets.h"
#include "platform/base/prefs.h"
#include "platform/resources/resources.h"
#include "tests/platform/app/harness_probe.h"
#include "tests/platform/memory_files.h"
#include "tests/platform/temp_dir.h"

namespace qm {
namespace {
namespace fs = std::filesystem;

std::string FromDisk(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A mono 16-bit WAV of `seconds` at 8 kHz.
std::string Wav(double seconds) {
    auto u32 = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const auto data = static_cast<uint32_t>(seconds * 16000);
    return "RIFF" + u32(36 + data) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
           u32(16000) + u16(2) + u16(16) + "data" + u32(data) + std::string(data, '\0');
}

TEST(FilesSeam, TheGameRunsFromFilesThatAreNotOnTheDisk) {
    Registry::Register<HarnessProbe>();
    const fs::path disk = qm::UniqueTempDir("qm-files-seam-");
    fs::remove_all(disk);
    const fs::path root = "/in-memory/assets";
    const fs::path data = disk / "data";  // written to the disk, read through Files
    const fs::path script = "/in-memory/run.qms";
    const std::string scene =
        FromDisk(fs::path(QM_SOURCE_DIR) / "tests/platform/app/assets/Tests/Scenes/Harness.json");
    const std::string font = FromDisk(Assets::DefaultRoot() / "Fonts/Lato-Regular.ttf");
    ASSERT_FALSE(scene.empty());
    ASSERT_FALSE(font.empty());

    const fs::path savedRoot = Assets::Root();
    {
        MemoryFiles files;
        files.Add(root / "Tests/Scenes/Harness.json", scene);
        files.Add(root / "Fonts/Lato-Regular.ttf", font);
        files.Add(root / "Sounds/beep.wav", Wav(0.5));
        files.Add(root / "Sprites/pair.png", "not a picture");
        files.Add(root / "Sprites/pair.json",
                  R"({"sprites": [{"name": "left", "rect": [0, 0, 1, 1]},
                                                 {"name": "right", "rect": [1, 0, 1, 1]}]})");
        files.Add(data / "prefs.json", R"({"Volume": {"int": 7}})");
        files.Add(script,
                  "scene Tests/Scenes/Harness\nexpect text Label \"Ready\"\n"
                  "expect pref Volume 7\n");
        Assets::SetRoot(root);

        const auto clip = AudioClip::Load("Sounds/beep");
        ASSERT_NE(clip, nullptr);
        EXPECT_FLOAT_EQ(clip->length, 0.5f);

        Resources::ClearCache();
        const auto sprites = Resources::LoadAllSprites("Sprites/pair");
        ASSERT_EQ(sprites.size(), 2u);  // the picture did not decode: its names are kept
        EXPECT_EQ(sprites[1]->Name(), "right");
        Resources::ClearCache();

        HarnessConfig config;
        config.dataDir = data;
        config.assetsDir = root;
        std::ostringstream out, err;
        EXPECT_EQ(RunScriptFile(script, config, out, err), kScriptPassed) << err.str();

        for (const fs::path& path : {root / "Sounds/beep.wav", root / "Sprites/pair.png",
                                     root / "Sprites/pair.json", root / "Tests/Scenes/Harness.json",
                                     root / "Fonts/Lato-Regular.ttf", data / "prefs.json", script})
            EXPECT_TRUE(files.WasOpened(path)) << path;
    }
    Assets::SetRoot(savedRoot);
    Resources::ClearCache();
    fs::remove_all(disk);
}

}  // namespace
}  // namespace qm
