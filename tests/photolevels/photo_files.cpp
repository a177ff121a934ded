/*
 * Makes the picture files that the photograph tests read back. A JPEG is encoded by OpenCV and an
 * Exif segment is spliced in by hand, so the orientation tag is exactly the one asked for. The
 * bytes are returned rather than saved, which lets a test cut them short before handing them to
 * Write. Files go into a folder emptied for the running test.
 */
#include "tests/photolevels/photo_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <opencv2/imgcodecs.hpp>

namespace qm::photo_test {

std::vector<unsigned char> JpegWithOrientation(const cv::Mat& bgr, int orientation) {
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95});
    // "Exif\0\0", then a big-endian TIFF header and IFD0 holding the one SHORT tag 0x0112.
    const std::vector<unsigned char> exif = {'E',  'x',
                                             'i',  'f',
                                             0,    0,  // identifier
                                             'M',  'M',
                                             0x00, 0x2A,
                                             0,    0,
                                             0,    8,     // TIFF header, IFD0 at 8
                                             0x00, 0x01,  // one entry
                                             0x01, 0x12,
                                             0x00, 0x03,
                                             0,    0,
                                             0,    1,  // orientation, SHORT, count 1
                                             0x00, static_cast<unsigned char>(orientation),
                                             0,    0,  // the value, padded
                                             0,    0,
                                             0,    0};  // no next IFD
    // A JPEG segment's length counts its own two bytes but not the marker: 32 bytes of Exif give
    // 34, stored high byte first as 0x00 0x22.
    const size_t length = exif.size() + 2;
    std::vector<unsigned char> out = {0xFF,
                                      0xD8,
                                      0xFF,
                                      0xE1,
                                      static_cast<unsigned char>(length >> 8),
                                      static_cast<unsigned char>(length & 0xFF)};
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());  // the encoder's file after its SOI
    return out;
}

void Write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A fatal assertion leaves this function only; the calling test runs on, already marked as
    // failed.
    ASSERT_TRUE(out.good()) << path;
}

void WritePng(const std::filesystem::path& path, const cv::Mat& bgr) {
    std::vector<unsigned char> png;
    cv::imencode(".png", bgr, png);
    Write(path, png);
}

// Suite and test name are both in the path, so tests sharing a tag keep apart. Call it from a
// running test or its SetUp: info is null elsewhere.
std::filesystem::path TempDir(const char* tag) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "photolevels" / tag /
                                (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace qm::photo_test
