/*
 * Spreads colour outward from the known pixels in waves one pixel deep, leaving alpha as it is.
 * The first front comes from a scan of the whole image; each later one is gathered from the
 * neighbours of the wave just finished. A pixel joins one front only, so the loop ends once no
 * unknown neighbour is left, and at once when nothing is known.
 */
#include "tools/spritesheet/bleed.h"

#include <utility>

#include "platform/base/check.h"

namespace qm {

void BleedColour(Bitmap& image, std::vector<std::uint8_t> known) {
    QM_CHECK(image.channels == 4, "BleedColour needs RGBA pixels");
    const int w = image.width, h = image.height;
    const std::size_t count = std::size_t(w) * h;
    if (known.empty()) {
        known.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            known[i] = image.pixels[i * 4 + 3] > 0;
    }
    QM_CHECK(known.size() == count, "BleedColour: one flag a pixel");

    // The wave front: unknown pixels with a known neighbour. Each wave is coloured from the
    // pixels known before it, so the result does not depend on the scan order.
    std::vector<std::size_t> front, next;
    auto touchesKnown = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int nx = x + dx, ny = y + dy;
                if ((dx || dy) && nx >= 0 && ny >= 0 && nx < w && ny < h &&
                    known[std::size_t(ny) * w + nx])
                    return true;
            }
        return false;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!known[std::size_t(y) * w + x] && touchesKnown(x, y))
                front.push_back(std::size_t(y) * w + x);

    // Several pixels of a wave can share an unknown neighbour; the flag lets it into the next
    // front once.
    std::vector<std::uint8_t> queued(count, 0);
    while (!front.empty()) {
        for (std::size_t i : front) {
            int x = int(i % w), y = int(i / w);
            unsigned sum[3] = {0, 0, 0}, n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    std::size_t j = std::size_t(ny) * w + nx;
                    if (!known[j]) continue;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += image.pixels[j * 4 + c];
                    ++n;
                }
            // n is at least 1, as a front pixel always touches a known one. Adding n / 2 rounds to
            // nearest: a sum of 11 over 4 pixels gives 13 / 4 = 3, not 2.
            for (int c = 0; c < 3; ++c)
                image.pixels[i * 4 + c] = std::uint8_t((sum[c] + n / 2) / n);
        }
        // Flagged only after the whole wave is coloured: done inside the loop above, later pixels
        // would average in colours from their own wave. It must also precede the gathering below,
        // which would otherwise queue this wave again.
        for (std::size_t i : front)
            known[i] = 1;
        next.clear();
        for (std::size_t i : front) {
            int x = int(i % w), y = int(i / w);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    std::size_t j = std::size_t(ny) * w + nx;
                    if (known[j] || queued[j]) continue;
                    queued[j] = 1;
                    next.push_back(j);
                }
        }
        std::swap(front, next);
    }
}

}  // namespace qm
