#pragma once
// A TrueType font: its file is read once, on first use, and every pixel size is opened from
// those bytes by the installed font engine (font_face.h). Measuring needs no display, so text
// layout works in the headless build. A font whose file cannot be read or opened still measures
// (with a fixed advance per character) and draws nothing, so a missing font costs the player
// the text, never the game.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/resources/font_face.h"

namespace qm {

class Font {
public:
    // Reads nothing yet: the file is read when a size is first measured or drawn.
    static std::shared_ptr<Font> FromFile(std::filesystem::path file, std::string name);
    // A font whose file is already in memory.
    static std::shared_ptr<Font> FromBytes(std::vector<uint8_t> bytes, std::string name);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& Name() const { return name_; }
    uint64_t Id() const { return id_; }
    // False once reading or opening the font has failed (the failure is logged once).
    bool Usable();

    // Width in pixels of one line of UTF-8 text at `pixelSize`. Widths are kept per size and
    // text: a label measured again, every frame or by each pass of the layout, costs a look-up.
    int MeasureWidth(int pixelSize, std::string_view text);
    // Distance between the baselines of two lines, and the height above the baseline.
    int LineHeight(int pixelSize);
    int Ascent(int pixelSize);
    // One line drawn white at `pixelSize`; false (logged) when it cannot be drawn.
    bool Rasterise(int pixelSize, std::string_view text, LineBitmap& out);

    // The face for a size (nullptr when the font is unusable). Owned by the font.
    FontFace* Face(int pixelSize);

private:
    Font(std::filesystem::path file, std::string name);
    bool LoadBytes();

    std::filesystem::path file_;
    std::string name_;
    uint64_t id_;
    bool failed_ = false;
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
    struct Size {
        std::unique_ptr<FontFace> face;
        // Looked up by the text as it is (no copy); a copy is kept only when it is measured.
        struct TextHash {
            using is_transparent = void;
            size_t operator()(std::string_view text) const {
                return std::hash<std::string_view>{}(text);
            }
        };
        std::unordered_map<std::string, int, TextHash, std::equal_to<>> widths;
    };
    std::map<int, Size> sizes_;
};

using FontPtr = std::shared_ptr<Font>;

}  // namespace qm
