#include "platform/app/image_decoding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/bundle/image_codec.h"
#include "platform/resources/image_decoder.h"
#include "platform/sdl/sdl_decoders.h"

namespace qm {
namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Whether libpng's reading gives exactly the pixels SDL_image's would: 8-bit RGB or RGBA, not
// interlaced, with no colour key and no colour-space chunk before the pixels (libpng's
// simplified reader would correct for a stated gamma or profile, which SDL_image ignores).
// Other PNGs are rare among sprite sheets and go to the back end.
bool PlainPng(std::span<const uint8_t> bytes) {
    static constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                          '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 33 || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()))
        return false;
    const uint8_t* header = bytes.data() + 8;
    if (BigEndian32(header) != 13 || std::memcmp(header + 4, "IHDR", 4) != 0) return false;
    const uint8_t depth = header[16], colourType = header[17], interlace = header[20];
    if (depth != 8 || (colourType != 2 && colourType != 6) || interlace != 0) return false;
    for (size_t at = 8; at + 8 <= bytes.size();) {
        const uint32_t length = BigEndian32(bytes.data() + at);
        const char* type = reinterpret_cast<const char*>(bytes.data() + at + 4);
        if (std::memcmp(type, "IDAT", 4) == 0) return true;
        for (const char* colourSpace : {"gAMA", "cHRM", "iCCP", "sBIT", "tRNS"})
            if (std::memcmp(type, colourSpace, 4) == 0) return false;
        if (length > bytes.size() - at - 8) return false;
        at += size_t(length) + 12;
    }
    return false;
}

class GameImageDecoder final : public ImageDecoder {
public:
    bool Decode(std::span<const uint8_t> bytes, DecodedImage& out, std::string& error) override {
        if (!PlainPng(bytes)) {
            if (fallback) return fallback->Decode(bytes, out, error);
            error = bytes.empty() ? "no bytes" : "not a plain 8-bit PNG";
            return false;
        }
        Result<Bitmap> decoded = DecodePng(bytes, 4);
        if (!decoded) {
            // What libpng refuses here (a picture beyond the bundle's size bound, say) the back
            // end may still read; its answer is the one reported.
            if (fallback) return fallback->Decode(bytes, out, error);
            error = decoded.error();
            return false;
        }
        out.width = decoded->width;
        out.height = decoded->height;
        out.rgba = std::move(decoded->pixels);
        return true;
    }
    ImageDecoder* fallback = nullptr;
};

}  // namespace

void InstallImageDecoder(ImageDecoder* fallback) {
    static GameImageDecoder decoder;
    decoder.fallback = fallback == &decoder ? decoder.fallback : fallback;
    SetImageDecoder(&decoder);
}

void InstallGameImageDecoder() {
    if (!CurrentImageDecoder()) InstallSdlImageDecoder();
    InstallImageDecoder(CurrentImageDecoder());
}

}  // namespace qm
