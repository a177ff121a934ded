#pragma once
// The scene as JSON, for the driver's `dump` and for tests:
//   {"scene": "Dev/Scenes/Showcase", "screen": [450, 975],
//    "nodes": [{"path": "Canvas/Header/Title", "activeSelf": true, "activeInHierarchy": true,
//               "rect": [x, y, width, height],          // screen pixels, origin lower left
//               "components": [{"type": "Text", "enabled": true, "text": "Quillmoss", ...}]},
//              ...]}
// Nodes come in tree order, the active scene's first, then those kept across scene changes
// (marked "kept": true). Per component the facts a test asks about: label text, font and
// size; image sprite, colour, type and enabled flag; button interactable; group opacity;
// fitter mode; scaler reference resolution; slider value; field text.
#include <nlohmann/json.hpp>

namespace qm {

class Node;

nlohmann::json DumpScene();
nlohmann::json DumpNode(Node& node, const std::string& path);

}  // namespace qm
