// Colour distance against published reference pairs, and the verdicts of the checks.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tools/levelgen/checks.h"
#include "tools/levelgen/scoring.h"

namespace qm {
namespace {

// Pairs from Sharma, Wu and Dalal's CIEDE2000 test data.
TEST(DeltaE2000, MatchesReferencePairs) {
    struct Pair {
        cv::Vec3f a, b;
        double expected;
    };
    const Pair pairs[] = {
        {{50, 2.6772f, -79.7751f}, {50, 0, -82.7485f}, 2.0425},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.5f, 0}, {73, 25, -18}, 27.1492},
        {{50, 2.5f, 0}, {50, 0, -2.5f}, 4.3065},
        {{60.2574f, -34.0099f, 36.2677f}, {60.4626f, -34.1751f, 39.4387f}, 1.2644},
        {{22.7233f, 20.0904f, -46.694f}, {23.0331f, 14.973f, -42.5619f}, 2.0373},
    };
    // Each pair is measured both ways round, because the distance must not depend on which colour
    // comes first.
    for (const Pair& p : pairs) {
        EXPECT_NEAR(DeltaE2000(p.a, p.b), p.expected, 1e-3);
        EXPECT_NEAR(DeltaE2000(p.b, p.a), p.expected, 1e-3);
    }
}

// The generator's own conversion against published L*a*b* values of sRGB colours, and back.
TEST(ToLab, MatchesPublishedValuesAndComesBack) {
    // OpenCV keeps channels in the order blue, green, red, so {0, 0, 255} is red.
    struct Case {
        cv::Vec3b bgr;
        cv::Vec3f lab;
    };
    const Case cases[] = {
        {{255, 255, 255}, {100, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 0, 255}, {53.24f, 80.09f, 67.20f}},    // red
        {{0, 255, 0}, {87.73f, -86.18f, 83.18f}},   // green
        {{255, 0, 0}, {32.30f, 79.19f, -107.86f}},  // blue
        {{119, 119, 119}, {50.03f, 0, 0}},          // mid grey
        {{1, 1, 1}, {0.27f, 0, 0}},                 // below the cube root's range
    };
    for (const Case& c : cases) {
        // ToLab takes an image, so each colour is wrapped in a picture of one pixel.
        const cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(c.bgr[0], c.bgr[1], c.bgr[2]));
        const cv::Vec3f lab = ToLab(pixel).at<cv::Vec3f>(0, 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(lab[k], c.lab[k], 0.1) << c.bgr << " channel " << k;
        // The L*a*b* values may be 0.1 off, but the way back must round to exactly the same bytes.
        EXPECT_EQ(FromLab(ToLab(pixel)).at<cv::Vec3b>(0, 0), c.bgr);
    }
    // B in L*a*b* from A's: only the changed pixels converted, the same as converting B.
    cv::Mat a(20, 30, CV_8UC3), b;
    // The upper bound is exclusive, so the bytes run from 0 to 255.
    cv::randu(a, 0, 256);
    b = a.clone();
    // Covers 10 x 8 = 80 of the 600 pixels; the others stay equal to those of `a`.
    cv::rectangle(b, cv::Rect(5, 5, 10, 8), cv::Scalar(30, 200, 90), cv::FILLED);
    cv::Mat diff;
    cv::absdiff(ToLabOver(b, a, ToLab(a)), ToLab(b), diff);
    // No tolerance here: the short way must give the very same floats. countNonZero takes a single
    // channel, so reshape lays the three channels side by side first.
    EXPECT_EQ(cv::countNonZero(diff.reshape(1) > 0), 0);
}

