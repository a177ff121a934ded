// Scene JSON → a node tree. Nodes and components are made first, fields are set in a second
// pass so that references may point anywhere in the file. Prefab instances are made from
// their own files in the first pass; their fields, then the instance's overrides, are set in
// the second.
#include "platform/scene/scene_loader.h"

#include <algorithm>
#include <deque>
#include <map>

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
    // An empty `where` is the document's root and prints as "/".
    Log::Error(file + ": " + (where.empty() ? "/" : where) + ": " + what);
}

// A key as one step of a JSON pointer ("Panel/Title" → "Panel~1Title").
std::string PointerStep(std::string_view key) {
    std::string out;
    for (char c : key) {
        // Escaping "~" as well keeps a key that already holds "~1" apart from one with a slash:
        // "a~1" becomes "a~01", "a/" becomes "a~1".
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// Where absolute reference paths of one file start: the scene's roots (then the kept
// nodes), or the root of one prefab instance, which its file calls `rootName`.
struct Scope {
    // Stays nullptr while the instance's nodes are being made; Instance fills it in afterwards.
    // Pending fields point at the Scope rather than copy it, so the second pass sees the finished
    // value.
    Node* root = nullptr;  // nullptr: the scene
    // The name written in the prefab's own file. An instance entry may rename the node, and paths
    // inside the prefab still start with this one.
    std::string rootName;
};

Node* Step(Node* from, std::string_view step, const Scope& scope) {
    if (!from) return nullptr;
    if (step == ".") return from;
    // At the prefab's root ".." ends the search. In the scene scope `root` is nullptr, so the
    // climb ends at a scene root, whose parent is nullptr.
    if (step == "..") return from == scope.root ? nullptr : from->Parent();
    return from->FindChild(step);
}

// Paths: "Root/A/B" from a root of the scene (then of the kept nodes), or from the prefab's
// root inside a prefab; "." and ".." steps at the start make it relative to the node holding
// the field, never leaving the prefab.
class Context final : public FieldContext {
public:
    Context(Scene& scene, Node* self, const Scope& scope)
        : scene_(scene), self_(self), scope_(scope) {}
    Node* Self() const override { return self_; }
    // Splits off the first step to choose between relative and absolute lookup. "../Title" goes up
    // from the node holding the field, then down to Title; "Root/A/B" gives "Root" and passes
    // "A/B" on whole. The result is nullptr when a step finds nothing.
    Node* FindNode(std::string_view path) const override {
        size_t slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        std::string_view rest =
            slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (first == "." || first == "..") {
            Node* n = Step(self_, first, scope_);
            // Steps are taken one at a time so that "." and ".." also work further along, as in
            // "../../Title", and each ".." is checked against the prefab's root.
            while (n && !rest.empty()) {
                slash = rest.find('/');
                n = Step(n, rest.substr(0, slash), scope_);
                rest =
                    slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            }
            return n;
        }
        if (scope_.root) {
            // No fallback to the scene here: an absolute path in a prefab either starts with the
            // prefab's root name or finds nothing.
            if (first != scope_.rootName) return nullptr;
            return rest.empty() ? scope_.root : scope_.root->FindChild(rest);
        }
        // The scene being built comes before the kept nodes, so on equal names its root wins.
        // Where several roots share a name, one that lacks the rest of the path is passed over and
        // the search goes on.
        for (Scene* s : {&scene_, TheWorld().kept.get()})
            for (auto& root : A::Roots(*s))
                if (root->Name() == first)
                    if (Node* n = rest.empty() ? root.get() : root->FindChild(rest)) return n;
        return nullptr;
    }

private:
    Scene& scene_;
    Node* self_;
    const Scope& scope_;
};

// One field found in the first pass and parsed in the second. `value` points into the scene's or a
// prefab's JSON document and `scope` into Builder::scopes, so those must stay in place until
// SetFields has run.
struct PendingField {
    Component* component;
    const FieldInfo* field;
    const json* value;
    std::string file;
    std::string where;
    std::string via;  // " (instanced at ...)" for a prefab's own fields
    const Scope* scope;
};

struct Prefab {
    std::string file;
    std::string error;  // "" when read and parsed
    json doc;
};

// Carries one load through both passes: NodeEntry and its helpers make nodes and queue fields,
// then SetFields parses the queue. The first error is logged and returned as false or nullptr up
// through the calls, which ends the build.
struct Builder {
    const SceneSource& src;
    Scene& scene;
    std::vector<PendingField> fields;
    std::deque<Scope> scopes;               // stable addresses for the pending fields
    std::map<std::string, Prefab> prefabs;  // each file read once per scene
    std::vector<std::string> instancing;    // the prefabs being made, outermost first
    std::vector<std::string> via;           // where each of them was instanced
    // Counts nodes made from prefabs too, as they also go through NewNode; the limit is for the
    // whole build, not for one file.
    int nodes = 0;

    // The front scope is the scene's own: its root stays nullptr, and the build functions pass it
    // to their outermost entries.
    Builder(const SceneSource& s, Scene& sc) : src(s), scene(sc) { scopes.emplace_back(); }

    std::string Via() const { return via.empty() ? "" : " (instanced at " + via.back() + ")"; }
    bool Error(const std::string& file, const std::string& where, const std::string& what) {
        // Returns false so that a bool function can log and fail in one statement; functions that
        // return a node write `return Error(...), nullptr`.
        Fail(file, where, what + Via());
        return false;
    }

    bool Vec(const std::string& file, const json& j, const std::string& where, Vec2& out) {
        // ParseVec2 gives an empty string on success, otherwise the text of the error.
        std::string error = ParseVec2(j, out);
        if (!error.empty()) Error(file, where, error);
        return error.empty();
    }

    bool Rect(const std::string& file, const json& j, const std::string& where, RectTransform& r) {
        if (!j.is_object()) return Error(file, where, "expected an object of rect values");
        for (auto& [key, value] : j.items()) {
            std::string at = where + "/" + PointerStep(key);
            if (key == "anchorMin") {
                if (!Vec(file, value, at, r.anchorMin)) return false;
            } else if (key == "anchorMax") {
                if (!Vec(file, value, at, r.anchorMax)) return false;
            } else if (key == "pivot") {
                if (!Vec(file, value, at, r.pivot)) return false;
            } else if (key == "anchoredPosition") {
                if (!Vec(file, value, at, r.anchoredPosition)) return false;
            } else if (key == "sizeDelta") {
                if (!Vec(file, value, at, r.sizeDelta)) return false;
            } else if (key == "scale") {
                Vec2 xy;
                Vec3 xyz;
                // Tries three numbers first, then two. The errors of both attempts are dropped for
                // one message that names both forms.
                if (ParseVec3(value, xyz).empty()) {
                    r.localScale = xyz;
                } else if (ParseVec2(value, xy).empty()) {
                    // The short form leaves depth unscaled: [2, 3] becomes (2, 3, 1).
                    r.localScale = {xy.x, xy.y, 1};
                } else {
                    return Error(file, at, "expected [x, y] or [x, y, z]");
                }
            } else if (key != "offsetMin" && key != "offsetMax") {
                // The two offsets are let through above without being applied; they wait for the
                // loop below. This json type iterates its keys in sorted order, so here
                // "offsetMin" would come before "pivot" and "sizeDelta".
                return Error(file, at, "unknown rect value \"" + key + "\"");
            }
        }
        // The edge offsets move corners of the rect the other values made.
        for (const char* key : {"offsetMin", "offsetMax"}) {
            // Indexing a const json with a key it lacks is undefined, so the test has to come
            // before `j[key]`.
            if (!j.contains(key)) continue;
            Vec2 v;
            if (!Vec(file, j[key], where + "/" + key, v)) return false;
            // Both keys have 'M' at index 6; index 7 is what differs, 'i' in "offsetMin" and 'a'
            // in "offsetMax".
            if (key[6] == 'M' && key[7] == 'i')
                r.SetOffsetMin(v);
            else
                r.SetOffsetMax(v);
        }
        return true;
    }

    // The fields of one component entry (all but "type"), set in the second pass.
    bool Fields(const std::string& file, const json& j, const std::string& where, Component& c,
                const Scope& scope) {
        // Serves component entries and overrides alike. Unknown names fail here, in the first
        // pass; the values of known fields are not looked at until SetFields.
        const TypeInfo& type = c.Type();
        for (auto& [key, value] : j.items()) {
            std::string at = where + "/" + PointerStep(key);
            if (key == "type") continue;
            // "enabled" is a flag of Component itself and not looked up in the TypeInfo. It needs
            // no other node, so it is set at once instead of being queued.
            if (key == "enabled") {
                if (!value.is_boolean()) return Error(file, at, "expected true or false");
                A::Enabled(c) = value.get<bool>();
                continue;
            }
            const FieldInfo* field = type.FindField(key);
            if (!field) return Error(file, at, "unknown field \"" + key + "\" of " + type.name);
            // Via() is stored as text now because the `via` stack is empty again by the time the
            // second pass reports an error.
            fields.push_back({&c, field, &value, file, at, Via(), &scope});
        }
        return true;
    }

    bool ComponentEntry(const std::string& file, const json& j, const std::string& where,
                        Node& node, const Scope& scope) {
        if (!j.is_object() || !j.contains("type") || !j["type"].is_string())
            return Error(file, where, "expected {\"type\": name, fields...}");
        const std::string& typeName = j["type"].get_ref<const std::string&>();
        const TypeInfo* type = Registry::Find(typeName);
        if (!type)
            return Error(file, where + "/type", "unknown component type \"" + typeName + "\"");
        // A type can be registered without a create function; scenes cannot name such a type.
        if (!type->create)
            return Error(file, where + "/type", typeName + " cannot be made by a scene");
        auto owned = type->create();
        // The node takes ownership in Attach, so the plain pointer is taken before the move.
        Component* c = owned.get();
        Attach(node, std::move(owned), *type);
        return Fields(file, j, where, *c, scope);
    }

    Node* NewNode(const std::string& file, const std::string& where, std::string name, Node* parent,
                  int depth) {
        // Scene roots have depth 1, and an instance's root takes the depth of the place it is put,
        // so nesting inside prefabs adds to the nesting around them. NodeEntry recurses per level,
        // so this limits its recursion as well.
        if (depth > kMaxNodeDepth) {
            Error(file, where,
                  "nodes nested deeper than " + std::to_string(kMaxNodeDepth) + " levels");
            return nullptr;
        }
        // Counts first, then compares: exactly kMaxSceneNodes nodes are allowed and the next one
        // fails.
        if (++nodes > kMaxSceneNodes) {
            Error(file, where, "more than " + std::to_string(kMaxSceneNodes) + " nodes");
            return nullptr;
        }
        auto owned = A::NewNode(std::move(name));
        Node* n = owned.get();
        // Ownership goes to the parent's child list, or to the scene for a root. Only a root gets
        // its scene pointer here; the nodes below have just their parent.
        A::Parent(*n) = parent;
        if (parent) {
            A::Children(*parent).push_back(std::move(owned));
        } else {
            A::SceneOf(*n) = &scene;
            A::Roots(scene).push_back(std::move(owned));
        }
        return n;
    }

    // Gives the cached entry, reading the file on the first request. A failure is kept in `error`,
    // which callers must check before using `doc`. Map entries don't move, so the reference stays
    // good while nested instances add more prefabs.
    const Prefab& LoadPrefab(const std::string& name) {
        auto [it, added] = prefabs.try_emplace(name);
        Prefab& p = it->second;
        if (!added) return p;
        std::string text;
        // `file` is filled in even when reading fails, so the error can name it.
        p.error = ReadJsonFile(name, p.file, text);
        if (p.error.empty()) p.error = ParseJson(text, p.doc);
        if (p.error.empty() && !p.doc.is_object()) p.error = "/: expected a node object";
        return p;
    }

    // The root of a new instance of the prefab `value` names, placed under `parent`.
    Node* Instance(const std::string& file, const json& value, const std::string& where,
                   Node* parent, int depth) {
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
            Error(file, where, "expected a prefab name");
            return nullptr;
        }
        const std::string& name = value.get_ref<const std::string&>();
        // Looks only at the prefabs still being made, so using one twice side by side is fine. If
        // A holds B and B holds A, `instancing` is [A, B] when A comes up again, and the message
        // shows "A -> B -> A".
        if (std::find(instancing.begin(), instancing.end(), name) != instancing.end()) {
            std::string chain;
            for (auto& p : instancing)
                chain += p + " -> ";
            Error(file, where, "prefab \"" + name + "\" instances itself (" + chain + name + ")");
            return nullptr;
        }
        const Prefab& prefab = LoadPrefab(name);
        if (!prefab.error.empty()) {
            // Must match ReadJsonFile's text exactly. A missing prefab is reported at the entry
            // that names it, other failures at the prefab's own file with the place of use added.
            if (prefab.error == "/: file not found")
                Error(file, where, "no prefab \"" + name + "\"");
            else
                Log::Error(prefab.file + ": " + prefab.error + " (instanced at " + file + ": " +
                           where + ")");
            return nullptr;
        }
        // The scope has to exist before the nodes, since the fields queued while making them store
        // its address.
        scopes.emplace_back();
        Scope& scope = scopes.back();
        if (const json* n = prefab.doc.contains("name") ? &prefab.doc["name"] : nullptr;
            n && n->is_string())
            scope.rootName = n->get<std::string>();
        // Both stacks are pushed before the recursion and popped before its result is tested, so
        // they are balanced on failure too.
        instancing.push_back(name);
        via.push_back(file + ": " + where);
        // The empty `where` starts the JSON path afresh, as positions are now counted in the
        // prefab's file.
        Node* root = NodeEntry(prefab.file, prefab.doc, "", parent, depth, scope);
        instancing.pop_back();
        via.pop_back();
        if (!root) return nullptr;
        scope.root = root;
        // When a prefab's root is itself an instance, the inner call has already stored its name;
        // the outer prefab's name replaces it.
        A::Prefab(*root) = name;
        return root;
    }

    // "overrides": {"Panel/Title": {"Text": {"text": "Quit?"}}}: field values of components
    // of nodes inside the instance, by the node's path below the instance root ("." is the
    // root) and the component's type (the node's first component of exactly that type).
    bool Overrides(const std::string& file, const json& j, const std::string& where, Node& root,
                   const Scope& scope) {
        if (!j.is_object())
            return Error(file, where, "expected {\"path\": {\"Type\": {fields...}}}");
        for (auto& [path, types] : j.items()) {
            std::string at = where + "/" + PointerStep(path);
            Node* target = path == "." ? &root : root.FindChild(path);
            // The root is written ".", so an empty path is refused instead of being taken for it.
            if (path.empty() || !target)
                return Error(file, at, "no node \"" + path + "\" in the instance");
            if (!types.is_object()) return Error(file, at, "expected {\"Type\": {fields...}}");
            for (auto& [typeName, values] : types.items()) {
                std::string atType = at + "/" + PointerStep(typeName);
                Component* c = nullptr;
                for (auto& comp : A::Components(*target))
                    if (comp->Type().name == typeName) {
                        c = comp.get();
                        break;
                    }
                if (!c) return Error(file, atType, "node \"" + path + "\" has no " + typeName);
                if (!values.is_object()) return Error(file, atType, "expected {fields...}");
                // Fields skips "type" without a word, so an attempt to change it has to be refused
                // here.
                if (values.contains("type"))
                    return Error(file, atType + "/type", "a component's type stays");
                // `scope` belongs to the file holding the override, not to the instance. Absolute
                // paths in the values are read as elsewhere in that file, while relative ones
                // start at the overridden node and may climb out of the instance.
                if (!Fields(file, values, atType, *c, scope)) return false;
            }
        }
        return true;
    }

    Node* NodeEntry(const std::string& file, const json& j, const std::string& where, Node* parent,
                    int depth, const Scope& scope) {
        if (!j.is_object()) {
            Error(file, where, "expected a node object");
            return nullptr;
        }
        Node* made = nullptr;
        // An entry is either an instance, whose nodes come from the prefab, or a plain node, which
        // needs a name. For an instance the keys below are applied on top of what the prefab set.
        if (j.contains("instance")) {
            made = Instance(file, j["instance"], where + "/instance", parent, depth);
        } else if (!j.contains("name") || !j["name"].is_string()) {
            Error(file, where + "/name", "expected the node's name");
        } else {
            made = NewNode(file, where, j["name"].get<std::string>(), parent, depth);
        }
        // The branch that failed has already logged the error.
        if (!made) return nullptr;
        Node& n = *made;
        bool instance = j.contains("instance");
        for (auto& [key, value] : j.items()) {
            std::string at = where + "/" + PointerStep(key);
            if (key == "name") {
                if (!value.is_string()) return Error(file, at, "expected the node's name"), nullptr;
                // For an instance this renames its root; for a plain node it repeats the name
                // given at creation.
                n.SetName(value.get<std::string>());
            } else if (key == "active") {
                if (!value.is_boolean()) return Error(file, at, "expected true or false"), nullptr;
                n.SetActive(value.get<bool>());
            } else if (key == "layer") {
                if (!value.is_string()) return Error(file, at, "expected a layer name"), nullptr;
                n.SetLayer(value.get<std::string>());
            } else if (key == "rect") {
                if (!Rect(file, value, at, n.rect)) return nullptr;
            } else if (key == "groups") {
                if (!value.is_array())
                    return Error(file, at, "expected a list of group names"), nullptr;
                for (size_t i = 0; i < value.size(); ++i) {
                    if (!value[i].is_string() || value[i].get_ref<const std::string&>().empty())
                        return Error(file, at + "/" + std::to_string(i), "expected a group name"),
                               nullptr;
                    n.AddToGroup(value[i].get<std::string>());
                }
            } else if (key != "components" && key != "children" &&
                       !(instance && (key == "instance" || key == "overrides"))) {
                Error(file, at, "unknown node key \"" + key + "\"");
                return nullptr;
            }
        }
        // A fixed order instead of the document's: a node's components are attached, and so
        // numbered, before those of its children. Sorted keys would put "children" first.
        for (const char* list : {"components", "children"}) {
            if (!j.contains(list)) continue;
            const json& items = j[list];
            std::string at = where + "/" + list;
            if (!items.is_array()) return Error(file, at, "expected a list"), nullptr;
            // Both names start with 'c'; the second letter tells "components" from "children".
            bool components = list[0] == 'c' && list[1] == 'o';
            for (size_t i = 0; i < items.size(); ++i) {
                std::string item = at + "/" + std::to_string(i);
                bool ok = components
                              ? ComponentEntry(file, items[i], item, n, scope)
                              : NodeEntry(file, items[i], item, &n, depth + 1, scope) != nullptr;
                if (!ok) return nullptr;
            }
        }
        // Comes last, so the paths can also reach children and components this entry added. The
        // fields are queued behind the prefab's own and overwrite them in the second pass.
        if (instance && j.contains("overrides") &&
            !Overrides(file, j["overrides"], where + "/overrides", n, scope))
            return nullptr;
        return &n;
    }

    // The second pass, once every node is made.
    bool SetFields() {
        // Runs in queue order, so where a field is queued twice the later value stands. In nested
        // instances the outer file's overrides are queued last and win.
        for (auto& f : fields) {
            Context ctx(scene, f.component->Owner(), *f.scope);
            std::string error = f.field->parse(*f.component, *f.value, ctx);
            if (!error.empty()) {
                // Uses Fail with the stored `via`; Error would add the builder's current one,
                // which is empty by now.
                Fail(f.file, f.where, error + f.via);
                return false;
            }
        }
        return true;
    }
};
}  // namespace

