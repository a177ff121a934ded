#pragma once
// The screen's size in pixels, set by the app (window size) or by a test. Layout adapters
// compare it with the size they last laid out for; a change also asks for a redraw.
namespace qm::Screen {
int Width();
int Height();
void SetSize(int width, int height);
// Width greater than height; a square screen is portrait.
inline bool IsLandscape() { return Width() > Height(); }
}  // namespace qm::Screen
