#pragma once
// Reading photographs and writing the level's images with fixed encoder settings, so the same
// pixels always give the same bytes.
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace qm {

constexpr int kLevelWidth = 1200;  // photograph pixels, shared by every level (3:2)
constexpr int kLevelHeight = 800;

// Reads a photograph and centre-crops and scales it to kLevelWidth x kLevelHeight (BGR).
// Throws std::runtime_error with a readable message when the file cannot be read or is
// smaller than half the level size.
cv::Mat LoadPhoto(const std::string& path);

// Crops the largest centred 3:2 rectangle and scales it to the level size.
cv::Mat CropToLevel(const cv::Mat& bgr);

std::vector<unsigned char> EncodeJpeg(const cv::Mat& bgr, int quality);
std::vector<unsigned char> EncodePng(const cv::Mat& image);
cv::Mat DecodeImage(const std::vector<unsigned char>& bytes, int flags);

// Writes bytes to a file (throws on failure).
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);

}  // namespace qm