// Returns "" with `text` filled, or a message that begins with the JSON path "/". `file` starts as
// the expected path under the assets root, so a file that is not found still has a name to report.
std::string ReadJsonFile(std::string_view name, std::string& file, std::string& text) {
    file = (Assets::Root() / (std::string(name) + ".json")).string();
    auto path = Assets::Resolve(name, {".json"});
    if (!path) return "/: file not found";
    file = path->string();
    auto bytes = Files::Current().Read(*path, kMaxSceneFileBytes);
    if (!bytes) return "/: cannot read the file (" + bytes.error() + ")";
    text.assign(bytes->begin(), bytes->end());
    return "";
}

// First of three steps on one SceneSource: this fills `file` and `text`, ParseScene turns `text`
// into `doc`, and BuildScene reads `doc`, which must stay unchanged while the build holds pointers
// into it.
bool ReadScene(SceneSource& src) {
    std::string error = ReadJsonFile(src.name, src.file, src.text);
    if (error == "/: file not found") error = "/: scene file not found";
    if (!error.empty()) {
        Log::Error(src.file + ": " + error);
        return false;
    }
    return true;
}

namespace {
// The DOM parser, refusing arrays and objects nested deeper than kMaxJsonDepth and keeping
// the JSON path to where it stopped, or the parser's own error and its byte.
class LimitedParser {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    // The false turns off exceptions in the DOM parser; errors arrive through parse_error instead.
    explicit LimitedParser(json& doc) : dom_(doc, false) {}

