/*
 * Feed keeps up to two held pointers packed at the front of one array and notes their distance
 * when the second lands; the other methods compute the pinch from those slots.
 */
#include "platform/input/pointer.h"

#include <cmath>

namespace qm {

bool PinchTracker::Feed(const PointerEvent& e) {
    using P = PointerEvent::Phase;
    int at = -1;
    for (int i = 0; i < count_; ++i)
        if (held_[i].pointer == e.pointer) at = i;
    switch (e.phase) {
        case P::Down:
        case P::BeginDrag:
            if (at >= 0) {
                held_[at].position = e.position;
            } else if (count_ < 2) {
                held_[count_++] = {e.pointer, e.position};
                if (count_ == 2) startDistance_ = Distance();
            }
            return false;
        case P::Move:
        case P::Drag:
            if (at < 0) return false;
            held_[at].position = e.position;
            return Pinching();
        case P::Up:
        case P::Cancel:
        case P::EndDrag:
            if (at < 0) return false;
            // Keeps the remaining pointer in slot 0, where Centre and the next Down expect it.
            if (at == 0) held_[0] = held_[1];
            --count_;
            return false;
        default: return false;
    }
}

float PinchTracker::Distance() const {
    if (!Pinching()) return 0;
    Vec2 d = held_[1].position - held_[0].position;
    return std::hypot(d.x, d.y);
}

Vec2 PinchTracker::Centre() const {
    if (count_ == 0) return {0, 0};
    if (count_ == 1) return held_[0].position;
    return (held_[0].position + held_[1].position) * 0.5f;
}

float PinchTracker::Scale() const {
    // Guards the division when both pointers landed on the same spot. Otherwise 100 pixels at the
    // start and 150 now give 1.5.
    if (!Pinching() || startDistance_ <= 0) return 1;
    return Distance() / startDistance_;
}

}  // namespace qm
