/*
 * Photographs come in through a size check, a centred crop and a single resize, so later steps can
 * count on one fixed frame. Encoding and decoding work purely in memory; disk access is left to
 * the read and write functions, which throw on failure.
 */
#include "tools/levelgen/image_io.h"

#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <stdexcept>

namespace qm {

cv::Mat CropToLevel(const cv::Mat& bgr) {
    int w = bgr.cols, h = bgr.rows;
    cv::Rect crop;
    // Cross-multiplying compares the aspect ratios without fractions. For 1600x900, 1280000 >
    // 1080000, so cw is 1350 and 125 columns go from each side.
    if (w * kLevelHeight > h * kLevelWidth) {  // wider than 3:2
        int cw = h * kLevelWidth / kLevelHeight;
        crop = cv::Rect((w - cw) / 2, 0, cw, h);
    } else {
        int ch = w * kLevelHeight / kLevelWidth;
        crop = cv::Rect(0, (h - ch) / 2, w, ch);
    }
    cv::Mat out;
    if (crop.width == kLevelWidth && crop.height == kLevelHeight) {
        // The clone gives the result its own pixels; the bare crop would share the caller's.
        out = bgr(crop).clone();
    } else {
        cv::resize(bgr(crop), out, cv::Size(kLevelWidth, kLevelHeight), 0, 0,
                   crop.width > kLevelWidth ? cv::INTER_AREA : cv::INTER_CUBIC);
    }
    return out;
}

cv::Mat LoadPhoto(const std::string& path) {
    cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
    if (image.empty()) throw std::runtime_error("cannot read the photograph " + path);
    // Checked before cropping: with at least 600x400 here, the crop is never enlarged more than
    // twofold.
    if (image.cols < kLevelWidth / 2 || image.rows < kLevelHeight / 2) {
        std::ostringstream msg;
        msg << "the photograph " << path << " is " << image.cols << "x" << image.rows
            << ", smaller than " << kLevelWidth / 2 << "x" << kLevelHeight / 2;
        throw std::runtime_error(msg.str());
    }
    return CropToLevel(image);
}

std::vector<unsigned char> EncodeJpeg(const cv::Mat& bgr, int quality) {
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", bgr, bytes,
                 {cv::IMWRITE_JPEG_QUALITY, quality, cv::IMWRITE_JPEG_OPTIMIZE, 1});
    return bytes;
}

std::vector<unsigned char> EncodePng(const cv::Mat& image) {
    std::vector<unsigned char> bytes;
    // PNG is lossless, so the level 6 affects only size and speed.
    cv::imencode(".png", image, bytes, {cv::IMWRITE_PNG_COMPRESSION, 6});
    return bytes;
}

cv::Mat DecodeImage(const std::vector<unsigned char>& bytes, int flags) {
    // Undecodable bytes give an empty Mat, not an exception, so callers must test for it.
    return cv::imdecode(bytes, flags);
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string& path, const std::string& text) {
    WriteFile(path, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace qm