    // Each value event calls Value() first, to move the array index on, then hands the event to
    // the DOM parser, whose result decides whether parsing continues.
    bool null() { return Value(), dom_.null(); }
    bool boolean(bool b) { return Value(), dom_.boolean(b); }
    bool number_integer(number_integer_t v) { return Value(), dom_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return Value(), dom_.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) {
        return Value(), dom_.number_float(v, s);
    }
    bool string(string_t& s) { return Value(), dom_.string(s); }
    bool binary(binary_t& b) { return Value(), dom_.binary(b); }
    // When Open refuses, the DOM parser never sees the container, and the false result stops the
    // parse without a call to parse_error. ParseJson tells the two kinds of failure apart by that.
    bool start_object(std::size_t n) { return Open(false) && dom_.start_object(n); }
    bool key(string_t& k) {
        levels_.back().key = k;
        return dom_.key(k);
    }
    bool end_object() { return levels_.pop_back(), dom_.end_object(); }
    bool start_array(std::size_t n) { return Open(true) && dom_.start_array(n); }
    bool end_array() { return levels_.pop_back(), dom_.end_array(); }
    bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception& e) {
        position = at;
        what = e.what();
        return false;
    }

    std::size_t position = 0;
    std::string what;     // the parser's error
    std::string tooDeep;  // the path of the container that went too deep

private:
    struct Level {
        bool array;
        size_t next = 0;  // arrays: the index of the next value
        std::string key;  // objects: the key of the current value
    };
    void Value() {
        // Array levels take their index as key: "0" for the first value, "1" for the second.
        // Object levels already got theirs from key().
        if (!levels_.empty() && levels_.back().array)
            levels_.back().key = std::to_string(levels_.back().next++);
    }
    bool Open(bool array) {
        // Must precede the depth test, so that the path ends at the refused container. If the
        // limit were 2, {"a": [0, [1]]} would stop at the inner array with levels "a" and "1",
        // giving "/a/1".
        Value();
        if (levels_.size() >= static_cast<size_t>(kMaxJsonDepth)) {
            for (auto& l : levels_)
                tooDeep += "/" + PointerStep(l.key);
            return false;
        }
        levels_.push_back({array, 0, {}});
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::vector<Level> levels_;
};
}  // namespace

