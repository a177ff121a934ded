// The generator on a made-up photograph: the rules every level keeps, and determinism.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <set>

#include "tests/tools/levelgen/synthetic_photo.h"
#include "tools/levelgen/checks.h"
#include "tools/levelgen/image_io.h"
#include "tools/levelgen/level.h"
#include "tools/levelgen/level_files.h"
#include "tools/levelgen/regions.h"

namespace qm {
namespace {

constexpr uint64_t kSeed = 42;

// Generating takes a while under the sanitizers: made once, shared by the tests below.
const Level& TheLevel() {
    static const Level level = GenerateLevel(SyntheticPhoto(1), kSeed);
    return level;
}

TEST(GeneratedLevel, RectanglesAreFairTargets) {
    const Level& level = TheLevel();
    ASSERT_EQ(level.diffs.size(), 10u);
    const cv::Size picture = level.photo.size();
    EXPECT_EQ(picture, cv::Size(1200, 800));
    std::vector<cv::Rect> rects;
    for (const Difference& d : level.diffs)
        rects.push_back(d.overlay.rect);
    for (size_t i = 0; i < rects.size(); ++i) {
        const cv::Rect& r = rects[i];
        SCOPED_TRACE(i);
        EXPECT_GE(r.x, 20);
        EXPECT_GE(r.y, 20);
        EXPECT_LE(r.x + r.width, picture.width - 20);
        EXPECT_LE(r.y + r.height, picture.height - 20);
        const double share = double(r.area()) / picture.area();
        EXPECT_GE(std::min(r.width, r.height), kMinSide);
        EXPECT_GE(share, 0.01);
        EXPECT_LE(share, 0.05);
        for (size_t j = 0; j < rects.size(); ++j) {
            if (i == j) continue;
            // Not overlapping and not touching: at least the gap between them.
            const cv::Rect grown(r.x - kMinGap, r.y - kMinGap, r.width + 2 * kMinGap,
                                 r.height + 2 * kMinGap);
            EXPECT_EQ((grown & rects[j]).area(), 0) << "rectangles " << i << " and " << j;
        }
        // The rectangle is tight: its alteration reaches within a few pixels of each side,
        // unless it was grown to the smallest fair size.
        cv::Rect altered = cv::boundingRect(Alpha(level.diffs[i].overlay) > 0);
        const bool grown = (r.width - 2) * (r.height - 2) < 0.01 * picture.area() ||
                           std::min(r.width, r.height) - 2 < kMinSide;
        if (!grown) {
            EXPECT_LE(altered.x, 1);
            EXPECT_LE(altered.y, 1);
            EXPECT_GE(altered.x + altered.width, r.width - 1);
            EXPECT_GE(altered.y + altered.height, r.height - 1);
        }
    }
}

TEST(GeneratedLevel, MixesKindsWithAtMostTwoColourOnly) {
    const Level& level = TheLevel();
    std::set<EditKind> kinds;
    int colourOnly = 0;
    for (const Difference& d : level.diffs) {
        kinds.insert(d.kind);
        colourOnly += IsColourOnly(d.kind);
    }
    EXPECT_LE(colourOnly, 2);
    EXPECT_GE(kinds.size(), 4u);
}

// The made-up photograph has objects enough for every kind, so no kind goes past the limit.
TEST(GeneratedLevel, NoKindPastTheLimitWhenThePhotoHasObjectsEnough) {
    std::map<EditKind, int> perKind;
    for (const Difference& d : TheLevel().diffs)
        ++perKind[d.kind];
    for (const auto& [kind, count] : perKind)
        EXPECT_LE(count, kMaxPerKind) << KindName(kind);
}

TEST(GeneratedLevel, PictureBDiffersFromAOnlyInsideTheMasksAndClearlyThere) {
    const Level& level = TheLevel();
    const cv::Mat& a = level.photo;
    std::vector<Overlay> overlays;
    cv::Mat covered = cv::Mat::zeros(a.size(), CV_8U);
    for (const Difference& d : level.diffs) {
        overlays.push_back(d.overlay);
        covered(d.overlay.rect).setTo(255, Alpha(d.overlay) > 0);
    }
    const cv::Mat b = Composite(a, overlays);
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    cv::Mat changed;
    cv::transform(diff, changed, cv::Matx13f(1, 1, 1));
    EXPECT_EQ(cv::countNonZero((changed > 0) & ~covered), 0);

    const cv::Mat labA = ToLab(a);
    for (size_t i = 0; i < level.diffs.size(); ++i) {
        SCOPED_TRACE(i);
        const Difference& d = level.diffs[i];
        const cv::Mat alpha = Alpha(d.overlay);
        // Measured alone: the other overlays are changes outside this one's mask.
        Measure m = MeasureDifference(a, labA, Composite(a, {d.overlay}), d.overlay.rect, alpha);
        EXPECT_EQ(Judge(m, IsColourOnly(d.kind)), "");
        EXPECT_GE(m.meanDeltaE, kMinMeanDeltaE);

        // Where alpha is 0 the sprite carries the photograph's own colours, and its border
        // is clear, so filtering it when drawn scaled cannot darken or show its edge.
        cv::Mat colour;
        cv::cvtColor(d.overlay.bgra, colour, cv::COLOR_BGRA2BGR);
        cv::Mat off;
        cv::absdiff(colour, a(d.overlay.rect), off);
        cv::transform(off, off, cv::Matx13f(1, 1, 1));
        EXPECT_EQ(cv::countNonZero((off > 0) & (alpha == 0)), 0);
        const cv::Rect inner(1, 1, alpha.cols - 2, alpha.rows - 2);
        cv::Mat border = alpha.clone();
        border(inner).setTo(0);
        EXPECT_EQ(cv::countNonZero(border), 0);
    }
}

TEST(GeneratedLevel, JsonCountsRectanglesFromTheLowerLeft) {
    const Level& level = TheLevel();
    const auto j = nlohmann::json::parse(LevelJson(level, 7, kSeed));
    EXPECT_EQ(j["level"], 7);
    EXPECT_EQ(j["width"], 1200);
    EXPECT_EQ(j["height"], 800);
    ASSERT_EQ(j["diffs"].size(), 10u);
    for (size_t i = 0; i < level.diffs.size(); ++i) {
        const cv::Rect& r = level.diffs[i].overlay.rect;
        const auto& e = j["diffs"][i];
        EXPECT_EQ(e["n"], i + 1);
        EXPECT_EQ(e["x"], r.x);
        EXPECT_EQ(e["y"], 800 - r.y - r.height);
        EXPECT_EQ(e["w"], r.width);
        EXPECT_EQ(e["h"], r.height);
    }
}

TEST(GeneratedLevel, SameSeedGivesTheSameBytes) {
    const Level& first = TheLevel();
    const Level again = GenerateLevel(SyntheticPhoto(1), kSeed);
    EXPECT_EQ(first.jpeg, again.jpeg);
    EXPECT_EQ(LevelJson(first, 1, kSeed), LevelJson(again, 1, kSeed));
    ASSERT_EQ(first.diffs.size(), again.diffs.size());
    for (size_t i = 0; i < first.diffs.size(); ++i) {
        EXPECT_EQ(EncodePng(first.diffs[i].overlay.bgra), EncodePng(again.diffs[i].overlay.bgra));
    }
}

// A caller following the work sees it move forward only, up to 1, and gets the same level as
// one that does not follow it.
TEST(GeneratedLevel, ProgressGoesForwardToOneAndChangesNothing) {
    std::vector<double> seen;
    GenerateOptions options;
    options.progress = [&](double done) {
        seen.push_back(done);
        return true;
    };
    const Level followed = GenerateLevel(SyntheticPhoto(1), kSeed, options);
    ASSERT_GT(seen.size(), 10u);  // reported along the search, not only at its ends
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 1);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Some report well inside the search, which is most of the work.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](double d) { return d > 0.4 && d < 0.9; }));
    const Level& plain = TheLevel();
    EXPECT_EQ(followed.jpeg, plain.jpeg);
    EXPECT_EQ(LevelJson(followed, 1, kSeed), LevelJson(plain, 1, kSeed));
    ASSERT_EQ(followed.diffs.size(), plain.diffs.size());
    for (size_t i = 0; i < plain.diffs.size(); ++i) {
        EXPECT_EQ(EncodePng(followed.diffs[i].overlay.bgra),
                  EncodePng(plain.diffs[i].overlay.bgra));
    }
}

