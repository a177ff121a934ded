#pragma once
// The page the browser build runs in. Under node (the browser build's tests) there is none.
#include <filesystem>
#include <string>
#include <utility>

namespace qm::Page {

// Whether the game runs in a browser page (not under node).
bool Present();
// The canvas's size on the page in the display's pixels (CSS size × device pixel ratio), so
// the game fills the browser window sharply; {0, 0} without a page.
std::pair<int, int> CanvasPixels();
// The page's origin ("http://127.0.0.1:8080"); "" without a page. The content comes from the
// server that served the page unless told otherwise.
std::string Origin();
// The data folder the page keeps in the browser's storage (platform/web/pre.js mounts it).
std::filesystem::path DataFolder();
// Tells the page the first frame is on the canvas: its loading bar goes.
void FirstFrameShown();

}  // namespace qm::Page
