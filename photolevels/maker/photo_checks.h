#pragma once
// The checks a player's photograph passes before the level generator sees it, each failing
// with one sentence for the player. Kept apart from the module's entry point so the tests can
// run them on pictures they make.
#include <filesystem>
#include <opencv2/core.hpp>
#include <string>

namespace qm {

// The smallest photograph a level is made from (pixels, either way round); smaller ones would
// be blown up past their detail.
constexpr int kMinPhotoLongSide = 600;
constexpr int kMinPhotoShortSide = 400;

// The flatness test: a pixel is detailed where the Sobel gradient of its grey level exceeds
// kDetailEdge; a photograph needs kMinDetailShare of them and a grey-level spread (standard
// deviation, 0..255) of kMinSpread. Every one of the 99 level photographs passes by far.
constexpr float kDetailEdge = 20;
constexpr double kMinDetailShare = 0.01;  // the flattest of the 99 (clouds): 0.036
constexpr double kMinSpread = 8;

struct PhotoCheck {
    cv::Mat image;    // BGR, upright (the EXIF orientation applied)
    std::string why;  // empty when the photograph can be used
};

// Reads a JPEG or PNG file the player chose. Other formats, unreadable files and pictures
// smaller than the minimum are refused.
PhotoCheck ReadPlayerPhoto(const std::filesystem::path& path);

// Why a photograph at level size is too flat to hide ten differences in (blank, one colour,
// fog); empty when it has detail enough.
std::string FlatnessProblem(const cv::Mat& levelPhoto);

}  // namespace qm
