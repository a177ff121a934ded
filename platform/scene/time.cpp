#include "platform/scene/time.h"

#include "platform/scene/scene_internal.h"

namespace qm {
namespace {
struct Clock {
    float delta = 0, unscaledDelta = 0, scale = 1;
    double now = 0, unscaledNow = 0;
    int64_t frames = 0;
};
Clock clock_;
}  // namespace

namespace Time {
float Delta() { return clock_.delta; }
float UnscaledDelta() { return clock_.unscaledDelta; }
double Now() { return clock_.now; }
double UnscaledNow() { return clock_.unscaledNow; }
int64_t FrameCount() { return clock_.frames; }
float Scale() { return clock_.scale; }
void SetScale(float scale) { clock_.scale = scale < 0 ? 0 : scale; }
void Reset() { clock_ = {}; }
}  // namespace Time

void detail::AdvanceTime(float delta) {
    if (delta < 0) delta = 0;
    clock_.unscaledDelta = delta;
    clock_.delta = delta * clock_.scale;
    clock_.unscaledNow += delta;
    clock_.now += clock_.delta;
    clock_.frames++;
}

}  // namespace qm
