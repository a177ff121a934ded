#pragma once
// A TrueType font loaded from a file, opened at each pixel size on first use. Measuring needs
// no display, so text layout works in the headless build. A font whose file cannot be opened
// still measures (with a fixed advance per character) and draws nothing, so a missing font
// costs the player the text, never the game.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct _TTF_Font;

namespace qm {

class Font {
public:
    // Reads nothing yet: the file is opened per size when first measured or drawn.
    static std::shared_ptr<Font> FromFile(std::filesystem::path file, std::string name);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& Name() const { return name_; }
    uint64_t Id() const { return id_; }
    // False once opening the file has failed (the failure is logged once).
    bool Usable();

    // Width in pixels of one line of UTF-8 text at `pixelSize`.
    int MeasureWidth(int pixelSize, std::string_view text);
    // Distance between the baselines of two lines, and the height above the baseline.
    int LineHeight(int pixelSize);
    int Ascent(int pixelSize);

    // The SDL_ttf handle for a size (nullptr when the file is unusable). Owned by the font.
    _TTF_Font* Handle(int pixelSize);

private:
    Font(std::filesystem::path file, std::string name);
    std::filesystem::path file_;
    std::string name_;
    uint64_t id_;
    bool failed_ = false;
    std::map<int, _TTF_Font*> sizes_;
};

using FontPtr = std::shared_ptr<Font>;

}  // namespace qm
