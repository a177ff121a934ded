/*
 * Packs numbered level folders into a BundleWriter, lowest level first. Each level is parsed and
 * checked, then its photograph, preview and differences are added, followed by a list naming the
 * difference sprites. The statistics and the colour error sums are passed by reference through the
 * levels and averaged at the end. The first failure stops the run and leaves the writer partly
 * filled, so its contents should then be discarded.
 */
#include "tools/bundle/level_pack.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/bundle/image_codec.h"
#include "tools/bundle/image_encode.h"

namespace qm {

namespace fs = std::filesystem;
namespace bf = bundle_format;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int kMaxDiffs = 10;  // the game's records hold ten differences a level

// A path is recorded only once the file has opened. An empty file gives an empty vector, which is
// left to the parser or decoder to judge.
Result<Bytes> ReadFile(const fs::path& path, PackStats& stats) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Result<Bytes>::Fail("cannot read " + path.string());
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stats.inputs.push_back(path);
    return bytes;
}

// `n` picks the PNG's file name and appears in messages; the position in the list, not `n`,
// numbers the sprite.
struct DiffRect {
    int n = 0;
    SpriteRect rect;
};

struct LevelJson {
    int level = 0;
    int width = 0;
    int height = 0;
    std::vector<DiffRect> diffs;
};

Result<LevelJson> ParseLevelJson(const Bytes& bytes) {
    using Result = Result<LevelJson>;
    // The last argument turns exceptions off, so bad JSON yields a discarded value, tested next.
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return Result::Fail("level.json is not JSON");
    // Fails on a missing key and on anything but an integer: both "1" and 1.0 are refused. `out`
    // is then left as it was.
    auto integer = [&](const nlohmann::json& object, const char* key, int& out) {
        auto it = object.find(key);
        if (it == object.end() || !it->is_number_integer()) return false;
        out = it->get<int>();
        return true;
    };
    LevelJson level;
    if (!integer(json, "level", level.level) || !integer(json, "width", level.width) ||
        !integer(json, "height", level.height))
        return Result::Fail("level.json lacks level, width or height");
    auto diffs = json.find("diffs");
    if (diffs == json.end() || !diffs->is_array()) return Result::Fail("level.json lacks diffs");
    for (const auto& d : *diffs) {
        DiffRect diff;
        if (!d.is_object() || !integer(d, "n", diff.n) || !integer(d, "x", diff.rect.x) ||
            !integer(d, "y", diff.rect.y) || !integer(d, "w", diff.rect.width) ||
            !integer(d, "h", diff.rect.height))
            return Result::Fail("level.json has a malformed difference");
        level.diffs.push_back(diff);
    }
    return level;
}

// Encodes one difference: colour as JPEG plus an exact alpha mask, or the whole RGBA as PNG
// when that is smaller. Pixels the difference leaves alone (alpha 0) take the photograph's
// colour in both forms: the codec sees a smooth picture instead of a hard edge, and the
// renderer's filtering at the feathered edge mixes in what lies beneath, not black.
struct EncodedOverlay {
    Bytes colour;
    bf::Codec colourCodec = bf::Codec::Jpeg;
    // Also empty when `colour` is a PNG, which carries its own alpha.
    Bytes alpha;  // empty: none
};

