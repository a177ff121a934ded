#include "platform/resources/font.h"

#include <SDL_ttf.h>

#include <atomic>

#include "platform/base/log.h"

namespace qm {
namespace {
uint64_t NextId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

bool InitTtf() {
    static const bool ok = [] {
        if (TTF_WasInit() || TTF_Init() == 0) return true;
        Log::Error(std::string("Could not start the font renderer: ") + TTF_GetError());
        return false;
    }();
    return ok;
}

// Code points in UTF-8 text: continuation bytes are not counted.
int CountCodePoints(std::string_view text) {
    int n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}
}  // namespace

Font::Font(std::filesystem::path file, std::string name)
    : file_(std::move(file)), name_(std::move(name)), id_(NextId()) {}

Font::~Font() {
    for (auto& [size, handle] : sizes_)
        TTF_CloseFont(handle);
}

std::shared_ptr<Font> Font::FromFile(std::filesystem::path file, std::string name) {
    return std::shared_ptr<Font>(new Font(std::move(file), std::move(name)));
}

TTF_Font* Font::Handle(int pixelSize) {
    if (failed_ || pixelSize <= 0) return nullptr;
    if (auto it = sizes_.find(pixelSize); it != sizes_.end()) return it->second;
    TTF_Font* handle = InitTtf() ? TTF_OpenFont(file_.string().c_str(), pixelSize) : nullptr;
    if (!handle) {
        Log::Error("Could not open font: " + file_.string() + ": " + TTF_GetError());
        failed_ = true;
        return nullptr;
    }
    sizes_[pixelSize] = handle;
    return handle;
}

bool Font::Usable() { return Handle(16) != nullptr; }

int Font::MeasureWidth(int pixelSize, std::string_view text) {
    if (text.empty()) return 0;
    TTF_Font* handle = Handle(pixelSize);
    int w = 0, h = 0;
    if (!handle || TTF_SizeUTF8(handle, std::string(text).c_str(), &w, &h) != 0)
        return CountCodePoints(text) * std::max(1, pixelSize / 2);
    return w;
}

int Font::LineHeight(int pixelSize) {
    TTF_Font* handle = Handle(pixelSize);
    return handle ? TTF_FontLineSkip(handle) : std::max(1, pixelSize);
}

int Font::Ascent(int pixelSize) {
    TTF_Font* handle = Handle(pixelSize);
    return handle ? TTF_FontAscent(handle) : std::max(1, pixelSize * 4 / 5);
}

}  // namespace qm
