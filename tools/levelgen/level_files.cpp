/*
 * Turns a finished level into its folder: the photograph, one PNG per difference, a small preview,
 * an optional contact sheet and a JSON description. Both functions only read the level. The PNG
 * numbers in WriteLevel and the "n" in LevelJson come from the same order of the differences, so
 * the two must go on walking that list alike.
 */
#include "tools/levelgen/level_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "tools/levelgen/image_io.h"
#include "tools/levelgen/sheet.h"

namespace qm {

namespace {

// Rounds to three decimals: 0.12345 becomes 123.45, then 123, then 0.123.
double Rounded(double v) { return std::round(v * 1000) / 1000; }

constexpr int kPreviewWidth = 300;  // pixels; the level map's tile shows it
constexpr int kPreviewHeight = 200;

}  // namespace

std::string LevelJson(const Level& level, int number, uint64_t seed) {
    nlohmann::ordered_json j;
    j["level"] = number;
    j["width"] = level.photo.cols;
    j["height"] = level.photo.rows;
    j["difficulty"] = Rounded(level.difficulty);
    // As a string the seed survives readers that hold numbers as doubles, which lose digits above
    // 2^53.
    j["seed"] = std::to_string(seed);
    nlohmann::ordered_json diffs = nlohmann::ordered_json::array();
    for (size_t i = 0; i < level.diffs.size(); ++i) {
        const Difference& d = level.diffs[i];
        const cv::Rect& r = d.overlay.rect;
        nlohmann::ordered_json e;
        e["n"] = i + 1;
        e["x"] = r.x;
        // In a picture 800 rows high, a rectangle at y 100 with height 50 ends at row 150, so 650
        // is written.
        e["y"] = level.photo.rows - (r.y + r.height);  // lower-left origin
        e["w"] = r.width;
        e["h"] = r.height;
        e["kind"] = KindName(d.kind);
        e["difficulty"] = Rounded(d.difficulty);
        e["colourOnly"] = IsColourOnly(d.kind);
        e["deltaE"] = Rounded(d.measure.meanDeltaE);
        e["ssim"] = Rounded(d.measure.ssimLightness);
        e["natural"] = !d.unnatural;
        if (d.unnatural) e["failed"] = d.failed;
        e["seam"] = Rounded(d.natural.seam);
        e["cvdDeltaE"] = Rounded(std::min(d.natural.protanDeltaE, d.natural.deutanDeltaE));
        e["standsOut"] = Rounded(d.natural.standsOut);
        diffs.push_back(e);
    }
    j["diffs"] = diffs;
    nlohmann::ordered_json rejected = nlohmann::ordered_json::object();
    for (const auto& [why, count] : level.rejected)
        rejected[why] = count;
    j["rejected"] = rejected;
    return j.dump(2) + "\n";
}

void WriteLevel(const Level& level, int number, uint64_t seed, const std::string& dir,
                bool contactSheet) {
    std::filesystem::create_directories(dir);
    const std::string base = dir + "/";
    // The stored bytes go out as they are: the overlays were made against the picture decoded from
    // them, and encoding again would shift its pixels.
    WriteFile(base + "a.jpg", level.jpeg);
    for (size_t i = 0; i < level.diffs.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%02zu.png", i + 1);
        WriteFile(base + name, EncodePng(level.diffs[i].overlay.bgra));
    }
    cv::Mat preview;
    cv::resize(level.photo, preview, cv::Size(kPreviewWidth, kPreviewHeight), 0, 0, cv::INTER_AREA);
    WriteFile(base + "preview.jpg", EncodeJpeg(preview, 75));
    if (contactSheet) WriteFile(base + "sheet.jpg", EncodeJpeg(ContactSheet(level), 85));
    // level.json last: the build takes it as the sign that the folder is complete.
    WriteText(base + "level.json", LevelJson(level, number, seed));
}

}  // namespace qm
