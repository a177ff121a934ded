/*
 * Keeps a scaled and an unscaled clock side by side in the current Engine; detail::AdvanceTime
 * steps both and the Time functions read them.
 */
#include "platform/scene/time.h"

#include "platform/scene/scene_internal.h"

namespace qm {
namespace {
struct Clock {
    float delta = 0, unscaledDelta = 0, scale = 1;
    double now = 0, unscaledNow = 0;
    int64_t frames = 0;
};
Clock& C() { return Engine::Current().Get<Clock>(); }
}  // namespace

namespace Time {
float Delta() { return C().delta; }
float UnscaledDelta() { return C().unscaledDelta; }
double Now() { return C().now; }
double UnscaledNow() { return C().unscaledNow; }
int64_t FrameCount() { return C().frames; }
float Scale() { return C().scale; }
void SetScale(float scale) { C().scale = scale < 0 ? 0 : scale; }
void Reset() { C() = {}; }
}  // namespace Time

void detail::AdvanceTime(float delta) {
    Clock& clock_ = C();
    if (delta < 0) delta = 0;
    clock_.unscaledDelta = delta;
    // The scale touches only the step being added: a delta of 0.5 at scale 2 moves now by 1.0 and
    // unscaledNow by 0.5.
    clock_.delta = delta * clock_.scale;
    clock_.unscaledNow += delta;
    clock_.now += clock_.delta;
    clock_.frames++;
}

}  // namespace qm
