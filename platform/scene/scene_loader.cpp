// Scene JSON → a node tree. Nodes and components are made first, fields are set in a second
// pass so that references may point anywhere in the file.
#include "platform/scene/scene_loader.h"

#include <fstream>
#include <sstream>

#include "platform/base/assets.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_internal.h"

namespace qm::detail {

using A = SceneAccess;
using nlohmann::json;

namespace {
void Fail(const std::string& file, const std::string& where, const std::string& what) {
    Log::Error(file + ": " + (where.empty() ? "/" : where) + ": " + what);
}

Node* Step(Node* from, std::string_view step) {
    if (!from) return nullptr;
    if (step == ".") return from;
    if (step == "..") return from->Parent();
    return from->FindChild(step);
}

// Paths: "Root/A/B" from a root of the scene (then of the kept nodes); "." and ".." steps
// at the start make it relative to the node holding the field.
class Context final : public FieldContext {
public:
    Context(Scene& scene, Node* self) : scene_(scene), self_(self) {}
    Node* Self() const override { return self_; }
    Node* FindNode(std::string_view path) const override {
        size_t slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        std::string_view rest =
            slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (first == "." || first == "..") {
            Node* n = Step(self_, first);
            while (n && !rest.empty()) {
                slash = rest.find('/');
                n = Step(n, rest.substr(0, slash));
                rest =
                    slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            }
            return n;
        }
        for (Scene* s : {&scene_, TheWorld().kept.get()})
            for (auto& root : A::Roots(*s))
                if (root->Name() == first)
                    if (Node* n = rest.empty() ? root.get() : root->FindChild(rest)) return n;
        return nullptr;
    }

private:
    Scene& scene_;
    Node* self_;
};

struct PendingField {
    Component* component;
    const FieldInfo* field;
    const json* value;
    std::string where;
};

struct Builder {
    const SceneSource& src;
    Scene& scene;
    std::vector<PendingField> fields;

    bool Vec(const json& j, const std::string& where, Vec2& out) {
        std::string error = ParseVec2(j, out);
        if (!error.empty()) Fail(src.file, where, error);
        return error.empty();
    }

    bool Rect(const json& j, const std::string& where, RectTransform& r) {
        if (!j.is_object()) {
            Fail(src.file, where, "expected an object of rect values");
            return false;
        }
        for (auto& [key, value] : j.items()) {
            std::string at = where + "/" + key;
            if (key == "anchorMin") {
                if (!Vec(value, at, r.anchorMin)) return false;
            } else if (key == "anchorMax") {
                if (!Vec(value, at, r.anchorMax)) return false;
            } else if (key == "pivot") {
                if (!Vec(value, at, r.pivot)) return false;
            } else if (key == "anchoredPosition") {
                if (!Vec(value, at, r.anchoredPosition)) return false;
            } else if (key == "sizeDelta") {
                if (!Vec(value, at, r.sizeDelta)) return false;
            } else if (key == "scale") {
                Vec2 xy;
                Vec3 xyz;
                if (ParseVec3(value, xyz).empty()) {
                    r.localScale = xyz;
                } else if (ParseVec2(value, xy).empty()) {
                    r.localScale = {xy.x, xy.y, 1};
                } else {
                    Fail(src.file, at, "expected [x, y] or [x, y, z]");
                    return false;
                }
            } else if (key != "offsetMin" && key != "offsetMax") {
                Fail(src.file, at, "unknown rect value \"" + key + "\"");
                return false;
            }
        }
        // The edge offsets move corners of the rect the other values made.
        for (const char* key : {"offsetMin", "offsetMax"}) {
            if (!j.contains(key)) continue;
            Vec2 v;
            if (!Vec(j[key], where + "/" + key, v)) return false;
            if (key[6] == 'M' && key[7] == 'i')
                r.SetOffsetMin(v);
            else
                r.SetOffsetMax(v);
        }
        return true;
    }

    bool ComponentEntry(const json& j, const std::string& where, Node& node) {
        if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
            Fail(src.file, where, "expected {\"type\": name, fields...}");
            return false;
        }
        const std::string& typeName = j["type"].get_ref<const std::string&>();
        const TypeInfo* type = Registry::Find(typeName);
        if (!type) {
            Fail(src.file, where + "/type", "unknown component type \"" + typeName + "\"");
            return false;
        }
        if (!type->create) {
            Fail(src.file, where + "/type", typeName + " cannot be made by a scene");
            return false;
        }
        auto owned = type->create();
        Component* c = owned.get();
        Attach(node, std::move(owned), *type);
        for (auto& [key, value] : j.items()) {
            std::string at = where + "/" + key;
            if (key == "type") continue;
            if (key == "enabled") {
                if (!value.is_boolean()) {
                    Fail(src.file, at, "expected true or false");
                    return false;
                }
                A::Enabled(*c) = value.get<bool>();
                continue;
            }
            const FieldInfo* field = type->FindField(key);
            if (!field) {
                Fail(src.file, at, "unknown field \"" + key + "\" of " + typeName);
                return false;
            }
            fields.push_back({c, field, &value, at});
        }
        return true;
    }

