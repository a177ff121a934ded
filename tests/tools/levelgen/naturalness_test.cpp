// The checks that tell a changed photograph from a damaged one, each on a small made-up case
// of the fault it is there for and on a clean case it must let through.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgproc.hpp>

#include "tests/tools/levelgen/synthetic_photo.h"
#include "tools/levelgen/checks.h"
#include "tools/levelgen/image_io.h"
#include "tools/levelgen/naturalness.h"
#include "tools/levelgen/rng.h"
#include "tools/levelgen/scoring.h"

namespace qm {
namespace {

// A disc mask and the alpha the overlay gives it (a soft edge about two pixels wide).
cv::Mat DiscMask(cv::Size size, cv::Point centre, int radius) {
    cv::Mat m = cv::Mat::zeros(size, CV_8U);
    cv::circle(m, centre, radius, 255, cv::FILLED, cv::LINE_8);
    return m;
}
cv::Mat SoftAlpha(const cv::Mat& mask) {
    cv::Mat soft;
    cv::GaussianBlur(mask, soft, cv::Size(0, 0), 1.0);
    return cv::max(soft, mask);
}

// B = A drawn over with `edited` through `alpha`, as the game composites it.
cv::Mat Blend(const cv::Mat& a, const cv::Mat& edited, const cv::Mat& alpha) {
    cv::Mat b = a.clone();
    for (int y = 0; y < a.rows; ++y) {
        for (int x = 0; x < a.cols; ++x) {
            const int w = alpha.at<uchar>(y, x);
            for (int k = 0; k < 3; ++k) {
                b.at<cv::Vec3b>(y, x)[k] =
                    static_cast<uchar>((edited.at<cv::Vec3b>(y, x)[k] * w +
                                        a.at<cv::Vec3b>(y, x)[k] * (255 - w) + 127) /
                                       255);
            }
        }
    }
    return b;
}

cv::Mat Lighter(const cv::Mat& bgr, int by) {
    cv::Mat out;
    bgr.convertTo(out, -1, 1, by);
    return out;
}

// Fine random texture (grass, gravel): grey noise blurred a little around `level`.
cv::Mat Texture(cv::Size size, uint64_t seed, int level = 120, int spread = 50) {
    Rng rng(seed);
    cv::Mat t(size, CV_8UC3);
    for (int y = 0; y < t.rows; ++y) {
        for (int x = 0; x < t.cols; ++x) {
            const int v = level + rng.Int(-spread, spread);
            t.at<cv::Vec3b>(y, x) =
                cv::Vec3b(cv::saturate_cast<uchar>(v * 0.6), cv::saturate_cast<uchar>(v),
                          cv::saturate_cast<uchar>(v * 0.8));
        }
    }
    cv::GaussianBlur(t, t, cv::Size(0, 0), 0.8);
    return t;
}

TEST(SeamCheck, TurnsDownABlobOnAFlatGradientAndKeepsAnObjectBrightened) {
    const cv::Size size(160, 160);
    const cv::Mat mask = DiscMask(size, {80, 80}, 40);
    const cv::Mat alpha = SoftAlpha(mask);

    // A sky: a smooth ramp. Lightening a disc of it paints a pale blob with an edge.
    cv::Mat sky(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        sky.row(y).setTo(cv::Scalar(200 - y / 4, 170 - y / 4, 120 - y / 4));
    const cv::Mat blob = Blend(sky, Lighter(sky, 45), alpha);
    EXPECT_GT(SeamRatio(ToLab(sky), ToLab(blob), alpha), kMaxSeamRatio);

    // A dark stone on pale sand, its outline where the mask's is: lightening the stone keeps
    // the edge the photograph already had.
    cv::Mat stone(size, CV_8UC3, cv::Scalar(170, 200, 215));
    stone.setTo(cv::Scalar(50, 60, 70), mask);
    const cv::Mat lighter = Blend(stone, Lighter(stone, 45), alpha);
    EXPECT_LE(SeamRatio(ToLab(stone), ToLab(lighter), alpha), kMaxSeamRatio);
}

TEST(FillCheck, TurnsDownASmearInTextureAndKeepsAFillOfTheSameTexture) {
    const cv::Size size(200, 200);
    const cv::Mat ground = Texture(size, 3);
    const cv::Mat hole = DiscMask(size, {100, 100}, 45);

    cv::Mat smeared = ground.clone();
    smeared.setTo(cv::mean(ground, hole), hole);
    const FillTexture smear = MeasureFill(ToLab(smeared), hole);
    EXPECT_LT(std::min(smear.grain, smear.structure), kMinFillRatio);

    cv::Mat patched = ground.clone();
    Texture(size, 11).copyTo(patched, hole);
    const FillTexture like = MeasureFill(ToLab(patched), hole);
    EXPECT_GE(like.grain, kMinFillRatio);
    EXPECT_LE(like.grain, kMaxFillRatio);
    EXPECT_GE(like.structure, kMinFillRatio);
    EXPECT_LE(like.structure, kMaxFillRatio);
}

TEST(FloatingCheck, TurnsDownAPieceOnEmptyGroundAndKeepsOneOnGroundLikeItsOwn) {
    const cv::Size size(160, 160);
    const cv::Mat object = DiscMask(size, {80, 80}, 30);
    auto standing = [&](const cv::Mat& ground) {
        cv::Mat photo = ground.clone();
        photo.setTo(cv::Scalar(40, 60, 200), object);  // a red flower
        return ToLab(photo);
    };
    const Ground home = GroundOf(standing(Texture(size, 5)), object);
    const Ground meadow = GroundOf(standing(Texture(size, 6)), object);
    const Ground sky =
        GroundOf(standing(cv::Mat(size, CV_8UC3, cv::Scalar(230, 200, 170))), object);
    EXPECT_TRUE(Floats(home, sky));
    EXPECT_FALSE(Floats(home, meadow));

    // Same colour around, but empty where the object stood among things.
    const Ground flatGreen =
        GroundOf(standing(cv::Mat(size, CV_8UC3, cv::mean(Texture(size, 5)))), object);
    EXPECT_TRUE(Floats(home, flatGreen));
}

TEST(ColourVisionCheck, TurnsDownARecolourThatVanishesAndKeepsOneWithALightnessChange) {
    // Find, among the colours of a coarse grid, the one furthest (full colour vision) from a
    // red apple that a deuteranope still sees as the same: a hue-only recolour that vanishes.
    const cv::Vec3b apple(40, 60, 190);  // BGR
    cv::Mat grid(16 * 16, 16, CV_8UC3);
    for (int i = 0; i < grid.rows * grid.cols; ++i) {
        grid.at<cv::Vec3b>(i / 16, i % 16) = cv::Vec3b(static_cast<uchar>(8 + (i % 16) * 16),
                                                       static_cast<uchar>(8 + (i / 16 % 16) * 16),
                                                       static_cast<uchar>(8 + (i / 256) * 16));
    }
    const cv::Mat appleImage(1, 1, CV_8UC3, cv::Scalar(apple[0], apple[1], apple[2]));
    const cv::Vec3f appleLab = ToLab(appleImage).at<cv::Vec3f>(0, 0);
    const cv::Vec3f appleSeen =
        ToLab(SimulateColourVision(appleImage, ColourVision::Deuteranopia)).at<cv::Vec3f>(0, 0);
    const cv::Mat gridLab = ToLab(grid);
    const cv::Mat gridSeen = ToLab(SimulateColourVision(grid, ColourVision::Deuteranopia));
    cv::Vec3b confused = apple;
    double furthest = 0;
    for (int y = 0; y < grid.rows; ++y) {
        for (int x = 0; x < grid.cols; ++x) {
            const double seen = DeltaE2000(appleSeen, gridSeen.at<cv::Vec3f>(y, x));
            const double real = DeltaE2000(appleLab, gridLab.at<cv::Vec3f>(y, x));
            if (seen < 2.5 && real > furthest) furthest = real, confused = grid.at<cv::Vec3b>(y, x);
        }
    }
    ASSERT_GT(furthest, 15) << "a recolour a deuteranope cannot see";

    const cv::Size size(120, 120);
    const cv::Mat mask = DiscMask(size, {60, 60}, 35);
    const cv::Mat alpha = SoftAlpha(mask);
    cv::Mat a(size, CV_8UC3, cv::Scalar(200, 210, 215));
    a.setTo(cv::Scalar(apple[0], apple[1], apple[2]), mask);
    cv::Mat recoloured = a.clone();
    recoloured.setTo(cv::Scalar(confused[0], confused[1], confused[2]), mask);
    const cv::Mat b = Blend(a, recoloured, alpha);
    EXPECT_LT(SimulatedDeltaE(a, b, alpha, ColourVision::Deuteranopia), kMinSimulatedDeltaE);

    const cv::Mat darker = Blend(a, Lighter(recoloured, 70), alpha);
    EXPECT_GE(SimulatedDeltaE(a, darker, alpha, ColourVision::Deuteranopia), kMinSimulatedDeltaE);
    EXPECT_GE(SimulatedDeltaE(a, darker, alpha, ColourVision::Protanopia), kMinSimulatedDeltaE);

    Naturalness n;
    n.deutanDeltaE = SimulatedDeltaE(a, b, alpha, ColourVision::Deuteranopia);
    EXPECT_EQ(JudgeNaturalness(n), "fades for a deuteranope");
    n.deutanDeltaE = SimulatedDeltaE(a, darker, alpha, ColourVision::Deuteranopia);
    EXPECT_EQ(JudgeNaturalness(n), "");
}

TEST(BusynessCheck, AChangeThatStandsOutOnSkyDrownsInMoss) {
    const cv::Mat flat = ToLab(cv::Mat(100, 100, CV_8UC3, cv::Scalar(180, 150, 120)));
    // Moss, foliage, snowy branches: Clutter about 25 in the photographs.
    const cv::Mat moss = ToLab(Texture(cv::Size(100, 100), 8, 110, 110));
    ASSERT_GT(Clutter(moss), 20);
    const double change = 12;  // mean CIEDE2000 of the change
    EXPECT_GE(StandsOut(change, Clutter(flat)), kMinStandsOut);
    EXPECT_LT(StandsOut(change, Clutter(moss)), kMinStandsOut);
    EXPECT_GE(StandsOut(4 * change, Clutter(moss)), kMinStandsOut);  // a bold one still shows
}

TEST(BusynessCheck, ABusyPlaceNeedsALargerChangeThanAClearOne) {
    const double flat = Clutter(ToLab(cv::Mat(100, 100, CV_8UC3, cv::Scalar(180, 150, 120))));
    const double moss = Clutter(ToLab(Texture(cv::Size(100, 100), 8, 110, 110)));
    EXPECT_NEAR(MinFindableArea(flat), kMinChangedArea, 1);
    EXPECT_GT(MinFindableArea(moss), 3 * kMinChangedArea);

    Naturalness n;  // a change of 60 × 60 pixels
    n.changedArea = 3600;
    n.findableArea = MinFindableArea(flat);
    EXPECT_EQ(JudgeNaturalness(n), "");
    n.findableArea = MinFindableArea(moss);
    EXPECT_EQ(JudgeNaturalness(n), "too small for how busy its place is");
}

TEST(MirrorCheck, TurnsDownASymmetricRegionAndKeepsALopsidedOne) {
    const cv::Size size(100, 80);
    cv::Mat mask = cv::Mat::zeros(size, CV_8U);
    cv::ellipse(mask, cv::Point(50, 40), cv::Size(40, 30), 0, 0, 360, 255, cv::FILLED);
    cv::Mat vase(size, CV_8UC3, cv::Scalar(90, 140, 60));
    vase.setTo(cv::Scalar(30, 90, 200), mask);
    cv::line(vase, {50, 10}, {50, 70}, cv::Scalar(20, 20, 20), 5);  // on the axis
    EXPECT_LT(MirrorAsymmetry(ToLab(vase), mask), kMinMirrorAsymmetry);

    cv::Mat jug = vase.clone();
    cv::circle(jug, {25, 40}, 14, cv::Scalar(220, 220, 230), cv::FILLED);  // a handle, one side
    EXPECT_GE(MirrorAsymmetry(ToLab(jug), mask), kMinMirrorAsymmetry);

    Naturalness n;
    n.asymmetry = MirrorAsymmetry(ToLab(vase), mask);
    EXPECT_EQ(JudgeNaturalness(n), "mirror of a symmetric region");
}

TEST(FaceCheck, FindsThePeopleInAGroupPhotographAndNoneInObjects) {
    const std::filesystem::path group =
        std::filesystem::path(QM_SOURCE_DIR) / "photos/images/020-solvay-1927.jpg";
    if (!std::filesystem::exists(group)) GTEST_SKIP() << "no group photograph";
    const std::vector<cv::Rect> faces = FindFaces(LoadPhoto(group.string()));
    // Twenty-nine people in three rows; the faces in the back rows are about 20 pixels high.
    ASSERT_GE(faces.size(), 18u);
    const cv::Rect& face = faces.front();
    const cv::Rect onFace(face.x + face.width / 2 - 40, face.y + face.height / 2 - 40, 80, 80);
    EXPECT_TRUE(OverFace(onFace, faces));
    EXPECT_FALSE(OverFace(cv::Rect(face.x - 500, face.y, 10, 10), {face}));

    EXPECT_TRUE(FindFaces(SyntheticPhoto(1)).empty());

    Naturalness n;
    n.overFace = true;
    EXPECT_EQ(JudgeNaturalness(n), "over a face");
}

TEST(Naturalness, ACleanCandidatePassesEveryCheck) {
    EXPECT_EQ(JudgeNaturalness(Naturalness{}), "");
    for (const std::string& reason : NaturalnessReasons())
        EXPECT_FALSE(reason.empty());
}

// The last resort keeps, of the candidates that failed a check, the least unnatural: an object
// that only hides too well before a smear, a smear before a seam, and a change of lightness
// with a seam (a blob on a sky or a wall) never.
TEST(LastResort, PrefersObjectEditsAndNeverKeepsALightnessBlob) {
    const std::vector<std::string>& r = NaturalnessReasons();
    Segment object;
    object.edgeShare = 0.8;
    object.contrast = 20;
    object.commonness = 0.05;
    object.colour = cv::Vec3f(50, 20, 10);
    Segment background = object;
    background.edgeShare = 0.1;  // no outline of its own
    Naturalness drowned, smeared, seamed;
    drowned.standsOut = 1.0;
    smeared.hasFill = true;
    smeared.fill.grain = 0.3;
    seamed.seam = 3;
    const double hides = Unnaturalness(drowned, r[5], EditKind::Remove, object);
    const double smear = Unnaturalness(smeared, r[3], EditKind::Remove, object);
    const double seam = Unnaturalness(seamed, r[2], EditKind::Move, object);
    EXPECT_LT(hides, smear);
    EXPECT_LT(smear, seam);
    EXPECT_LT(hides, Unnaturalness(drowned, r[5], EditKind::Remove, background));
    EXPECT_LT(hides, Unnaturalness(drowned, r[5], EditKind::Brightness, object));
    Naturalness deeper = drowned;  // further past the bar
    deeper.standsOut = 0.3;
    EXPECT_LT(hides, Unnaturalness(deeper, r[5], EditKind::Remove, object));
    EXPECT_TRUE(Waivable(EditKind::Remove, r[2]));
    EXPECT_FALSE(Waivable(EditKind::Brightness, r[2]));
    EXPECT_TRUE(Waivable(EditKind::Brightness, r[5]));
    EXPECT_FALSE(Waivable(EditKind::Remove, r[0]));  // over a face
}

}  // namespace
}  // namespace qm
