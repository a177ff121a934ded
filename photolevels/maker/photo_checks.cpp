/*
 * Decides whether a picture has what a level needs. ReadPlayerPhoto() takes a file through
 * reading, type, decoding and size, stopping at the first failure with a reason and no image.
 * FlatnessProblem() measures the detail of a decoded picture and returns a reason, or empty text
 * when there is enough.
 */
#include "photolevels/maker/photo_checks.h"

#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/base/files.h"

namespace qm {

namespace {

// A photograph file larger than this is refused before it is read (bytes).
constexpr std::uint64_t kMaxPhotoBytes = 200ull << 20;

// Looks at the leading bytes, not at the file's extension; damage further on shows up in decoding.
bool IsJpeg(const Bytes& b) { return b.size() > 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }
bool IsPng(const Bytes& b) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return b.size() > 8 && std::equal(kSignature, kSignature + 8, b.begin());
}

}  // namespace

PhotoCheck ReadPlayerPhoto(const std::filesystem::path& path) {
    PhotoCheck out;
    Result<Bytes> bytes = Files::Current().Read(path, kMaxPhotoBytes);
    if (!bytes) {
        out.why = "The file cannot be read (" + bytes.error() + ").";
        return out;
    }
    if (!IsJpeg(*bytes) && !IsPng(*bytes)) {
        out.why = "Only JPEG and PNG pictures can be made into levels.";
        return out;
    }
    // IMREAD_COLOR turns the picture upright by its EXIF orientation, as a viewer shows it.
    try {
        out.image = cv::imdecode(*bytes, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        out.image.release();
    }
    if (out.image.empty()) {
        out.why = "The picture is damaged and cannot be decoded.";
        return out;
    }
    // Comparing long with long and short with short treats upright and sideways pictures alike.
    const int longSide = std::max(out.image.cols, out.image.rows);
    const int shortSide = std::min(out.image.cols, out.image.rows);
    if (longSide < kMinPhotoLongSide || shortSide < kMinPhotoShortSide) {
        out.why = "The photograph is only " + std::to_string(out.image.cols) + " x " +
                  std::to_string(out.image.rows) + " pixels: a level needs at least " +
                  std::to_string(kMinPhotoLongSide) + " x " + std::to_string(kMinPhotoShortSide) +
                  ".";
        // Released after the message, which still reads its size.
        out.image.release();
    }
    return out;
}

// Expects a colour picture in OpenCV's BGR order, as ReadPlayerPhoto() decodes it.
std::string FlatnessProblem(const cv::Mat& levelPhoto) {
    cv::Mat grey;
    cv::cvtColor(levelPhoto, grey, cv::COLOR_BGR2GRAY);
    cv::Mat gx, gy, magnitude;
    // Floating point keeps negative slopes and those above 255, which 8 bits would cut off.
    cv::Sobel(grey, gx, CV_32F, 1, 0);
    cv::Sobel(grey, gy, CV_32F, 0, 1);
    cv::magnitude(gx, gy, magnitude);
    // Share of the picture where something changes: edges, texture, objects.
    const double detailed = cv::countNonZero(magnitude > kDetailEdge) / double(magnitude.total());
    cv::Scalar mean, spread;
    cv::meanStdDev(grey, mean, spread);
    // Either measure alone refuses: grey values too close together, or too few edge pixels. 40,000
    // edge pixels out of 800,000 make a share of 0.05.
    if (spread[0] < kMinSpread || detailed < kMinDetailShare)
        return "The photograph is almost all one flat colour: it has too little detail to hide "
               "ten differences in. Try one with more objects in it.";
    return {};
}

}  // namespace qm
