/*
 * Makes whole level folders by arithmetic alone, so the same arguments give the same pictures on
 * every call. For each level a patterned photograph is encoded and decoded again, and both the
 * preview and the overlays are cut from the decoded pixels. The returned levels carry the same
 * photograph, rectangles and overlays that went into the files, for tests to compare with. Callers
 * usually take their folder from TempDir and must remove it themselves.
 */
#include "tests/tools/bundle/fixture_levels.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "platform/bundle/image_codec.h"
#include "tools/bundle/image_encode.h"

namespace qm::fixture {

namespace fs = std::filesystem;

namespace {

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bitmap MakePhoto(int width, int height, int seed) {
    Bitmap photo{width, height, 4, {}};
    photo.pixels.resize(std::size_t(width) * height * 4);
    // The seed moves both the noise and the wave below, so levels with different numbers get
    // different photographs. Unsigned arithmetic may wrap here without harm.
    unsigned noise = 12345u + unsigned(seed) * 7919u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            // Four bits of the generator's state, 0 to 15, shifted to a noise of -8 to 7.
            const int n = int((noise >> 16) & 15) - 8;
            std::uint8_t* p = photo.Row(y) + std::size_t(x) * 4;
            const double s = std::sin(x * 0.05 + seed) * std::cos(y * 0.07);
            // Even with noise the three channels stay between 32 and 216, so the clamps do not
            // flatten the texture.
            p[0] = std::uint8_t(std::clamp(int(120 + 80 * s) + n, 0, 255));
            p[1] = std::uint8_t(std::clamp(60 + y * 150 / height + n, 0, 255));
            p[2] = std::uint8_t(std::clamp(200 - x * 150 / width + n, 0, 255));
            p[3] = 255;
        }
    }
    return photo;
}

}  // namespace

