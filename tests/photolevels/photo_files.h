#pragma once
// Photograph files for the own-photo tests: JPEG with an EXIF orientation of our own making,
// PNG, and pictures no level can be made of.
#include <filesystem>
#include <opencv2/core.hpp>
#include <vector>

namespace qm::photo_test {

// JPEG bytes of `bgr` with an APP1 Exif segment whose one tag is the orientation (1..8).
std::vector<unsigned char> JpegWithOrientation(const cv::Mat& bgr, int orientation);

void Write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
void WritePng(const std::filesystem::path& path, const cv::Mat& bgr);

// A fresh folder below the test's scratch folder.
std::filesystem::path TempDir(const char* tag);

}  // namespace qm::photo_test
