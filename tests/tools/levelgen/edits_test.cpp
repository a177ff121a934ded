// Edits on objects: a recolour takes a hue of the photograph's own and changes lightness too,
// a brightness change keeps the object's colour, a mirror needs a lopsided object that its
// mirror image covers, a removal needs ground to fill from, and blown-out white is left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "tools/levelgen/checks.h"
#include "tools/levelgen/edits.h"
#include "tools/levelgen/regions.h"

namespace qm {
namespace {

// A photograph-sized picture: a grey-green table with blue cups (the palette) and one red
// apple in the middle, each with a darker rim so their outlines are edges.
struct Table {
    cv::Mat photo;
    Segment apple;
};

Table MakeTable(bool lopsided) {
    Table t;
    t.photo = cv::Mat(800, 1200, CV_8UC3, cv::Scalar(120, 140, 130));
    for (int i = 0; i < 6; ++i) {
        const cv::Point c(150 + 180 * i, 150);
        cv::circle(t.photo, c, 55, cv::Scalar(200, 90, 40), cv::FILLED);
        cv::circle(t.photo, c, 55, cv::Scalar(120, 50, 20), 4);
    }
    const cv::Point centre(600, 450);
    cv::circle(t.photo, centre, 70, cv::Scalar(40, 40, 190), cv::FILLED);
    cv::circle(t.photo, {600, 420}, 18, cv::Scalar(120, 130, 235), cv::FILLED);  // a highlight
    if (lopsided) cv::circle(t.photo, {565, 450}, 30, cv::Scalar(30, 120, 60), cv::FILLED);
    cv::circle(t.photo, centre, 70, cv::Scalar(20, 20, 90), 4);

    Segment& s = t.apple;
    s.box = cv::Rect(centre.x - 72, centre.y - 72, 145, 145);
    s.mask = cv::Mat::zeros(s.box.size(), CV_8U);
    cv::circle(s.mask, centre - s.box.tl(), 70, 255, cv::FILLED);
    s.area = cv::countNonZero(s.mask);
    s.contrast = 40;
    s.saturation = 150;
    s.texture = 8;
    s.edgeShare = 1;
    const cv::Scalar mean = cv::mean(ToLab(t.photo(s.box)), s.mask);
    s.colour = cv::Vec3f(float(mean[0]), float(mean[1]), float(mean[2]));
    return t;
}

// The apple alone on a white cloth `side` pixels square in a black room.
Table OnCloth(int side) {
    Table t = MakeTable(false);
    t.photo.setTo(cv::Scalar(10, 10, 10));
    cv::rectangle(t.photo, cv::Rect(600 - side / 2, 450 - side / 2, side, side),
                  cv::Scalar(235, 235, 235), cv::FILLED);
    cv::circle(t.photo, {600, 450}, 70, cv::Scalar(40, 40, 190), cv::FILLED);
    return t;
}

double Hue(const cv::Scalar& lab) {
    double h = std::atan2(lab[2], lab[1]) * 180 / CV_PI;
    return h < 0 ? h + 360 : h;
}

TEST(ObjectEdits, RecolourTakesAHueOfThePhotographAndChangesLightness) {
    const Table t = MakeTable(false);
    const cv::Mat lab = ToLab(t.photo);
    Rng rng(7);
    const std::optional<Edit> e = ApplyEdit(EditKind::Recolour, t.photo, lab, t.apple, {}, rng);
    ASSERT_TRUE(e.has_value());
    const cv::Scalar before = cv::mean(lab(e->window), e->mask);
    const cv::Scalar after = cv::mean(ToLab(e->edited), e->mask);
    EXPECT_GE(std::abs(after[0] - before[0]), 8) << "lightness changes with the hue";
    const cv::Scalar cup = cv::mean(lab(cv::Rect(120, 120, 60, 60)));
    const double d = std::fmod(std::abs(Hue(after) - Hue(cup)), 360.0);
    EXPECT_LT(std::min(d, 360 - d), 25) << "the apple takes the cups' blue, no made-up hue";
}

TEST(ObjectEdits, MirrorsOnlyALopsidedObject) {
    for (bool lopsided : {false, true}) {
        const Table t = MakeTable(lopsided);
        Rng rng(3);
        const std::optional<Edit> e =
            ApplyEdit(EditKind::Mirror, t.photo, ToLab(t.photo), t.apple, {}, rng);
        EXPECT_EQ(e.has_value(), lopsided) << (lopsided ? "lopsided" : "symmetric");
    }
}

double Chroma(const cv::Scalar& lab) { return std::hypot(lab[1], lab[2]); }

TEST(ObjectEdits, BrightnessLightsTheObjectKeepingItsColour) {
    const Table t = MakeTable(false);
    const cv::Mat lab = ToLab(t.photo);
    Rng rng(5);
    const std::optional<Edit> e = ApplyEdit(EditKind::Brightness, t.photo, lab, t.apple, {}, rng);
    ASSERT_TRUE(e.has_value());
    const cv::Scalar before = cv::mean(lab(e->window), e->mask);
    const cv::Scalar after = cv::mean(ToLab(e->edited), e->mask);
    EXPECT_GE(std::abs(after[0] - before[0]), 14) << "a change a player sees";
    const double d = std::abs(Hue(after) - Hue(before));
    EXPECT_LT(std::min(d, 360 - d), 8) << "still a red apple";
    EXPECT_GT(Chroma(after), 0.75 * Chroma(before)) << "not washed out to grey";
}

TEST(ObjectEdits, LightensOnlyWholeObjectsUnlessAPhotographHasNoOtherPlaces) {
    const Table t = MakeTable(false);
    Segment oval = t.apple;  // an oval cut from a sky or a bokeh
    oval.piece = true;
    oval.cutShare = 0.6;
    Segment wall = t.apple;  // an even patch of background, no edge of its own
    wall.edgeShare = 0.1;
    EXPECT_TRUE(Suits(EditKind::Brightness, t.apple, false));
    for (const Segment* s : {&oval, &wall}) {
        EXPECT_FALSE(Suits(EditKind::Brightness, *s, false)) << "a blob on the background";
        EXPECT_TRUE(Suits(EditKind::Brightness, *s, false, false)) << "as a last resort";
    }
}

TEST(ObjectEdits, OnlyAThingOnEvenGroundIsTakenAwayOrMoved) {
    // A thing wedged among other things leaves a hole their parts would fill; copied, grown or
    // recoloured it stays where it was.
    const Table t = MakeTable(false);
    Segment wedged = t.apple;
    wedged.groundSpread = 2 * kMaxRemovalGroundSpread;
    for (EditKind kind : {EditKind::Remove, EditKind::Move}) {
        SCOPED_TRACE(KindName(kind));
        EXPECT_TRUE(Suits(kind, t.apple));
        EXPECT_FALSE(Suits(kind, wedged));
        EXPECT_TRUE(Suits(kind, wedged, false, false)) << "for a photograph with no other places";
    }
    for (EditKind kind : {EditKind::Duplicate, EditKind::Resize, EditKind::Recolour})
        EXPECT_TRUE(Suits(kind, wedged)) << KindName(kind);
}

TEST(ObjectEdits, MirrorsOnlyWhatItsMirrorImageCovers) {
    Table t = MakeTable(true);
    Segment half = t.apple;  // the left half of the apple: mirrored, it leaves the left bare
    half.mask = t.apple.mask.clone();
    half.mask.colRange(half.mask.cols / 2, half.mask.cols).setTo(0);
    Rng rng(3);
    EXPECT_FALSE(ApplyEdit(EditKind::Mirror, t.photo, ToLab(t.photo), half, {}, rng));
    EXPECT_TRUE(ApplyEdit(EditKind::Mirror, t.photo, ToLab(t.photo), t.apple, {}, rng));
}

TEST(ObjectEdits, RemovesOnlyWhereNeighbouringGroundCanFillTheHole) {
    // The apple on a small white cloth in a black room: no stretch of the photograph next to
    // it has ground like the cloth to lend, and a smooth fill would read as a smear.
    const Table t = OnCloth(190);
    const cv::Mat lab = ToLab(t.photo);
    Rng rng(1);
    EXPECT_FALSE(ApplyEdit(EditKind::Remove, t.photo, lab, t.apple, {}, rng));
    EXPECT_TRUE(ApplyEdit(EditKind::Remove, t.photo, lab, t.apple, {}, rng, {}, true))
        << "a photograph with no other places may still have it";
    EXPECT_TRUE(ApplyEdit(EditKind::Remove, MakeTable(false).photo, ToLab(MakeTable(false).photo),
                          t.apple, {}, rng))
        << "on the table, the table lends its ground";
}

TEST(ObjectEdits, AThingGrownWhereItStandsNeedsNoFill) {
    // The apple on its small white cloth in a black room again: nothing could fill where it
    // stood, but grown it covers all of that, so only a shrunk apple is turned down.
    const Table t = OnCloth(260);
    const cv::Mat lab = ToLab(t.photo);
    int grown = 0;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        Rng rng(seed);
        const std::optional<Edit> e = ApplyEdit(EditKind::Resize, t.photo, lab, t.apple, {}, rng);
        if (!e) continue;
        ++grown;
        EXPECT_GT(cv::countNonZero(e->placed), 1.5 * t.apple.area) << "only grown ones are made";
        EXPECT_TRUE(e->filled.empty()) << "nothing was painted out";
        // Around the grown apple the photograph is as it was.
        cv::Mat changed;
        cv::absdiff(e->edited, t.photo(e->window), changed);
        cv::transform(changed, changed, cv::Matx13f(1, 1, 1));
        EXPECT_EQ(cv::countNonZero((changed > 0) & ~e->mask), 0);
    }
    EXPECT_GT(grown, 0);
}

TEST(ObjectEdits, BlownOutWhiteSuitsNoEdit) {
    Table t = MakeTable(false);
    EXPECT_TRUE(IsObject(t.apple));
    Segment white = t.apple;
    white.colour = cv::Vec3f(96, 1, 2);  // a backlit gap, an overexposed sky
    EXPECT_FALSE(IsObject(white));
    for (EditKind kind :
         {EditKind::Remove, EditKind::Recolour, EditKind::Brightness, EditKind::Mirror,
          EditKind::Resize, EditKind::Move, EditKind::Duplicate}) {
        EXPECT_TRUE(Suits(kind, t.apple)) << KindName(kind);
        EXPECT_FALSE(Suits(kind, white, false)) << KindName(kind);
    }
}

}  // namespace
}  // namespace qm
