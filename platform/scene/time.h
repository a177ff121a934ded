#pragma once
// Game time, advanced by Frame::Run: the frame's delta scaled by the time scale, and the
// time since start. Tests drive it with a fixed delta.
#include <cstdint>

namespace qm::Time {
float Delta();          // seconds of game time this frame (scaled)
float UnscaledDelta();  // seconds of real time this frame
double Now();           // game seconds since start (scaled)
double UnscaledNow();   // real seconds since start
int64_t FrameCount();   // frames run so far; the first frame is 1
float Scale();          // 1 normal speed, 0 paused
void SetScale(float scale);
void Reset();  // back to the start (tests)
}  // namespace qm::Time
