// Label layout on any bytes: the first byte picks the pixel size, the second the line width,
// the third the alignment and overflow; the rest is the text (not necessarily valid UTF-8).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/resources/resources.h"
#include "platform/ui/text_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qm;
    if (size < 3) return 0;
    static FontPtr font = Resources::LoadFont("Fonts/Lato-Regular");
    int px = 4 + data[0] % 60;
    float width = static_cast<float>(data[1]) * 2;
    TextSettings s;
    s.pixelSize = px;
    s.alignment = static_cast<TextAnchor>(data[2] % 9);
    s.horizontalOverflow = data[2] & 0x10 ? HorizontalWrapMode::Overflow : HorizontalWrapMode::Wrap;
    s.verticalOverflow = data[2] & 0x20 ? VerticalWrapMode::Overflow : VerticalWrapMode::Truncate;
    std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

    auto lines = BreakLines(*font, px, text, width);
    size_t bytes = 0;
    for (const std::string& line : lines) {
        if (line.find('\n') != std::string::npos) std::abort();
        bytes += line.size();
    }
    if (bytes > text.size()) std::abort();  // wrapping never invents text
    auto laid = LayoutText(*font, text, s, Rect{0, 0, width, 100});
    if (laid.empty()) std::abort();  // the first line always shows
    BestFitPixelSize(*font, text, s, Rect{0, 0, width, 100}, 4, 64);
    return 0;
}
