#pragma once
// The window's default size: a portrait phone shape (9 : 19.5, like 450 × 975) as large as
// fits in the desktop's usable area with a margin.
#include <utility>

namespace qm {

inline constexpr std::pair<int, int> kPhoneWindow{450, 975};

// `usableWidth` × `usableHeight`: the desktop without panels and docks, in screen points;
// zero or less when unknown (then the plain phone size).
std::pair<int, int> DefaultWindowSize(int usableWidth, int usableHeight);

}  // namespace qm
