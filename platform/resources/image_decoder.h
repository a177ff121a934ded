#pragma once
// Turning image file bytes into pixels. The engine holds one decoder, installed by the platform
// back end at start-up (the SDL one in platform/sdl); without one every picture is the
// placeholder, so nothing here needs a particular image library.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qm {

// Pixels as Texture wants them: width × height × 4 bytes (R, G, B, A), top row first.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    // PNG or JPEG bytes. False, with what went wrong in `error`, when they do not decode.
    virtual bool Decode(std::span<const uint8_t> bytes, DecodedImage& out, std::string& error) = 0;
};

// The decoder Texture uses (nullptr: none installed). The decoder must outlive its use.
void SetImageDecoder(ImageDecoder* decoder);
ImageDecoder* CurrentImageDecoder();

}  // namespace qm
