// Colour under transparent pixels. A sprite drawn scaled is filtered in straight alpha, so the
// colour of a clear pixel next to the shape mixes into the shape's edge: left black, it draws
// a dark rim. BleedColour gives every clear pixel the colour of the nearest coloured ones.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bundle/image_codec.h"

namespace qm {

// Fills the colour (not the alpha) of every pixel that is not `known` with the mean colour of
// its known 8-neighbours, wave after wave outward, until every pixel reachable is coloured.
// `known` is one flag a pixel, or empty for "the pixels with alpha above zero". The image must
// have four channels. Pixels with no coloured pixel at all (a wholly clear image) stay as they
// are.
void BleedColour(Bitmap& image, std::vector<std::uint8_t> known = {});

}  // namespace qm
