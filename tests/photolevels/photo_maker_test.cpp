// The level maker: the checks a player's photograph passes, and whole levels made through the
// module the game loads on first use.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "photolevels/maker/photo_checks.h"
#include "photolevels/photo_maker.h"
#include "platform/base/engine.h"
#include "platform/bundle/bundle.h"
#include "tests/photolevels/photo_files.h"
#include "tests/tools/levelgen/synthetic_photo.h"
#include "tools/levelgen/image_io.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace photo_test;

// The mean of the three channels' differences, on the 0 to 255 scale. Pictures of different sizes
// get 255, the largest value possible, so they fail a threshold instead of making absdiff throw.
double MeanDifference(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size()) return 255;
    cv::Mat d;
    cv::absdiff(a, b, d);
    const cv::Scalar m = cv::mean(d);
    return (m[0] + m[1] + m[2]) / 3;
}

// Waits for the job off the frame (a test has no frame to keep smooth).
void Finish(const PhotoMaking& making) {
    // The limit keeps a stuck job from hanging the whole run. The assertion after the loop then
    // reports it, though it ends this helper and not the calling test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!making.Done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(making.Done());
}

TEST(PlayerPhoto, ExifOrientationIsApplied) {
    const fs::path dir = TempDir("exif");
    const cv::Mat upright = SyntheticPhoto(3);  // 1200 x 800, as the player sees it
    // Orientation 6: stored turned a quarter anti-clockwise, to be shown turned clockwise;
    // 8 the other way; 3 upside down.
    const struct {
        int orientation;
        cv::RotateFlags stored;
    } cases[] = {
        {6, cv::ROTATE_90_COUNTERCLOCKWISE}, {8, cv::ROTATE_90_CLOCKWISE}, {3, cv::ROTATE_180}};
    for (const auto& c : cases) {
        // For 6 and 8 the stored picture is 800 x 1200, so the size checks below fail if the tag
        // is ignored. For 3 the size is the same either way, and the pixel difference has to tell.
        cv::Mat stored;
        cv::rotate(upright, stored, c.stored);
        const fs::path file = dir / ("turned" + std::to_string(c.orientation) + ".jpg");
        Write(file, JpegWithOrientation(stored, c.orientation));
        const PhotoCheck read = ReadPlayerPhoto(file);
        ASSERT_EQ(read.why, "") << c.orientation;
        EXPECT_EQ(read.image.cols, 1200) << c.orientation;
        EXPECT_EQ(read.image.rows, 800) << c.orientation;
        // The margin of 4 leaves room for JPEG loss; a picture turned the wrong way has the right
        // size but should differ by far more.
        EXPECT_LT(MeanDifference(read.image, upright), 4) << c.orientation;
    }
}

TEST(PlayerPhoto, ScaledAndCroppedToThreeByTwoWhateverItsShape) {
    const fs::path dir = TempDir("shapes");
    const cv::Mat base = SyntheticPhoto(4);
    // The shapes are 4:3, a tall portrait, and one a single pixel over the 600 x 400 minimum on
    // both sides, whose ratio of 1.499 is just short of 3:2.
    for (const cv::Size size : {cv::Size(4000, 3000), cv::Size(900, 1600), cv::Size(601, 401)}) {
        cv::Mat photo;
        cv::resize(base, photo, size);
        const fs::path file = dir / (std::to_string(size.width) + ".png");
        WritePng(file, photo);
        const PhotoCheck read = ReadPlayerPhoto(file);
        ASSERT_EQ(read.why, "") << size;
        const cv::Mat level = CropToLevel(read.image);
        EXPECT_EQ(level.cols, kLevelWidth);
        EXPECT_EQ(level.rows, kLevelHeight);
    }
}

