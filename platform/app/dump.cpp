/*
 * Walks the node trees of the active and the kept scene depth first and flattens them into one
 * JSON list, reading each component through the field and reading tables of its type. DumpScene
 * starts the walk, DumpTree recurses, and DumpNode and DumpComponent build the entries. DumpField
 * searches the same tables for one value, without building the rest.
 */
#include "platform/app/dump.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"

namespace qm {
namespace {

using nlohmann::json;

// Screen pixels to two decimals: enough for any test, and short to read.
double Round(float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; }

}  // namespace

json DumpComponent(Component& c) {
    json j = {{"type", c.Type().name}, {"enabled", c.Enabled()}};
    // A field without a write function is left out of the dump.
    for (const FieldInfo& f : c.Type().fields)
        if (f.write) f.write(c, j[f.name]);
    // Readings go second, so one that shares a field's name is written over that field's entry.
    for (const FieldInfo& r : c.Type().readings)
        r.write(c, j[r.name]);
    return j;
}

std::optional<json> DumpField(Node& node, std::string_view field, std::string& missing) {
    // "Text.text" splits into type "Text" and name "text". Without a dot the whole string is the
    // type and the name is empty.
    const size_t dot = field.find('.');
    const std::string_view type = field.substr(0, dot);
    const std::string_view name = dot == std::string_view::npos ? "" : field.substr(dot + 1);
    for (const auto& c : node.Components()) {
        if (c->Type().name != type) continue;
        // A reading stands in place of a field of its name, as in the dump.
        for (const auto* list : {&c->Type().readings, &c->Type().fields})
            for (const FieldInfo& f : *list)
                if (f.name == name && f.write) {
                    json value;
                    f.write(*c, value);
                    return value;
                }
        // The search ends at the first component of the type, even if a later one follows.
        missing = "(" + std::string(type) + " has no field \"" + std::string(name) + "\")";
        return std::nullopt;
    }
    missing = "(the node has no " + std::string(type) + ")";
    return std::nullopt;
}

namespace {

void DumpTree(Node& node, const std::string& path, bool kept, json& out) {
    json j = DumpNode(node, path);
    if (kept) j["kept"] = true;
    // The parent is pushed before its children, which gives the list its tree order.
    out.push_back(std::move(j));
    for (const auto& child : node.Children())
        DumpTree(*child, path + "/" + child->Name(), kept, out);
}

}  // namespace

json DumpNode(Node& node, const std::string& path) {
    Rect r = node.WorldRect();
    json components = json::array();
    for (const auto& c : node.Components())
        components.push_back(DumpComponent(*c));
    return {{"path", path},
            {"activeSelf", node.ActiveSelf()},
            {"activeInHierarchy", node.ActiveInHierarchy()},
            {"rect", {Round(r.x), Round(r.y), Round(r.width), Round(r.height)}},
            {"components", std::move(components)}};
}

json DumpScene() {
    json nodes = json::array();
    for (const auto& root : SceneManager::ActiveScene().Roots())
        DumpTree(*root, root->Name(), false, nodes);
    for (const auto& root : SceneManager::KeptScene().Roots())
        DumpTree(*root, root->Name(), true, nodes);
    return {{"scene", SceneManager::ActiveScene().Name()},
            {"screen", {Screen::Width(), Screen::Height()}},
            {"nodes", std::move(nodes)}};
}

}  // namespace qm