std::string ParseJson(const std::string& text, json& doc) {
    doc = json();
    LimitedParser parser(doc);
    if (json::sax_parse(text, &parser)) return "";
    // Drops the partly built document, so a failed parse leaves null.
    doc = json();
    if (!parser.tooDeep.empty() || parser.what.empty())
        return (parser.tooDeep.empty() ? "/" : parser.tooDeep) +
               ": arrays and objects nested deeper than " + std::to_string(kMaxJsonDepth) +
               " levels";
    // The parser counts the byte it stopped at; lines and columns start at 1.
    size_t line = 1, column = 0;
    for (size_t i = 0; i < parser.position && i < text.size(); ++i) {
        if (text[i] == '\n') {
            line++;
            column = 0;
        } else {
            column++;
        }
    }
    std::string why = parser.what;
    if (size_t tag = why.find("] "); tag != std::string::npos) why = why.substr(tag + 2);
    // Its own "parse error at line L, column C: " prefix says the same as ours.
    if (size_t colon = why.find(": ");
        why.rfind("parse error", 0) == 0 && colon != std::string::npos)
        why = why.substr(colon + 2);
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + why;
}

bool ParseScene(SceneSource& src) {
    std::string error = ParseJson(src.text, src.doc);
    if (!error.empty()) {
        Log::Error(src.file + ": " + error);
        return false;
    }
    if (!src.doc.is_object() || !src.doc.contains("nodes") || !src.doc["nodes"].is_array()) {
        Fail(src.file, "", "expected {\"nodes\": [...]}");
        return false;
    }
    // "nodes" is the only key allowed, so a misspelt or stray one is reported instead of ignored.
    for (auto& [key, value] : src.doc.items())
        if (key != "nodes") {
            Fail(src.file, "/" + PointerStep(key), "unknown key \"" + key + "\"");
            return false;
        }
    return true;
}