// Needs RGBA pixels in both pictures, an overlay of exactly the rectangle's size and a rectangle
// inside the photograph. PackLevel checks the size and the bounds before calling, since the row
// pointers here are not checked.
Result<EncodedOverlay> EncodeOverlay(const Bitmap& overlay, const Bitmap& photo,
                                     const SpriteRect& rect, const PackOptions& options,
                                     PackStats& stats, double& errorSum,
                                     std::uint64_t& errorCount) {
    using Result = Result<EncodedOverlay>;
    // Bitmap rows run down from the top: in a photograph 800 high, a rectangle at y 100 with
    // height 50 starts at row 650.
    const int top = photo.height - rect.y - rect.height;  // rect counts y up from the bottom
    Bitmap colour = overlay;
    Bitmap alpha{overlay.width, overlay.height, 1, {}};
    alpha.pixels.resize(std::size_t(overlay.width) * overlay.height);
    bool opaque = true;
    for (int j = 0; j < overlay.height; ++j) {
        std::uint8_t* c = colour.Row(j);
        const std::uint8_t* p = photo.Row(top + j) + std::size_t(rect.x) * 4;
        for (int i = 0; i < overlay.width; ++i, c += 4, p += 4) {
            alpha.pixels[std::size_t(j) * overlay.width + i] = c[3];
            if (c[3] != 255) opaque = false;
            // Only the three colour bytes are replaced; alpha stays 0, so the PNG form still hides
            // these pixels.
            if (c[3] == 0) std::copy(p, p + 3, c);
        }
    }
    auto jpeg = EncodeJpeg(colour, options.overlayQuality, true);
    if (!jpeg) return Result::Fail(jpeg.error());
    EncodedOverlay out;
    out.colour = std::move(jpeg.value());
    // A fully opaque overlay needs no mask, which saves a blob.
    if (!opaque) {
        auto mask = EncodePng(alpha);
        if (!mask) return Result::Fail(mask.error());
        out.alpha = std::move(mask.value());
    }
    auto png = EncodePng(colour);  // the same pixels with their alpha, losslessly
    if (!png) return Result::Fail(png.error());
    // The mask counts towards the JPEG form: 3000 + 500 bytes against a PNG of 3500 picks the PNG,
    // because a tie goes to the lossless form.
    if (png->size() <= out.colour.size() + out.alpha.size()) {
        out.colour = std::move(png.value());
        out.colourCodec = bf::Codec::Png;
        out.alpha.clear();
        ++stats.overlaysAsPng;
        // Leaving here keeps PNG overlays out of the error figures, so the mean describes JPEG
        // ones alone.
        return out;
    }
    // Measure what the JPEG costs in fidelity where the difference is visible.
    auto decoded = DecodeJpeg(out.colour);
    if (!decoded) return Result::Fail(decoded.error());
    for (std::size_t i = 0; i < overlay.pixels.size(); i += 4) {
        // Clear pixels were given the photograph's colour above, so comparing them with the source
        // overlay would count a difference nobody sees.
        if (overlay.pixels[i + 3] == 0) continue;
        for (int k = 0; k < 3; ++k) {
            const int e = std::abs(int(overlay.pixels[i + k]) - int(decoded->pixels[i + k]));
            stats.maxColourError = std::max(stats.maxColourError, e);
            errorSum += e;
            // Counts channels, not pixels: one visible pixel adds 3.
            ++errorCount;
        }
    }
    return out;
}