TEST(PlayerPhoto, RefusedWithAReason) {
    const fs::path dir = TempDir("refused");
    cv::Mat tiny;
    cv::resize(SyntheticPhoto(5), tiny, cv::Size(300, 200));
    WritePng(dir / "tiny.png", tiny);
    // cv::Mat takes rows first, so this is 350 wide and 900 tall, while the message gives the
    // width first. At 350 it is below even the shorter side a level needs.
    WritePng(dir / "narrow.png", cv::Mat(900, 350, CV_8UC3, cv::Scalar(10, 200, 30)));
    // The name says JPEG but the bytes do not, so the refusal has to come from the content and not
    // from the extension.
    Write(dir / "notes.jpg", {'h', 'e', 'l', 'l', 'o'});
    std::vector<unsigned char> gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    Write(dir / "anim.gif", gif);
    std::vector<unsigned char> broken = JpegWithOrientation(SyntheticPhoto(6), 1);
    // The first 400 bytes keep the start of file and the Exif segment, so the file still passes as
    // a JPEG and the refusal comes from decoding it.
    broken.resize(400);
    Write(dir / "broken.jpg", broken);
    const struct {
        const char* file;
        const char* why;
    } cases[] = {
        {"tiny.png", "The photograph is only 300 x 200 pixels: a level needs at least 600 x 400."},
        {"narrow.png",
         "The photograph is only 350 x 900 pixels: a level needs at least 600 x 400."},
        {"notes.jpg", "Only JPEG and PNG pictures can be made into levels."},
        {"anim.gif", "Only JPEG and PNG pictures can be made into levels."},
        {"broken.jpg", "The picture is damaged and cannot be decoded."},
    };
    for (const auto& c : cases) {
        const PhotoCheck read = ReadPlayerPhoto(dir / c.file);
        EXPECT_EQ(read.why, c.why) << c.file;
        EXPECT_TRUE(read.image.empty()) << c.file;
    }
    EXPECT_NE(ReadPlayerPhoto(dir / "missing.png").why.find("cannot be read"), std::string::npos);
}

TEST(PlayerPhoto, FlatPicturesAreRefusedAndTheLevelPhotographsPass) {
    const std::string flat =
        "The photograph is almost all one flat colour: it has too little detail to hide ten "
        "differences in. Try one with more objects in it.";
    cv::Mat blank(kLevelHeight, kLevelWidth, CV_8UC3, cv::Scalar(250, 250, 250));
    cv::Mat gradient(kLevelHeight, kLevelWidth, CV_8UC3);
    // Each row is one colour, with blue rising from 0 at the top to just under 255: many shades,
    // but no edge to hide a difference at.
    for (int y = 0; y < gradient.rows; ++y)
        gradient.row(y).setTo(cv::Scalar(y * 255 / gradient.rows, 120, 60));
    // A plain cv::Mat copy shares its pixels, so without clone the circle would be drawn into
    // blank as well. The disc has a sharp edge but covers only about 2800 pixels.
    cv::Mat speck = blank.clone();
    cv::circle(speck, {600, 400}, 30, cv::Scalar(0, 0, 0), cv::FILLED);
    for (const cv::Mat* picture : {&blank, &gradient, &speck})
        EXPECT_EQ(FlatnessProblem(*picture), flat);
    EXPECT_EQ(FlatnessProblem(SyntheticPhoto(7)), "");
    int checked = 0;
    // imread gives an empty picture for a file it cannot decode, and such files are passed over.
    // The count afterwards keeps a folder without pictures from passing unnoticed.
    for (const auto& entry : fs::directory_iterator(fs::path(QM_SOURCE_DIR) / "photos/images")) {
        const cv::Mat photo = cv::imread(entry.path().string(), cv::IMREAD_COLOR);
        if (photo.empty()) continue;
        EXPECT_EQ(FlatnessProblem(CropToLevel(photo)), "") << entry.path().filename();
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

class PhotoMakerTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a job that a test left going is cancelled and joined
    // before the next test starts.
    void TearDown() override { Engine::Current().Reset(); }
};

TEST_F(PhotoMakerTest, MakesABundleOfTenDifferencesFromATurnedJpeg) {
    const fs::path dir = TempDir("make");
    cv::Mat stored;
    // Stored a quarter turn anti-clockwise and tagged 6, so the level is landscape only if the
    // maker applies the tag.
    cv::rotate(SyntheticPhoto(1), stored, cv::ROTATE_90_COUNTERCLOCKWISE);
    Write(dir / "holiday.jpg", JpegWithOrientation(stored, 6));
    auto making = PhotoMaker::Start(dir / "holiday.jpg", dir / "holiday.bundle");
    Finish(*making);
    ASSERT_TRUE(making->Made()) << making->Message();
    EXPECT_EQ(making->Progress(), 1.0f);
    auto bundle = Bundle::Open(dir / "holiday.bundle");
    ASSERT_TRUE(bundle) << bundle.error();
    const BundleSprite* photo = (*bundle)->FindSprite("level1");
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->textureWidth, kLevelWidth);  // upright: landscape, as the player saw it
    EXPECT_EQ(photo->textureHeight, kLevelHeight);
    EXPECT_EQ((*bundle)->SubSprites("level1d").size(), 10u);
    // The level is written under this second name while it is being made; nothing may be left
    // there once the bundle stands.
    EXPECT_FALSE(fs::exists(dir / "holiday.bundle.making"));
}