fs::path TempDir(const char* tag) {
    // The counter keeps folders of one process apart, and the process number keeps apart test
    // programs running at the same time. A leftover from an earlier process with the same number
    // is cleared below.
    static int counter = 0;
    fs::path dir =
        fs::temp_directory_path() / ("qm-" + std::string(tag) + "-" + std::to_string(::getpid()) +
                                     "-" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<FixtureLevel> WriteLevels(const fs::path& dir, int count, int width, int height,
                                      int diffs) {
    std::vector<FixtureLevel> levels;
    for (int n = 1; n <= count; ++n) {
        char folderName[16];
        std::snprintf(folderName, sizeof folderName, "%03d", n);
        const fs::path folder = dir / folderName;
        fs::create_directories(folder);

        FixtureLevel level;
        level.level = n;
        const auto jpeg = EncodeJpeg(MakePhoto(width, height, n), 90, false).value();
        WriteBytes(folder / "a.jpg", jpeg);
        // JPEG loses detail, so the overlays must be made from the decoded pixels, which are what
        // a reader of a.jpg gets.
        level.photo = DecodeJpeg(jpeg).value();

        // Preview: a quarter-size box-filtered copy.
        Bitmap preview{width / 4, height / 4, 4, {}};
        // The division drops a remainder: 240 x 160 gives 60 x 40, and 4 x 4 blocks never reach
        // past the photograph's edge.
        preview.pixels.resize(std::size_t(preview.width) * preview.height * 4);
        for (int y = 0; y < preview.height; ++y)
            for (int x = 0; x < preview.width; ++x)
                for (int k = 0; k < 4; ++k) {
                    int sum = 0;
                    for (int j = 0; j < 4; ++j)
                        for (int i = 0; i < 4; ++i)
                            sum += level.photo.Row(y * 4 + j)[std::size_t(x * 4 + i) * 4 + k];
                    preview.Row(y)[std::size_t(x) * 4 + k] = std::uint8_t(sum / 16);
                }
        WriteBytes(folder / "preview.jpg", EncodeJpeg(preview, 85, false).value());
        level.previewWidth = preview.width;
        level.previewHeight = preview.height;

        // Differences on a 5 x 2 grid of cells, sizes varying per difference.
        std::string json =
            "{\"level\":" + std::to_string(n) + ",\"width\":" + std::to_string(width) +
            ",\"height\":" + std::to_string(height) + ",\"difficulty\":1,\"diffs\":[";
        // At 240 x 160 a cell is 48 x 80. The remainders below divide by a third of a cell, so any
        // differences need a width of at least 15 and a height of at least 6.
        const int cellW = width / 5, cellH = height / 2;
        for (int d = 0; d < diffs; ++d) {
            FixtureDiff diff;
            // Each side is at least half a cell and stays under five sixths of it, so cellW - w
            // below is above 0. In level 1 the seventh difference (d = 6) is 24 + 43 % 16 = 35
            // wide and 40 + 31 % 26 = 45 high.
            const int w = cellW / 2 + (d * 7 + n) % (cellW / 3);
            const int h = cellH / 2 + (d * 5 + n) % (cellH / 3);
            // That difference lands at x = 48 + 18 % 13 = 53 and y = 80 + 2 = 82. From the
            // eleventh on, cells are used again and rectangles may overlap.
            diff.rect = {(d % 5) * cellW + (d * 3) % (cellW - w), (d / 5 % 2) * cellH + 2, w, h};
            // Rectangles count y from the bottom but bitmap rows run from the top: 160 - 82 - 45 =
            // 33 for the same difference.
            const int top = height - diff.rect.y - h;
            diff.overlay = {w, h, 4, {}};
            diff.overlay.pixels.resize(std::size_t(w) * h * 4);
            for (int j = 0; j < h; ++j) {
                for (int i = 0; i < w; ++i) {
                    // Pixel centres are scaled to run from -1 to 1 across the rectangle, so r = 1
                    // is the ellipse that touches its sides.
                    const double dx = (i + 0.5 - w / 2.0) / (w / 2.0);
                    const double dy = (j + 0.5 - h / 2.0) / (h / 2.0);
                    const double r = std::sqrt(dx * dx + dy * dy);
                    const double edge = 1.0 - (r - 0.8) / 0.2;  // soft rim from r 0.8 to 1
                    // At r = 0.9 the edge is one half and alpha is 127.
                    const int alpha = r >= 1.0 ? 0 : r <= 0.8 ? 255 : int(255 * edge);
                    const std::uint8_t* p =
                        level.photo.Row(top + j) + std::size_t(diff.rect.x + i) * 4;
                    std::uint8_t* o = diff.overlay.Row(j) + std::size_t(i) * 4;
                    // A pixel of (200, 100, 50) becomes (50, 200, 100). Where alpha is 0 the
                    // colour is set to 0 as well.
                    o[0] = alpha ? p[2] : 0;  // recolour: channels swapped
                    o[1] = alpha ? p[0] : 0;
                    o[2] = alpha ? p[1] : 0;
                    o[3] = std::uint8_t(alpha);
                }
            }
            char file[32];
            // File numbers start at 1, in step with "n" in level.json: d = 0 is d01.png.
            std::snprintf(file, sizeof file, "d%02d.png", d + 1);
            WriteBytes(folder / file, EncodePng(diff.overlay).value());
            json += std::string(d ? "," : "") + "{\"n\":" + std::to_string(d + 1) +
                    ",\"x\":" + std::to_string(diff.rect.x) +
                    ",\"y\":" + std::to_string(diff.rect.y) + ",\"w\":" + std::to_string(w) +
                    ",\"h\":" + std::to_string(h) + ",\"kind\":\"recolour\",\"difficulty\":1}";
            level.diffs.push_back(std::move(diff));
        }
        json += "]}";
        std::ofstream(folder / "level.json") << json;
        levels.push_back(std::move(level));
    }
    return levels;
}

}  // namespace qm::fixture