// Stopped before it starts, in the middle of the search, or at the very end: the generator
// stops at the report that said so, with no level, and reports nothing more.
TEST(GeneratedLevel, StopsWhereTheCallerSaysSo) {
    for (const double stopAt : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(stopAt);
        std::vector<double> seen;
        GenerateOptions options;
        options.progress = [&](double done) {
            seen.push_back(done);
            return done < stopAt;
        };
        EXPECT_THROW(GenerateLevel(SyntheticPhoto(2), kSeed, options), GenerationCancelled);
        ASSERT_FALSE(seen.empty());
        EXPECT_GE(seen.back(), stopAt);  // the one that said stop is the last report
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [&](double d) { return d >= stopAt; }),
                  1);
    }
}

TEST(LoadPhoto, RefusesWhatIsNotAUsablePhotograph) {
    // Per process: other checkouts may run this test at the same time.
    const std::string dir = ::testing::TempDir() + "levelgen-load-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    WriteText(dir + "/not-a-photo.jpg", "hello");
    cv::Mat tiny(300, 200, CV_8UC3, cv::Scalar(1, 2, 3));
    WriteFile(dir + "/tiny.png", EncodePng(tiny));
    for (const std::string name : {"missing.jpg", "not-a-photo.jpg", "tiny.png"}) {
        EXPECT_THROW(LoadPhoto(dir + "/" + name), std::runtime_error) << name;
    }
    std::filesystem::remove_all(dir);
}

TEST(LoadPhoto, CropsToThreeByTwoAtLevelSize) {
    for (const cv::Size size : {cv::Size(2000, 800), cv::Size(900, 900), cv::Size(1200, 800)}) {
        cv::Mat photo(size, CV_8UC3, cv::Scalar(10, 20, 30));
        EXPECT_EQ(CropToLevel(photo).size(), cv::Size(1200, 800)) << size;
    }
}

TEST(GenerateLevel, NeitherChangesNorCopiesAFace) {
    // A group photograph: a face copied onto a wall or a lap doubles a person, one grown or
    // recoloured disfigures them.
    const std::filesystem::path group =
        std::filesystem::path(QM_SOURCE_DIR) / "photos/images/020-solvay-1927.jpg";
    if (!std::filesystem::exists(group)) GTEST_SKIP() << "no group photograph";
    const cv::Mat photo = LoadPhoto(group.string());
    const std::vector<cv::Rect> faces = FindFaces(photo);
    ASSERT_FALSE(faces.empty()) << "else nothing here is checked";
    const Level level = GenerateLevel(photo, kSeed);
    ASSERT_EQ(level.diffs.size(), size_t(kDifferencesPerLevel));
    for (const Difference& d : level.diffs) {
        SCOPED_TRACE(KindName(d.kind));
        EXPECT_FALSE(OverFace(d.overlay.rect, faces));
        EXPECT_FALSE(OverFace(d.source, faces)) << "taken from a face";
    }
}

}  // namespace
}  // namespace qm