TEST_F(PhotoMakerTest, RefusedPhotographsLeaveNoBundle) {
    const fs::path dir = TempDir("refuse");
    cv::Mat tiny;
    cv::resize(SyntheticPhoto(2), tiny, cv::Size(240, 160));
    WritePng(dir / "tiny.png", tiny);
    // 2000 x 1500 passes the size check, so this one reaches the test for flatness.
    Write(dir / "blank.jpg",
          JpegWithOrientation(cv::Mat(1500, 2000, CV_8UC3, cv::Scalar(255, 255, 255)), 1));
    const struct {
        const char* file;
        const char* starts;
    } cases[] = {{"tiny.png", "The photograph is only 240 x 160 pixels"},
                 {"blank.jpg", "The photograph is almost all one flat colour"}};
    for (const auto& c : cases) {
        auto making = PhotoMaker::Start(dir / c.file, dir / "out.bundle");
        Finish(*making);
        EXPECT_FALSE(making->Made()) << c.file;
        // rfind with position 0 can match only at the start, so 0 means that the message begins
        // with this text; the rest of it is not checked.
        EXPECT_EQ(making->Message().rfind(c.starts, 0), 0u) << making->Message();
        EXPECT_FALSE(fs::exists(dir / "out.bundle")) << c.file;
    }
}

TEST_F(PhotoMakerTest, CancelledBeforeTheGeneratorRunsWritesNothing) {
    const fs::path dir = TempDir("cancel");
    WritePng(dir / "garden.png", SyntheticPhoto(8));
    auto making = PhotoMaker::Start(dir / "garden.png", dir / "garden.bundle");
    // Cancel is a request and does not wait, so the job still has to reach Done before its outcome
    // and its files can be checked.
    making->Cancel();
    Finish(*making);
    EXPECT_TRUE(making->Cancelled());
    EXPECT_FALSE(making->Made());
    EXPECT_FALSE(fs::exists(dir / "garden.bundle"));
}

// The bar follows the generator's own steps, and a cancel while it is searching stops it
// there: the job ends well before the generator's share of the work is done.
TEST_F(PhotoMakerTest, CancelledWhileGeneratingStopsThereAndWritesNothing) {
    const fs::path dir = TempDir("cancel-mid");
    WritePng(dir / "garden.png", SyntheticPhoto(8));
    auto making = PhotoMaker::Start(dir / "garden.png", dir / "garden.bundle");
    // Starting from 0 makes the first movement count as a change. More than three entries at the
    // end therefore mean at least three separate steps were seen.
    std::vector<float> seen = {0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    // The loop also ends if the job finishes or the time runs out below one half; the check of
    // cancelledAt further down tells those cases from a real cancel midway.
    while (!making->Done() && making->Progress() < 0.5f &&
           std::chrono::steady_clock::now() < deadline) {
        if (making->Progress() != seen.back()) seen.push_back(making->Progress());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const float cancelledAt = making->Progress();
    making->Cancel();
    Finish(*making);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.size(), 3u);  // the bar moved in steps, not in one jump
    EXPECT_TRUE(making->Cancelled()) << making->Message();
    EXPECT_GE(cancelledAt, 0.5f);
    // Progress may still move between the cancel and the job noticing it, so this is an upper
    // bound and not a comparison with cancelledAt.
    EXPECT_LT(making->Progress(), 0.85f);  // the generator did not run to its end
    EXPECT_FALSE(fs::exists(dir / "garden.bundle"));
    EXPECT_FALSE(fs::exists(dir / "garden.bundle.making"));
}

TEST_F(PhotoMakerTest, TheRunsEndWaitsForAJobStillGoing) {
    const fs::path dir = TempDir("reset");
    WritePng(dir / "garden.png", SyntheticPhoto(9));
    auto making = PhotoMaker::Start(dir / "garden.png", dir / "garden.bundle");
    Engine::Current().Reset();  // cancels and joins: nothing runs past the run
    // There is no Finish here: the job must be done by the time Reset returns. The handle outlives
    // the reset, so it can still be asked.
    EXPECT_TRUE(making->Done());
}

}  // namespace
}  // namespace qm