    bool NodeEntry(const json& j, const std::string& where, Node* parent) {
        if (!j.is_object()) {
            Fail(src.file, where, "expected a node object");
            return false;
        }
        if (!j.contains("name") || !j["name"].is_string()) {
            Fail(src.file, where + "/name", "expected the node's name");
            return false;
        }
        auto owned = A::NewNode(j["name"].get<std::string>());
        Node& n = *owned;
        A::Parent(n) = parent;
        if (parent) {
            A::Children(*parent).push_back(std::move(owned));
        } else {
            A::SceneOf(n) = &scene;
            A::Roots(scene).push_back(std::move(owned));
        }
        for (auto& [key, value] : j.items()) {
            std::string at = where + "/" + key;
            if (key == "name") continue;
            if (key == "active") {
                if (!value.is_boolean()) return Fail(src.file, at, "expected true or false"), false;
                n.SetActive(value.get<bool>());
            } else if (key == "layer") {
                if (!value.is_string()) return Fail(src.file, at, "expected a layer name"), false;
                n.SetLayer(value.get<std::string>());
            } else if (key == "rect") {
                if (!Rect(value, at, n.rect)) return false;
            } else if (key != "components" && key != "children") {
                Fail(src.file, at, "unknown node key \"" + key + "\"");
                return false;
            }
        }
        for (const char* list : {"components", "children"}) {
            if (!j.contains(list)) continue;
            const json& items = j[list];
            std::string at = where + "/" + list;
            if (!items.is_array()) {
                Fail(src.file, at, "expected a list");
                return false;
            }
            for (size_t i = 0; i < items.size(); ++i) {
                std::string item = at + "/" + std::to_string(i);
                bool ok = list[0] == 'c' && list[1] == 'o' ? ComponentEntry(items[i], item, n)
                                                           : NodeEntry(items[i], item, &n);
                if (!ok) return false;
            }
        }
        return true;
    }
};
}  // namespace

bool ReadScene(SceneSource& src) {
    src.file = (Assets::Root() / (src.name + ".json")).string();
    auto path = Assets::Resolve(src.name, {".json"});
    if (!path) {
        Fail(src.file, "", "scene file not found");
        return false;
    }
    src.file = path->string();
    auto bytes = Files::Current().Read(*path);
    if (!bytes) {
        Fail(src.file, "", "cannot read the file (" + bytes.error() + ")");
        return false;
    }
    src.text.assign(bytes->begin(), bytes->end());
    return true;
}

namespace {
// Finds where and why a text is not JSON: the first error the parser reports, with its byte.
struct ErrorFinder final : nlohmann::json_sax<json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t at, const std::string&,
                     const nlohmann::detail::exception& e) override {
        position = at;
        what = e.what();
        return false;
    }
    std::size_t position = 0;
    std::string what;
};

// "line 3, column 7: <why>" for a text that is not JSON.
std::string JsonErrorPlace(const std::string& text) {
    ErrorFinder finder;
    json::sax_parse(text, &finder);
    // The parser counts the byte it stopped at; lines and columns start at 1.
    size_t line = 1, column = 0;
    for (size_t i = 0; i < finder.position && i < text.size(); ++i) {
        if (text[i] == '\n') {
            line++;
            column = 0;
        } else {
            column++;
        }
    }
    std::string why = finder.what;
    if (size_t tag = why.find("] "); tag != std::string::npos) why = why.substr(tag + 2);
    // Its own "parse error at line L, column C: " prefix says the same as ours.
    if (size_t colon = why.find(": ");
        why.rfind("parse error", 0) == 0 && colon != std::string::npos)
        why = why.substr(colon + 2);
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + why;
}
}  // namespace

bool ParseScene(SceneSource& src) {
    src.doc = json::parse(src.text, nullptr, false);
    if (src.doc.is_discarded()) {
        Log::Error(src.file + ": " + JsonErrorPlace(src.text));
        return false;
    }
    if (!src.doc.is_object() || !src.doc.contains("nodes") || !src.doc["nodes"].is_array()) {
        Fail(src.file, "", "expected {\"nodes\": [...]}");
        return false;
    }
    for (auto& [key, value] : src.doc.items())
        if (key != "nodes") {
            Fail(src.file, "/" + key, "unknown key \"" + key + "\"");
            return false;
        }
    return true;
}

std::unique_ptr<Scene> BuildScene(const SceneSource& src) {
    auto scene = A::NewScene(src.name, src.buildIndex, false);
    Builder b{src, *scene, {}};
    const json& nodes = src.doc["nodes"];
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!b.NodeEntry(nodes[i], "/nodes/" + std::to_string(i), nullptr)) return nullptr;
    for (auto& root : A::Roots(*scene))
        RecomputeActive(*root, true);
    for (auto& f : b.fields) {
        Context ctx(*scene, f.component->Owner());
        std::string error = f.field->parse(*f.component, *f.value, ctx);
        if (!error.empty()) {
            Fail(src.file, f.where, error);
            return nullptr;
        }
    }
    return scene;
}

}  // namespace qm::detail
