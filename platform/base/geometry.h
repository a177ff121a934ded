#pragma once
// Geometry and colour helpers for drawing, on top of the value types in math.h. Screen
// rectangles are pixels with the origin at the lower-left corner of the screen (y up), like
// every rectangle the engine hands around; only the SDL back end turns them upside down, in
// one place (ToSdlRect in platform/sdl/sdl_renderer.cpp).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/base/math.h"

namespace qm {

// 8-bit components (as scenes and tints give them) to a colour.
constexpr Color ColorFromBytes(int r8, int g8, int b8, int a8 = 255) {
    return {r8 / 255.0f, g8 / 255.0f, b8 / 255.0f, a8 / 255.0f};
}
// A 0..1 component as a byte, rounded and clamped.
inline uint8_t ColorByte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
// Component-wise product: how tints and group opacity combine.
constexpr Color Tint(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
constexpr Color WithAlpha(Color c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }
inline Color LerpColor(Color x, Color y, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {Lerp(x.r, y.r, t), Lerp(x.g, y.g, t), Lerp(x.b, y.b, t), Lerp(x.a, y.a, t)};
}

constexpr bool IsEmpty(const Rect& r) { return r.width <= 0 || r.height <= 0; }
inline Rect Intersect(const Rect& a, const Rect& b) {
    float l = std::max(a.x, b.x), r = std::min(a.XMax(), b.XMax());
    float bo = std::max(a.y, b.y), t = std::min(a.YMax(), b.YMax());
    return {l, bo, std::max(0.0f, r - l), std::max(0.0f, t - bo)};
}

// The linear map that takes rectangle `from` onto rectangle `to` (both with the origin at the
// lower left), applied to a point or a rectangle: screen pixels to a node's own units, or to
// the pixels of a picture shown scaled. No answer when `from` has no area.
inline std::optional<Vec2> MapPoint(Vec2 p, const Rect& from, const Rect& to) {
    if (IsEmpty(from)) return std::nullopt;
    return Vec2{to.x + (p.x - from.x) * (to.width / from.width),
                to.y + (p.y - from.y) * (to.height / from.height)};
}
inline std::optional<Rect> MapRect(const Rect& r, const Rect& from, const Rect& to) {
    auto min = MapPoint({r.x, r.y}, from, to);
    if (!min) return std::nullopt;
    return Rect{min->x, min->y, r.width * (to.width / from.width),
                r.height * (to.height / from.height)};
}

// A rectangle of whole pixels, lower-left origin.
struct RectI {
    int x = 0, y = 0, w = 0, h = 0;
    friend constexpr bool operator==(const RectI&, const RectI&) = default;
};

// The four borders of a sliced sprite in pixels: the widths of the left and right columns
// and the heights of the bottom and top rows that keep their size when the sprite stretches.
struct Border {
    float left = 0, bottom = 0, right = 0, top = 0;
    constexpr bool IsZero() const { return left == 0 && bottom == 0 && right == 0 && top == 0; }
    friend constexpr bool operator==(const Border&, const Border&) = default;
};

}  // namespace qm
