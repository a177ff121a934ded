#pragma once
// Encoding of the bundle's images (tools only): JPEG through libjpeg-turbo, PNG through libpng.
#include <cstdint>
#include <vector>

#include "platform/base/result.h"
#include "platform/bundle/image_codec.h"

namespace qm {

// RGB or RGBA (alpha ignored) to JPEG. Chroma at full resolution keeps small recoloured
// regions sharp; at half resolution (4:2:0) photographs are smaller.
Result<std::vector<std::uint8_t>> EncodeJpeg(const Bitmap& bitmap, int quality, bool fullChroma);
// Grey (1 channel) or RGBA (4 channels) to PNG at the highest compression.
Result<std::vector<std::uint8_t>> EncodePng(const Bitmap& bitmap);

}  // namespace qm
