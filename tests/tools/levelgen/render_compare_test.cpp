// Picture B as the game draws it: a generated level folder read back from disk and drawn by
// the engine's headless renderer — the photograph, then each difference sprite at its
// rectangle — compared with picture A drawn alone. Outside the overlays' masks the two frames
// must be identical, at full size and scaled as on a phone; inside each they must differ
// clearly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/resources/texture.h"
#include "platform/sdl/sdl_renderer.h"
#include "tests/tools/levelgen/synthetic_photo.h"
#include "tools/levelgen/checks.h"
#include "tools/levelgen/image_io.h"
#include "tools/levelgen/level.h"
#include "tools/levelgen/level_files.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// One difference as the game has it: its sprite and rectangle (lower-left origin).
struct Sprite {
    TexturePtr texture;
    RectI rect;
};

struct LoadedLevel {
    TexturePtr photo;
    std::vector<Sprite> diffs;
    cv::Mat alpha;  // union of the overlays' alpha, photograph pixels, top row first
};

LoadedLevel ReadLevel(const fs::path& dir) {
    LoadedLevel level;
    level.photo = Texture::LoadFile(dir / "a.jpg");
    const auto json = nlohmann::json::parse(ReadText((dir / "level.json").string()));
    const int width = json["width"], height = json["height"];
    level.alpha = cv::Mat::zeros(height, width, CV_8U);
    for (const auto& d : json["diffs"]) {
        char name[32];
        std::snprintf(name, sizeof name, "d%02d.png", d["n"].get<int>());
        TexturePtr file = Texture::LoadFile(dir / name);
        const RectI r{d["x"], d["y"], d["w"], d["h"]};
        EXPECT_EQ(file->Width(), r.w);
        EXPECT_EQ(file->Height(), r.h);
        // The bundle gives the game a texture of the photograph's size holding only this.
        level.diffs.push_back({Texture::FromRgbaRegion(width, height, r, file->Pixels(), name), r});
        cv::Mat a(r.h, r.w, CV_8U);
        for (int i = 0; i < r.w * r.h; ++i)
            a.data[i] = file->Pixels()[size_t(i) * 4 + 3];
        const cv::Rect topLeft(r.x, height - r.y - r.h, r.w, r.h);
        cv::Mat under = level.alpha(topLeft);
        cv::max(under, a, under);
    }
    return level;
}

// Draws the photograph (and the overlays when `withDiffs`) scaled by `scale` and returns the
// frame as BGR, top row first.
cv::Mat DrawFrame(SdlBackend& backend, const LoadedLevel& level, float scale, bool withDiffs,
                  const fs::path& shot) {
    const float w = float(level.photo->Width()), h = float(level.photo->Height());
    DrawList list;
    list.Quad(level.photo, {0, 0, w, h}, {0, 0, w * scale, h * scale}, Color::White());
    if (withDiffs) {
        for (const Sprite& s : level.diffs) {
            const Rect source{float(s.rect.x), float(s.rect.y), float(s.rect.w), float(s.rect.h)};
            const Rect rect{source.x * scale, source.y * scale, source.width * scale,
                            source.height * scale};
            list.Quad(s.texture, source, rect, Color::White());
        }
    }
    backend.Draw(list, Color(0, 0, 0, 1));
    EXPECT_TRUE(backend.SaveScreenshot(shot));
    return cv::imread(shot.string(), cv::IMREAD_COLOR);
}

class RenderedLevel : public ::testing::TestWithParam<int> {};

TEST_P(RenderedLevel, PictureBDiffersFromAOnlyUnderTheOverlays) {
    // Per process: other checkouts may run this test at the same time.
    const fs::path dir =
        fs::path(::testing::TempDir()) /
        ("levelgen-render-" + std::to_string(getpid()) + "-" + std::to_string(GetParam()));
    const uint64_t seed = 1000 + GetParam();
    const Level generated = GenerateLevel(SyntheticPhoto(GetParam()), seed);
    WriteLevel(generated, 1, seed, dir.string());
    const LoadedLevel level = ReadLevel(dir);
    ASSERT_EQ(level.diffs.size(), 10u);
    ASSERT_FALSE(level.photo->IsPlaceholder());

    // Full size: exactly the same outside the masks, clearly different inside each.
    auto backend = SdlBackend::CreateHeadless(1200, 800);
    ASSERT_TRUE(backend);
    const cv::Mat a = DrawFrame(*backend, level, 1, false, dir / "frame-a.png");
    const cv::Mat b = DrawFrame(*backend, level, 1, true, dir / "frame-b.png");
    ASSERT_EQ(a.size(), cv::Size(1200, 800));
    cv::Mat diff, changed;
    cv::absdiff(a, b, diff);
    cv::transform(diff, changed, cv::Matx13f(1, 1, 1));
    EXPECT_EQ(cv::countNonZero((changed > 0) & (level.alpha == 0)), 0);
    // The frame is the picture B the generator checked (up to the blender's rounding): the
    // rectangles sit where the generator put them, the sprites hold what it made.
    std::vector<Overlay> overlays;
    for (const Difference& d : generated.diffs)
        overlays.push_back(d.overlay);
    cv::absdiff(b, Composite(generated.photo, overlays), diff);
    double worst = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
    EXPECT_LE(worst, 2);
    const cv::Mat labA = ToLab(a), labB = ToLab(b);
    for (const Sprite& s : level.diffs) {
        const cv::Rect r(s.rect.x, 800 - s.rect.y - s.rect.h, s.rect.w, s.rect.h);
        const cv::Mat de = DeltaE2000(labA(r), labB(r));
        EXPECT_GT(cv::mean(de, level.alpha(r) >= 128)[0], kMinMeanDeltaE)
            << "difference at " << r.x << "," << r.y;
    }

    // Scaled as on a phone (linear filtering): still nothing changes beyond a pixel or two of
    // the masks, so no seam or sprite edge shows.
    const float scale = 0.6f;
    backend->Resize(720, 480);
    const cv::Mat sa = DrawFrame(*backend, level, scale, false, dir / "frame-sa.png");
    const cv::Mat sb = DrawFrame(*backend, level, scale, true, dir / "frame-sb.png");
    cv::Mat near;
    cv::resize(level.alpha > 0, near, sa.size(), 0, 0, cv::INTER_AREA);
    cv::dilate(near > 0, near, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
    cv::absdiff(sa, sb, diff);
    cv::transform(diff, changed, cv::Matx13f(1, 1, 1));
    EXPECT_EQ(cv::countNonZero((changed > 0) & ~near), 0);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(TwoLevels, RenderedLevel, ::testing::Values(2, 3));

}  // namespace
}  // namespace qm
