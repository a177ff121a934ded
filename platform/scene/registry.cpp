// Scene values of the built-in field kinds, and button bindings.
#include "platform/scene/registry.h"
#include "platform/base/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/base/float_text.h"
#include "platform/base/geometry.h"
#include "platform/base/log.h"

namespace qm {
namespace detail {

namespace {
// A JSON number as a float, refusing what a float cannot hold.
bool AsFloat(const nlohmann::json& j, float& out) {
    // get<double>() throws on a value that is not a number, so the kind is checked first.
    if (!j.is_number()) return false;
    double d = j.get<double>();
    // Tested before the cast, because converting a double beyond float's range is undefined: 1e39
    // is refused, while 1e-50 passes and becomes 0.
    if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}
}  // namespace

// As in the other parsers here, an empty string means success and any other is the error text; on
// failure `out` keeps its value.
std::string ParseNumber(const nlohmann::json& j, float& out) {
    return AsFloat(j, out) ? "" : "expected a number";
}

// Takes any number with a whole value, however it was written: 3 and 3.0 both give 3, 3.5 is
// refused.
std::string ParseInt(const nlohmann::json& j, int& out) {
    if (!j.is_number()) return "expected a whole number";
    double d = j.get<double>();
    if (j.is_number_integer()) {
        // The library stores unsigned and signed integers apart. Reading a huge unsigned one as
        // int64_t could turn it negative and let it pass, so each is compared in its own type.
        // 4294967297 is refused here instead of being cut down to 1.
        bool fits = j.is_number_unsigned()
                        ? j.get<uint64_t>() <= INT32_MAX
                        : j.get<int64_t>() >= INT32_MIN && j.get<int64_t>() <= INT32_MAX;
        if (!fits) return "expected a whole number";
        out = static_cast<int>(j.get<int64_t>());
        return "";
    }
    // The range is checked before the cast. NaN fails the floor comparison; infinity passes that
    // but fails the range.
    if (std::floor(d) == d && d >= INT32_MIN && d <= INT32_MAX) {
        out = static_cast<int>(d);
        return "";
    }
    return "expected a whole number";
}

namespace {
// `out` must have room for `max` floats. A shorter array leaves the remaining entries as the
// caller set them, and a bad item leaves the earlier ones already written, so callers pass a local
// buffer and copy it only on success.
bool Numbers(const nlohmann::json& j, size_t min, size_t max, float* out) {
    if (!j.is_array() || j.size() < min || j.size() > max) return false;
    for (size_t i = 0; i < j.size(); ++i) {
        if (!AsFloat(j[i], out[i])) return false;
    }
    return true;
}

// The digit's value 0..15, or -1 for a character that is not a hex digit.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string ParseVec2(const nlohmann::json& j, Vec2& out) {
    float v[2];
    if (!Numbers(j, 2, 2, v)) return "expected [x, y]";
    out = {v[0], v[1]};
    return "";
}

std::string ParseVec3(const nlohmann::json& j, Vec3& out) {
    float v[3] = {0, 0, 0};
    if (!Numbers(j, 3, 3, v)) return "expected [x, y, z]";
    out = {v[0], v[1], v[2]};
    return "";
}

std::string ParseColor(const nlohmann::json& j, Color& out) {
    const char* expected = "expected an RGBA colour";
    // Alpha starts at 1, so the three-channel array and the six-digit text come out opaque.
    float v[4] = {0, 0, 0, 1};
    if (j.is_array()) {
        if (!Numbers(j, 3, 4, v)) return expected;
        out = {v[0], v[1], v[2], v[3]};
        return "";
    }
    if (!j.is_string()) return expected;
    const std::string& s = j.get_ref<const std::string&>();
    // '#' plus six or eight digits. The odd length also guarantees that s[i + 1] exists in the
    // loop below.
    if (s.size() != 7 && s.size() != 9) return expected;
    if (s[0] != '#') return expected;
    // `i` steps over digit pairs and `k` over channels: "#FF8000" gives 255/255 = 1, 128/255
    // (about 0.502) and 0, and v[3] stays 1.
    for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
        int hi = Hex(s[i]), lo = Hex(s[i + 1]);
        if (hi < 0 || lo < 0) return expected;
        v[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {v[0], v[1], v[2], v[3]};
    return "";
}

// Null and an empty path are valid and mean no node; only a path that leads nowhere is an error.
// `out` is cleared first, so it is nullptr after every failure.
std::string ParseNodeRef(const nlohmann::json& j, const FieldContext& ctx, Node*& out) {
    out = nullptr;
    if (j.is_null()) return "";
    if (!j.is_string()) return "expected a node path";
    const std::string& path = j.get_ref<const std::string&>();
    if (path.empty()) return "";
    out = ctx.FindNode(path);
    if (!out) return "no node at \"" + path + "\"";
    return "";
}

// `names` and `values` run in parallel: names[i] spells values[i]. Text must match a name exactly,
// case included, and a number must be one of the listed values.
std::string ParseEnum(const nlohmann::json& j, const std::vector<std::string>& names,
                      const std::vector<int>& values, int& out) {
    if (j.is_string()) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == j.get_ref<const std::string&>()) {
                out = values[i];
                return "";
            }
    } else if (int v = 0; ParseInt(j, v).empty()) {
        for (int value : values)
            if (value == v) {
                out = v;
                return "";
            }
    }
    // Reached by an unknown name, an unlisted number or any other kind of value; the message lists
    // the accepted names.
    std::string expected = "expected one of";
    for (size_t i = 0; i < names.size(); ++i)
        expected += (i ? ", " : " ") + names[i];
    return expected;
}

std::string ParseBinding(const nlohmann::json& j, const FieldContext& ctx, Binding& out) {
    const char* shape =
        "expected {\"target\": path, \"component\": type, \"operation\": name[, \"argument\": "
        "value]}";
    if (!j.is_object()) return shape;
    // A misspelt optional key such as "arguments" would otherwise be dropped without a word.
    for (auto& [key, value] : j.items())
        if (key != "target" && key != "component" && key != "operation" && key != "argument")
            return "unknown key \"" + key + "\" in a binding";
    if (!j.contains("component") || !j["component"].is_string() || !j.contains("operation") ||
        !j["operation"].is_string())
        return shape;
    // Filled locally, so an error further down leaves the caller's binding as it was.
    Binding b;
    Node* target = nullptr;
    // Leaving "target" out means the node that holds the field. An explicit null is different: it
    // gives an empty target, which Invoke reports as gone.
    if (!j.contains("target")) {
        target = ctx.Self();
    } else {
        std::string error = ParseNodeRef(j["target"], ctx, target);
        if (!error.empty()) return error;
    }
    b.target = target;
    const std::string& typeName = j["component"].get_ref<const std::string&>();
    b.type = Registry::Find(typeName);
    if (!b.type) return "unknown component type \"" + typeName + "\"";
    b.operation = j["operation"].get<std::string>();
    // Checked while reading, so a wrong operation name shows up at load and not at the first
    // press.
    if (!b.type->FindOperation(b.operation))
        return typeName + " has no operation \"" + b.operation + "\"";
    if (j.contains("argument")) {
        const auto& a = j["argument"];
        // The order decides the stored type: 3 becomes an int, 3.0 and 0.5 a float. A whole number
        // too big for int, such as 3000000000, falls through to the float branch. Null, lists and
        // objects are refused.
        if (a.is_boolean())
            b.argument = a.get<bool>();
        else if (int i = 0; a.is_number_integer() && ParseInt(a, i).empty())
            b.argument = i;
        else if (float f = 0; a.is_number() && ParseNumber(a, f).empty())
            b.argument = f;
        else if (a.is_string())
            b.argument = a.get<std::string>();
        else
            return "expected an argument that is a number, true/false or a text";
    }
    out = std::move(b);
    return "";
}

// The first name wins when two share a value; a value without a name is written as its number.
void WriteEnum(int value, const std::vector<std::string>& names, const std::vector<int>& values,
               nlohmann::json& out) {
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        if (values[i] == value) {
            out = names[i];
            return;
        }
    out = value;
}

void WriteNodeRef(const Node* node, nlohmann::json& out) {
    if (!node) {
        out = nullptr;
        return;
    }
    // Built from the leaf upwards by putting each parent in front: "Leaf", "Child/Leaf",
    // "Root/Child/Leaf".
    std::string path = node->Name();
    for (const Node* up = node->Parent(); up; up = up->Parent())
        path = up->Name() + "/" + path;
    out = std::move(path);
}

// A string is given without its JSON quotes; anything else as its JSON text.
std::string NodeRefText(const nlohmann::json& j) {
    return j.is_string() ? j.get<std::string>() : j.dump();
}

bool IsList(const nlohmann::json& j) { return j.is_array(); }
size_t ListSize(const nlohmann::json& j) { return j.size(); }
// `i` must be below ListSize: the const operator[] does not check it.
const nlohmann::json& ListItem(const nlohmann::json& j, size_t i) { return j[i]; }
void StartList(nlohmann::json& out) { out = nlohmann::json::array(); }
// Adds a null for the caller to overwrite. The reference holds only until the next append, which
// may move the items.
nlohmann::json& AppendItem(nlohmann::json& list) {
    list.push_back(nullptr);
    return list.back();
}

namespace {
// The shortest decimal that reads back as `v` (0.1f is 0.1, not 0.100000001490116).
double ShortestDouble(float v) { return ParseDouble(FloatText(v)).value_or(double(v)); }
}  // namespace

}  // namespace detail

