/*
 * Paints the picture in three layers: a smooth colour gradient, softened grey grain added over it,
 * then 45 filled shapes with a line across each. One generator, seeded by the caller, supplies all
 * the randomness, so adding or moving a draw changes what is painted after it.
 */
#include "tests/tools/levelgen/synthetic_photo.h"

#include <opencv2/imgproc.hpp>

#include "tools/levelgen/image_io.h"
#include "tools/levelgen/rng.h"

namespace qm {

cv::Mat SyntheticPhoto(uint64_t seed) {
    Rng rng(seed);
    cv::Mat photo(kLevelHeight, kLevelWidth, CV_8UC3);
    for (int y = 0; y < photo.rows; ++y) {
        for (int x = 0; x < photo.cols; ++x) {
            photo.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>(90 + y / 10), static_cast<uchar>(120 + x / 20),
                          static_cast<uchar>(60 + (x + y) / 30));
        }
    }
    // Grain, as a real photograph has.
    cv::Mat grain(photo.size(), CV_8UC3);
    for (int y = 0; y < grain.rows; ++y) {
        for (int x = 0; x < grain.cols; ++x) {
            // One value for all three channels, so the grain varies brightness and not hue.
            const auto v = static_cast<uchar>(rng.Int(0, 24));
            grain.at<cv::Vec3b>(y, x) = cv::Vec3b(v, v, v);
        }
    }
    cv::GaussianBlur(grain, grain, cv::Size(3, 3), 0);
    photo += grain;
    // Objects: ovals and boxes of many colours, each with a darker outline and a stripe.
    for (int i = 0; i < 45; ++i) {
        // Centres stay 60 pixels inside the border but half-sizes go beyond that, so a shape can
        // cross the edge, where OpenCV clips it.
        const cv::Point c(rng.Int(60, kLevelWidth - 60), rng.Int(60, kLevelHeight - 60));
        const cv::Size r(rng.Int(30, 70), rng.Int(30, 70));
        const cv::Scalar colour(rng.Int(20, 235), rng.Int(20, 235), rng.Int(20, 235));
        if (i % 2 == 0) {
            cv::ellipse(photo, c, r, rng.Int(0, 180), 0, 360, colour, cv::FILLED, cv::LINE_AA);
            cv::ellipse(photo, c, r, 0, 0, 360, colour * 0.5, 3, cv::LINE_AA);
        } else {
            cv::rectangle(photo, c - cv::Point(r.width, r.height), c + cv::Point(r.width, r.height),
                          colour, cv::FILLED, cv::LINE_AA);
        }
        // The stripe's channels stay in a middle range: 20 becomes 128 and 235 becomes 214.
        cv::line(photo, c - cv::Point(r.width / 2, 0), c + cv::Point(r.width / 2, r.height / 3),
                 colour * 0.4 + cv::Scalar(120, 120, 120), 5, cv::LINE_AA);
    }
    return photo;
}

}  // namespace qm
