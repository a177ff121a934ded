/*
 * Asks the surrounding browser page for its canvas size and origin through small JavaScript
 * functions, and tells it when the first frame is shown. The size and origin queries check Present
 * first, so under node they return empty values without touching the DOM.
 */
#include "platform/web/page.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>

EM_JS(int, QmPagePresent, (), { return typeof window == 'object' && typeof document == 'object'; });

EM_JS(void, QmFirstFrameShown, (), {
    if (typeof window == 'object' && window['quillmossFirstFrame']) window['quillmossFirstFrame']();
});

EM_JS(void, QmPageOrigin, (char* out, int size),
      { stringToUTF8(typeof location == 'object' ? location.origin : "", out, size); });

namespace qm::Page {

bool Present() { return QmPagePresent() != 0; }

std::pair<int, int> CanvasPixels() {
    if (!Present()) return {0, 0};
    double width = 0, height = 0;
    if (emscripten_get_element_css_size("#canvas", &width, &height) != EMSCRIPTEN_RESULT_SUCCESS)
        return {0, 0};
    const double ratio = emscripten_get_device_pixel_ratio();
    // Rounds to the nearest pixel: 333 CSS pixels at ratio 1.5 are 499.5, which becomes 500.
    return {int(std::lround(width * ratio)), int(std::lround(height * ratio))};
}

std::string Origin() {
    if (!Present()) return {};
    char origin[1024];
    QmPageOrigin(origin, sizeof origin);
    return origin;
}

std::filesystem::path DataFolder() { return "/data"; }

void FirstFrameShown() { QmFirstFrameShown(); }

}  // namespace qm::Page