std::string FieldKind<int>::Parse(const nlohmann::json& j, int& out, const FieldContext&) {
    return detail::ParseInt(j, out);
}
void FieldKind<int>::Write(const int& value, nlohmann::json& out) { out = value; }

std::string FieldKind<float>::Parse(const nlohmann::json& j, float& out, const FieldContext&) {
    return detail::ParseNumber(j, out);
}
void FieldKind<float>::Write(const float& value, nlohmann::json& out) {
    if (std::isfinite(value))
        out = detail::ShortestDouble(value);
    else
        out = nullptr;  // JSON has no infinity
}

std::string FieldKind<bool>::Parse(const nlohmann::json& j, bool& out, const FieldContext&) {
    // Strict: 0, 1 and "true" are refused.
    if (!j.is_boolean()) return "expected true or false";
    out = j.get<bool>();
    return "";
}
void FieldKind<bool>::Write(const bool& value, nlohmann::json& out) { out = value; }

std::string FieldKind<std::string>::Parse(const nlohmann::json& j, std::string& out,
                                          const FieldContext&) {
    if (!j.is_string()) return "expected a text";
    out = j.get<std::string>();
    return "";
}
void FieldKind<std::string>::Write(const std::string& value, nlohmann::json& out) { out = value; }

std::string FieldKind<Vec2>::Parse(const nlohmann::json& j, Vec2& out, const FieldContext&) {
    return detail::ParseVec2(j, out);
}
void FieldKind<Vec2>::Write(const Vec2& value, nlohmann::json& out) {
    // A braced list of numbers becomes a JSON array, here [x, y].
    out = {detail::ShortestDouble(value.x), detail::ShortestDouble(value.y)};
}