// The order of the Add calls fixes the blob and asset numbers, so moving one changes the bundle's
// bytes. The returned value is just a success mark; the results go to `writer`, `stats` and the
// error sums.
Result<bool> PackLevel(const fs::path& dir, int folderLevel, BundleWriter& writer,
                       const PackOptions& options, PackStats& stats, double& errorSum,
                       std::uint64_t& errorCount) {
    using Result = Result<bool>;
    auto fail = [&](const std::string& what) {
        return Result::Fail("level " + dir.filename().string() + ": " + what);
    };
    auto jsonBytes = ReadFile(dir / "level.json", stats);
    if (!jsonBytes) return fail(jsonBytes.error());
    auto level = ParseLevelJson(jsonBytes.value());
    if (!level) return fail(level.error());
    // Sprite names come from the folder's number, so a copied or renamed folder with a stale
    // level.json is refused.
    if (level->level != folderLevel) return fail("level.json names another level");
    if (level->diffs.size() > std::size_t(kMaxDiffs))
        return fail("more than " + std::to_string(kMaxDiffs) + " differences");

    auto photoBytes = ReadFile(dir / "a.jpg", stats);
    if (!photoBytes) return fail(photoBytes.error());
    auto photo = DecodeJpeg(photoBytes.value());
    if (!photo) return fail("a.jpg: " + photo.error());
    if (photo->width != level->width || photo->height != level->height)
        return fail("a.jpg is not the size level.json gives");
    auto previewBytes = ReadFile(dir / "preview.jpg", stats);
    if (!previewBytes) return fail(previewBytes.error());
    // The preview is stored as it was read; asking for its size only tests that it is a readable
    // JPEG.
    if (auto size = JpegSize(previewBytes.value()); !size)
        return fail("preview.jpg: " + size.error());

    // A quality of 0 or less keeps the bytes of a.jpg unchanged.
    if (options.photoQuality > 0) {
        auto encoded = EncodeJpeg(photo.value(), options.photoQuality, false);
        if (!encoded) return fail("a.jpg: " + encoded.error());
        photoBytes = std::move(encoded);
        // The overlays' rims blend with the photograph the game will show: the re-encoded one.
        photo = DecodeJpeg(photoBytes.value());
        if (!photo) return fail("a.jpg: " + photo.error());
    }
    // Sizes are taken before the vectors are moved into the writer.
    stats.photoBytes += photoBytes->size();
    stats.previewBytes += previewBytes->size();
    BundleSprite sprite;
    sprite.name = PhotoName(folderLevel);
    sprite.textureWidth = level->width;
    sprite.textureHeight = level->height;
    sprite.rect = {0, 0, level->width, level->height};
    sprite.imageBlob = writer.AddBlob(std::move(photoBytes.value()), bf::Codec::Jpeg);
    sprite.alphaBlob = BundleWriter::kNoBlob;
    sprite.previewBlob = writer.AddBlob(std::move(previewBytes.value()), bf::Codec::Jpeg);
    writer.AddSprite(sprite);

    std::vector<std::uint32_t> diffSprites;
    for (std::size_t i = 0; i < level->diffs.size(); ++i) {
        const DiffRect& diff = level->diffs[i];
        const SpriteRect& r = diff.rect;
        // Must come before EncodeOverlay, which reads the photograph under the rectangle. Touching
        // the edge is allowed: in a width of 1200, x 1150 with width 50 passes and width 51 fails.
        if (r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1 || r.x + r.width > level->width ||
            r.y + r.height > level->height)
            return fail("difference " + std::to_string(diff.n) + " lies outside the photograph");
        char file[32];
        // Pads to two digits: 3 gives d03.png and 12 gives d12.png.
        std::snprintf(file, sizeof file, "d%02d.png", diff.n);
        auto pngBytes = ReadFile(dir / file, stats);
        if (!pngBytes) return fail(pngBytes.error());
        auto overlay = DecodePng(pngBytes.value(), 4);
        if (!overlay) return fail(std::string(file) + ": " + overlay.error());
        if (overlay->width != r.width || overlay->height != r.height)
            return fail(std::string(file) + " is not the size of its rectangle");
        auto encoded =
            EncodeOverlay(overlay.value(), photo.value(), r, options, stats, errorSum, errorCount);
        if (!encoded) return fail(std::string(file) + ": " + encoded.error());

        BundleSprite d;
        // Numbered by position from 1, so the first difference of level 7 is "level7d/1" whatever
        // its `n`.
        d.name = DiffListName(folderLevel) + "/" + std::to_string(i + 1);
        d.textureWidth = level->width;
        d.textureHeight = level->height;
        d.rect = r;
        stats.overlayBytes += encoded->colour.size() + encoded->alpha.size();
        d.imageBlob = writer.AddBlob(std::move(encoded->colour), encoded->colourCodec);
        d.alphaBlob = encoded->alpha.empty()
                          ? BundleWriter::kNoBlob
                          : writer.AddBlob(std::move(encoded->alpha), bf::Codec::Png);
        d.previewBlob = BundleWriter::kNoBlob;
        diffSprites.push_back(writer.AddSprite(d));
        ++stats.overlays;
    }
    // Comes last because it needs the sprites' asset numbers. A level without differences still
    // gets its list, an empty one.
    writer.AddList(DiffListName(folderLevel), diffSprites);
    return true;
}

}  // namespace

// The number is not padded: folder 007 gives "level7", and its list is "level7d".
std::string PhotoName(int level) { return "level" + std::to_string(level); }
std::string DiffListName(int level) { return PhotoName(level) + "d"; }

Result<PackStats> PackLevels(const fs::path& levelsDir, BundleWriter& writer,
                             const PackOptions& options) {
    using Result = Result<PackStats>;
    std::error_code ec;
    if (!fs::is_directory(levelsDir, ec)) return Result::Fail(levelsDir.string() + " is no folder");
    // Level folders are named by three digits; anything else (sheets, notes) is not a level.
    std::vector<std::pair<int, fs::path>> folders;
    // If the folder cannot be opened, the loop body does not run and `ec` is reported after it.
    for (const auto& entry : fs::directory_iterator(levelsDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name.size() != 3 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // Three digits always fit an int; "000" gives 0 and is passed over.
        const int level = std::stoi(name);
        if (level >= 1) folders.emplace_back(level, entry.path());
    }
    if (ec) return Result::Fail("cannot list " + levelsDir.string() + ": " + ec.message());
    if (folders.empty()) return Result::Fail("no level folders in " + levelsDir.string());
    // Directory order is unspecified, so sorting is what makes the same folders give the same
    // bundle.
    std::sort(folders.begin(), folders.end());

    PackStats stats;
    double errorSum = 0;
    std::uint64_t errorCount = 0;
    for (const auto& [level, dir] : folders) {
        auto packed = PackLevel(dir, level, writer, options, stats, errorSum, errorCount);
        if (!packed) return Result::Fail(packed.error());
        ++stats.levels;
    }
    // The sums span all levels, so each measured channel weighs the same. With no JPEG overlay the
    // count is 0, and the test avoids dividing by it.
    stats.meanColourError = errorCount ? errorSum / double(errorCount) : 0;
    return stats;
}

}  // namespace qm
