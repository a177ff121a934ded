/*
 * Draws a level for the eye: picture B is composited from picture A and the overlays, both are
 * stacked on one canvas, and each difference is framed and labelled on B alone. Numbers follow the
 * order of level.diffs, starting at 1.
 */
#include "tools/levelgen/sheet.h"

#include <cstdio>
#include <opencv2/imgproc.hpp>

namespace qm {

cv::Mat ContactSheet(const Level& level) {
    const cv::Mat& a = level.photo;
    std::vector<Overlay> overlays;
    for (const Difference& d : level.diffs)
        overlays.push_back(d.overlay);
    cv::Mat b = Composite(a, overlays);
    const int gap = 16;
    // Stacked, A above B: at full size the sheet stays narrow enough to view whole.
    cv::Mat sheet(a.rows * 2 + gap, a.cols, CV_8UC3, cv::Scalar(40, 40, 40));
    a.copyTo(sheet(cv::Rect(0, 0, a.cols, a.rows)));
    b.copyTo(sheet(cv::Rect(0, a.rows + gap, a.cols, a.rows)));
    for (size_t i = 0; i < level.diffs.size(); ++i) {
        const Difference& d = level.diffs[i];
        // Overlay rectangles are in photograph pixels, so they move down to B's half: with 600
        // rows, by 616.
        cv::Rect r = d.overlay.rect + cv::Point(0, a.rows + gap);
        // A wide black stroke under a thin yellow one keeps frame and label readable on light and
        // dark pictures.
        cv::rectangle(sheet, r, cv::Scalar(0, 0, 0), 3);
        cv::rectangle(sheet, r, cv::Scalar(0, 255, 255), 1);
        char label[64];
        std::snprintf(label, sizeof label, "%zu %s %.2f", i + 1, KindName(d.kind), d.difficulty);
        cv::Point at(r.x + 2, r.y > 18 ? r.y - 5 : r.y + r.height + 14);
        cv::putText(sheet, label, at, cv::FONT_HERSHEY_SIMPLEX, 0.45, cv::Scalar(0, 0, 0), 3);
        cv::putText(sheet, label, at, cv::FONT_HERSHEY_SIMPLEX, 0.45, cv::Scalar(0, 255, 255), 1);
    }
    return sheet;
}

}  // namespace qm
