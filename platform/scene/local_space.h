#pragma once
// Screen pixels (origin at the lower left) to a node's own units and back. Own units are
// those of RectTransform::rect: the node's pivot at (0, 0), x to the right, y up, scaled by
// the node's and its parents' localScale. A tap judged against something drawn in a node (a
// photograph's regions, a map's tiles) is turned into the node's units with ScreenToLocal;
// Image::ScreenToPicture goes on to the pixels of the picture it shows.
#include <algorithm>
#include <optional>

#include "platform/base/math.h"
#include "platform/scene/node.h"

namespace qm {

// No answer while the node is squashed to nothing on screen (a scale of zero).
inline std::optional<Vec2> ScreenToLocal(Node& node, Vec2 screen) {
    node.WorldRect();  // lays the node out when it is not current
    const RectTransform& r = node.rect;
    if (r.worldScale.x == 0 || r.worldScale.y == 0) return std::nullopt;
    return Vec2{(screen.x - r.worldPosition.x) / r.worldScale.x,
                (screen.y - r.worldPosition.y) / r.worldScale.y};
}

inline Vec2 LocalToScreen(Node& node, Vec2 local) {
    node.WorldRect();
    const RectTransform& r = node.rect;
    return r.worldPosition + r.worldScale * local;
}

namespace detail {
inline Rect Span(Vec2 a, Vec2 b) {
    float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x, b.x) - x0, std::max(a.y, b.y) - y0};
}
}  // namespace detail

// A rectangle's corners mapped (a mirrored node keeps the lower-left corner first).
inline std::optional<Rect> ScreenToLocal(Node& node, const Rect& screen) {
    auto a = ScreenToLocal(node, Vec2{screen.x, screen.y});
    auto b = ScreenToLocal(node, Vec2{screen.XMax(), screen.YMax()});
    if (!a || !b) return std::nullopt;
    return detail::Span(*a, *b);
}

inline Rect LocalToScreen(Node& node, const Rect& local) {
    return detail::Span(LocalToScreen(node, Vec2{local.x, local.y}),
                        LocalToScreen(node, Vec2{local.XMax(), local.YMax()}));
}

}  // namespace qm
