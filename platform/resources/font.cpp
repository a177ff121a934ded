/*
 * Opens one face per pixel size on first use and answers measuring and drawing from it. Both go
 * through Face, which loads the font's bytes once and hands the same buffer to the engine for each
 * size. When Face fails to open a size, measuring falls back to estimates and drawing returns
 * false. SetFontEngine has to run before the first use, because a missing engine marks the font as
 * failed for good.
 */
#include "platform/resources/font.h"

#include <algorithm>
#include <atomic>

#include "platform/base/log.h"
#include "platform/resources/file_bytes.h"

namespace qm {
namespace {
// Starts at 1, so 0 stays free to mean no resource in a draw command.
uint64_t NextId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

FontEngine*& Engine() {
    static FontEngine* engine = nullptr;
    return engine;
}

// Code points in UTF-8 text: continuation bytes are not counted.
int CountCodePoints(std::string_view text) {
    int n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Texts kept per size before the widths are forgotten and measured afresh: far more than the
// labels of any screen, and a bound for text that changes every frame (a timer).
constexpr size_t kWidthsPerSize = 4096;
}  // namespace

void SetFontEngine(FontEngine* engine) { Engine() = engine; }
FontEngine* CurrentFontEngine() { return Engine(); }

Font::Font(std::filesystem::path file, std::string name)
    : file_(std::move(file)), name_(std::move(name)), id_(NextId()) {}

Font::~Font() = default;

std::shared_ptr<Font> Font::FromFile(std::filesystem::path file, std::string name) {
    return std::shared_ptr<Font>(new Font(std::move(file), std::move(name)));
}

std::shared_ptr<Font> Font::FromBytes(std::vector<uint8_t> bytes, std::string name) {
    auto font = std::shared_ptr<Font>(new Font({}, std::move(name)));
    // With bytes_ set, LoadBytes returns at once and the empty path is never read.
    font->bytes_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return font;
}

bool Font::LoadBytes() {
    if (bytes_) return true;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadFileBytes(file_, bytes, error)) {
        Log::Error("Could not open font: " + file_.string() + ": " + error);
        return false;
    }
    bytes_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return true;
}

FontFace* Font::Face(int pixelSize) {
    // One failure disables the whole font, including sizes already open, and keeps it from being
    // logged again. A size of 0 or less gives null without marking the font.
    if (failed_ || pixelSize <= 0) return nullptr;
    if (auto it = sizes_.find(pixelSize); it != sizes_.end()) return it->second.face.get();
    FontEngine* engine = Engine();
    if (!engine) {
        Log::Error("Could not open font: " + name_ + ": no font engine");
        failed_ = true;
        return nullptr;
    }
    if (!LoadBytes()) {
        failed_ = true;
        return nullptr;
    }
    std::string error;
    std::unique_ptr<FontFace> face = engine->Open(bytes_, pixelSize, error);
    if (!face) {
        Log::Error("Could not open font: " + (file_.empty() ? name_ : file_.string()) + ": " +
                   error);
        failed_ = true;
        return nullptr;
    }
    FontFace* raw = face.get();
    sizes_[pixelSize].face = std::move(face);
    return raw;
}

bool Font::Usable() { return Face(16) != nullptr; }

int Font::MeasureWidth(int pixelSize, std::string_view text) {
    if (text.empty()) return 0;
    // Half the pixel size per code point, at least 1: four characters at size 20 give 40.
    int fallback = CountCodePoints(text) * std::max(1, pixelSize / 2);
    FontFace* face = Face(pixelSize);
    if (!face) return fallback;
    // Face succeeded, so the entry for this size already exists.
    auto& widths = sizes_[pixelSize].widths;
    if (auto it = widths.find(text); it != widths.end()) return it->second;
    int w = 0;
    // The estimate is not stored, so the next call tries to measure again.
    if (!face->Measure(text, w)) return fallback;
    if (widths.size() >= kWidthsPerSize) widths.clear();
    widths.emplace(std::string(text), w);
    return w;
}

int Font::LineHeight(int pixelSize) {
    FontFace* face = Face(pixelSize);
    return face ? face->LineSkip() : std::max(1, pixelSize);
}

int Font::Ascent(int pixelSize) {
    FontFace* face = Face(pixelSize);
    return face ? face->Ascent() : std::max(1, pixelSize * 4 / 5);
}

bool Font::Rasterise(int pixelSize, std::string_view text, LineBitmap& out) {
    FontFace* face = Face(pixelSize);
    if (!face || text.empty()) return false;
    // Unlike a failure in Face, this one leaves the font usable and is logged at each failing
    // call.
    std::string error;
    if (face->Rasterise(text, out, error)) return true;
    Log::Warning("Could not draw text: " + error);
    return false;
}

}  // namespace qm
