#pragma once
// The scene as JSON, for the driver's `dump` and for tests:
//   {"scene": "Dev/Scenes/Showcase", "screen": [450, 975],
//    "nodes": [{"path": "Canvas/Header/Title", "activeSelf": true, "activeInHierarchy": true,
//               "rect": [x, y, width, height],          // screen pixels, origin lower left
//               "components": [{"type": "Text", "enabled": true, "text": "Quillmoss", ...}]},
//              ...]}
// Nodes come in tree order, the active scene's first, then those kept across scene changes
// (marked "kept": true). Per component every field its type describes, written as a scene
// would spell it, and the readings it describes (what it works out: a canvas's applied scale,
// a selectable's interactability with the groups above, a field's focus). A reading that
// bears a field's name stands in its place.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

class Node;
class Component;

nlohmann::json DumpScene();
nlohmann::json DumpComponent(Component& c);
// One value of `field` ("Text.text", "Canvas.scaleFactor") on the node's first component of
// that type, as the dump writes it; empty, with `missing` saying why, when there is none.
std::optional<nlohmann::json> DumpField(Node& node, std::string_view field, std::string& missing);
nlohmann::json DumpNode(Node& node, const std::string& path);

}  // namespace qm
