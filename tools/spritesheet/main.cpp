// spritesheet — packs rendered sprites (PNG files) into one sheet and writes its index, the
// form the engine's resources read (platform/resources/resources.h):
//
//   spritesheet --sheet art/sprites/icons.json --images DIR --out icons.png --index icons.json
//
// The sheet description lists the sprites in their stored order, each a PNG in DIR named
// after it, with optional slicing borders (pixels: left, bottom, right, top) and pivot:
//   {"pixelsPerUnit": 100,
//    "sprites": [{"name": "button", "size": [96, 96], "border": [36, 36, 36, 36]}, ...]}
// ("size" is what the build renders; the packer takes each image as it finds it.)
// Sprites go left to right in rows, 2 pixels apart so that filtering never bleeds a neighbour
// in; rectangles in the index count from the sheet's lower-left corner. Clear pixels, inside a
// sprite and in the gaps, take the colour of the nearest shape, so a sprite drawn scaled keeps
// its own colour to its edge instead of a dark rim.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/bundle/image_codec.h"
#include "tools/bundle/image_encode.h"
#include "tools/spritesheet/bleed.h"

namespace {

constexpr int kPadding = 2;
constexpr int kMaxRowWidth = 2048;

struct Placed {
    nlohmann::json entry;
    qm::Bitmap image;
    int x = 0, top = 0;  // position in the sheet, top-left origin
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "spritesheet: %s\n", message.c_str());
    return 1;
}

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string sheetPath, imagesDir, outPng, outIndex;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--sheet")
            sheetPath = value;
        else if (key == "--images")
            imagesDir = value;
        else if (key == "--out")
            outPng = value;
        else if (key == "--index")
            outIndex = value;
        else
            return Fail("unknown option " + key);
    }
    if (sheetPath.empty() || imagesDir.empty() || outPng.empty() || outIndex.empty())
        return Fail("usage: --sheet FILE --images DIR --out PNG --index JSON");

    std::ifstream sheetFile(sheetPath);
    nlohmann::json sheet = nlohmann::json::parse(sheetFile, nullptr, false);
    if (sheet.is_discarded() || !sheet.contains("sprites") || !sheet["sprites"].is_array())
        return Fail(sheetPath + ": not a sheet description");

    std::vector<Placed> placed;
    int x = 0, top = 0, rowHeight = 0, width = 0;
    for (const nlohmann::json& entry : sheet["sprites"]) {
        std::string name = entry.value("name", "");
        std::vector<std::uint8_t> bytes;
        if (name.empty() || !ReadFile(imagesDir + "/" + name + ".png", bytes))
            return Fail("no image for sprite '" + name + "'");
        auto image = qm::DecodePng(bytes, 4);
        if (!image) return Fail(name + ": " + image.error());
        if (x > 0 && x + image->width > kMaxRowWidth) {
            x = 0;
            top += rowHeight + kPadding;
            rowHeight = 0;
        }
        qm::BleedColour(image.value());
        placed.push_back({entry, std::move(image.value()), x, top});
        x += placed.back().image.width + kPadding;
        rowHeight = std::max(rowHeight, placed.back().image.height);
        width = std::max(width, x - kPadding);
    }
    int height = top + rowHeight;
    if (placed.empty()) return Fail(sheetPath + ": no sprites");

    qm::Bitmap out{width, height, 4, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0)};
    nlohmann::json index;
    index["pixelsPerUnit"] = sheet.value("pixelsPerUnit", 100);
    index["sprites"] = nlohmann::json::array();
    for (const Placed& p : placed) {
        for (int row = 0; row < p.image.height; ++row)
            std::copy_n(p.image.Row(row), std::size_t(p.image.width) * 4,
                        out.Row(p.top + row) + std::size_t(p.x) * 4);
        nlohmann::json s;
        s["name"] = p.entry["name"];
        int bottom = height - p.top - p.image.height;
        s["rect"] = {p.x, bottom, p.image.width, p.image.height};
        if (p.entry.contains("border")) s["border"] = p.entry["border"];
        if (p.entry.contains("pivot")) s["pivot"] = p.entry["pivot"];
        index["sprites"].push_back(s);
    }
    std::vector<std::uint8_t> inSprite(std::size_t(width) * height, 0);
    for (const Placed& p : placed)
        for (int row = 0; row < p.image.height; ++row)
            std::fill_n(inSprite.begin() + std::ptrdiff_t(p.top + row) * width + p.x, p.image.width,
                        1);
    qm::BleedColour(out, std::move(inSprite));
    auto png = qm::EncodePng(out);
    if (!png) return Fail(png.error());
    std::ofstream(outPng, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    std::ofstream(outIndex) << index.dump(1) << "\n";
    return 0;
}