TEST(Judge, TurnsDownWhatAPlayerCouldNotFairlyFind) {
    // A measure that passes every check. The variants below spoil one property each, so a wrong
    // verdict points to the check behind it.
    Measure good;
    good.meanDeltaE = 20;
    good.changedArea = 6000;
    good.ssimLightness = 0.6;
    good.meanDeltaL = 12;
    struct Case {
        const char* what;
        Measure m;
        bool colourOnly;
        std::string verdict;
    };
    Measure subtle = good, small = good, glaring = good, leaks = good, hueOnly = good;
    subtle.meanDeltaE = 4;
    small.changedArea = 500;
    glaring.meanDeltaE = 60;
    leaks.outsideChanged = 1;
    // High similarity in lightness together with a small mean difference in lightness stands for a
    // change of hue alone.
    hueOnly.ssimLightness = 0.99;
    hueOnly.meanDeltaL = 1;
    // An empty verdict means accepted. The last two cases share one measure, so the colour-only
    // flag alone must decide between them.
    const Case cases[] = {
        {"fair", good, false, ""},
        {"too little colour change", subtle, false, "too subtle"},
        {"too few pixels changed", small, false, "too subtle"},
        {"glaring", glaring, false, "glaring"},
        {"changes outside", leaks, false, "changes pixels outside its mask"},
        {"hue alone, counted as colour-only", hueOnly, true, ""},
        {"hue alone, not counted", hueOnly, false, "invisible without colour vision"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Judge(c.m, c.colourOnly), c.verdict) << c.what;
}

TEST(Ssim, IsOneForSameImageAndLowForUnrelatedOnes) {
    // Two separate random fills have no structure in common, so their similarity must come out
    // near 0, while an image against itself gives 1.
    cv::Mat a(64, 64, CV_32F), b(64, 64, CV_32F);
    cv::randu(a, 0, 100);
    cv::randu(b, 0, 100);
    EXPECT_NEAR(Ssim(a, a), 1.0, 1e-6);
    EXPECT_LT(Ssim(a, b), 0.2);
}

TEST(Clutter, CountsManySmallChangesMoreThanOneOutline) {
    cv::Mat flat(64, 64, CV_32FC3, cv::Scalar(50, 0, 0));
    cv::Mat edge = flat.clone();
    // One upright border at x = 32, where lightness steps from 50 to 90.
    edge(cv::Rect(32, 0, 32, 64)).setTo(cv::Scalar(90, 0, 0));
    cv::Mat busy = flat.clone();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // A chequerboard of 2 x 2 squares: (0, 0) stays at 50 and (2, 0) becomes 70. Its steps
            // of 20 are half as strong as the single outline's 40, so a higher clutter must come
            // from their number.
            if ((x / 2 + y / 2) % 2) busy.at<cv::Vec3f>(y, x)[0] = 70;
        }
    }
    EXPECT_NEAR(Clutter(flat), 0, 1e-6);
    EXPECT_GT(Clutter(busy), 2 * Clutter(edge));
}

TEST(DifferenceDifficulty, GrowsWithClutterAndShrinksWithSizeAndContrast) {
    // The picture has 960000 pixels, so the changed area of 12000 is 1.25 percent of it and the
    // bigger one, 30000, a little over 3 percent.
    const cv::Size picture(1200, 800);
    Measure m;
    m.meanDeltaE = 15;
    m.changedArea = 12000;
    // The comparisons below change one input at a time against this base, so each shows the
    // direction of a single influence.
    const double base = DifferenceDifficulty(m, 8, 0.3, picture);
    Measure bigger = m, stronger = m;
    bigger.changedArea = 30000;
    stronger.meanDeltaE = 30;
    EXPECT_GT(DifferenceDifficulty(m, 25, 0.3, picture), base);  // in a busy place
    EXPECT_LT(DifferenceDifficulty(m, 2, 0.3, picture), base);   // on a clear sky
    EXPECT_LT(DifferenceDifficulty(bigger, 8, 0.3, picture), base);
    EXPECT_LT(DifferenceDifficulty(stronger, 8, 0.3, picture), base);
    EXPECT_LT(DifferenceDifficulty(m, 8, 0.6, picture), base);  // where the eye goes first
    // The difficulty must stay within 0 to 1 from no clutter at all up to far more than the base's
    // 8.
    for (double clutter : {0.0, 5.0, 50.0}) {
        const double d = DifferenceDifficulty(m, clutter, 0.3, picture);
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 1);
    }
}

}  // namespace
}  // namespace qm