std::unique_ptr<Scene> BuildScene(const SceneSource& src) {
    // Not live, so the scene counts as one still being built. On failure the unique_ptr frees it
    // with the nodes made so far.
    auto scene = A::NewScene(src.name, src.buildIndex, false);
    Builder b(src, *scene);
    const json& nodes = src.doc["nodes"];
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!b.NodeEntry(src.file, nodes[i], "/nodes/" + std::to_string(i), nullptr, 1,
                         b.scopes.front()))
            return nullptr;
    // Needs the finished tree, as a node's state depends on its ancestors; roots are treated as
    // having an active parent.
    for (auto& root : A::Roots(*scene))
        RecomputeActive(*root, true);
    if (!b.SetFields()) return nullptr;
    return scene;
}

std::unique_ptr<Node> BuildInstance(std::string_view prefab) {
    SceneSource src;
    src.name = std::string(prefab);
    // There is no file to name, so this stands in the error's place: "Node::Instantiate:
    // /instance: no prefab ...".
    src.file = "Node::Instantiate";
    // A temporary scene that only holds the root while the shared Builder code runs; it dies at
    // the end of this function.
    auto scene = A::NewScene(src.name, -1, false);
    Builder b(src, *scene);
    // Makes the object {"instance": name}, so the prefab takes the same path as an instance inside
    // a scene file, with the same limits and cycle check.
    const json entry = {{"instance", src.name}};
    if (!b.NodeEntry(src.file, entry, "", nullptr, 1, b.scopes.front()) || !b.SetFields())
        return nullptr;
    // The single entry was made with no parent, so the scene has exactly one root.
    std::unique_ptr<Node> root = std::move(A::Roots(*scene).front());
    A::Roots(*scene).clear();
    // The root still points at the temporary scene and would be left dangling when that is freed
    // on return.
    A::SceneOf(*root) = nullptr;
    return root;
}

}  // namespace qm::detail