std::string FieldKind<Vec3>::Parse(const nlohmann::json& j, Vec3& out, const FieldContext&) {
    return detail::ParseVec3(j, out);
}
void FieldKind<Vec3>::Write(const Vec3& value, nlohmann::json& out) {
    out = {detail::ShortestDouble(value.x), detail::ShortestDouble(value.y),
           detail::ShortestDouble(value.z)};
}

std::string FieldKind<Color>::Parse(const nlohmann::json& j, Color& out, const FieldContext&) {
    return detail::ParseColor(j, out);
}
void FieldKind<Color>::Write(const Color& c, nlohmann::json& out) {
    // '#', eight hex digits and the terminating zero. With two digits per channel, a colour read
    // back lies on steps of 1/255.
    char buffer[10];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", ColorByte(c.r), ColorByte(c.g),
                  ColorByte(c.b), ColorByte(c.a));
    out = buffer;
}

std::string FieldKind<Binding>::Parse(const nlohmann::json& j, Binding& out,
                                      const FieldContext& ctx) {
    return detail::ParseBinding(j, ctx, out);
}
void FieldKind<Binding>::Write(const Binding& b, nlohmann::json& out) {
    // Made an object first, so a binding without an argument has the same shape as one with it.
    out = nlohmann::json::object();
    detail::WriteNodeRef(b.target.Get(), out["target"]);
    out["component"] = b.type ? nlohmann::json(b.type->name) : nlohmann::json(nullptr);
    out["operation"] = b.operation;
    // An empty argument (monostate) writes no "argument" key, which ParseBinding reads back as
    // empty.
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, float>)
                out["argument"] = detail::ShortestDouble(a);
            else if constexpr (!std::is_same_v<A, std::monostate>)
                out["argument"] = a;
        },
        b.argument);
}

bool Binding::Invoke() const {
    // Looked up at each call, since the node may have been destroyed after the binding was read.
    Node* n = target.Get();
    if (!n || !type) {
        Log::Warning("Binding " + operation + ": the target is gone");
        return false;
    }
    for (auto& c : n->Components()) {
        if (!c->Type().Is(*type, *c)) continue;
        // Searched in the binding's own type record; when the name is missing there, the loop ends
        // and the warning below covers it.
        const OperationInfo* op = type->FindOperation(operation);
        if (!op) break;
        // The argument is converted to the parameter's type by ArgAs: for an int parameter 2.7
        // arrives as 2, and a text or no argument as 0.
        op->call(*c, argument);
        // Leaves at once: the operation may have added components, which can invalidate the span
        // this loop walks.
        return true;
    }
    Log::Warning("Binding " + operation + ": no " + type->name + " on " + n->Name());
    return false;
}

}  // namespace qm
