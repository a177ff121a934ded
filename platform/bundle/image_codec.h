#pragma once
// Decoding of the bundle's images: JPEG through libjpeg-turbo (with reduced-size decoding),
// PNG through libpng. Every function is reentrant: each call uses its own decoder state, so
// decoding may run on any thread.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/result.h"

namespace qm {

// Pixels, `channels` bytes a pixel (4 = RGBA, 3 = RGB, 1 = grey), rows from top to bottom.
struct Bitmap {
    int width = 0;
    int height = 0;
    int channels = 4;
    std::vector<std::uint8_t> pixels;

    std::uint8_t* Row(int y) { return pixels.data() + std::size_t(y) * width * channels; }
    const std::uint8_t* Row(int y) const {
        return pixels.data() + std::size_t(y) * width * channels;
    }
};

// Decodes a JPEG to RGBA (alpha 255). With a target size, it decodes at the smallest of
// libjpeg-turbo's reduced sizes (1/8 steps) that still covers atLeastWidth x atLeastHeight,
// which is several times faster than a full decode for a preview.
Result<Bitmap> DecodeJpeg(std::span<const std::uint8_t> bytes, int atLeastWidth = 0,
                          int atLeastHeight = 0);

// The size a JPEG would decode to, from its header alone.
struct ImageSize {
    int width = 0;
    int height = 0;
};
Result<ImageSize> JpegSize(std::span<const std::uint8_t> bytes);

// Decodes a PNG to `channels` 4 (RGBA) or 1 (grey).
Result<Bitmap> DecodePng(std::span<const std::uint8_t> bytes, int channels = 4);

}  // namespace qm
