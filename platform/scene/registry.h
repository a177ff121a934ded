#pragma once
// The component registry: component types by their scene names, how a scene's JSON value
// becomes a field (FieldKind), clone remapping, and button bindings to named operations.
// Include this where a Describe function is defined.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/node.h"

namespace qm {

// What a field parser may ask while a scene (or template) is being read.
class FieldContext {
public:
    virtual ~FieldContext() = default;
    // A node by path: "Root/Child/Leaf" from a root of the scene being read (or of the kept
    // nodes); "." is the node holding the field, "./A/B" and "../A" are relative to it.
    virtual Node* FindNode(std::string_view path) const = 0;
    virtual Node* Self() const = 0;
};

// Original object → its copy, for the objects of one clone.
class CloneMap {
public:
    void Add(const Object& original, Object& copy) { map_[Key(original.Id())] = &copy; }
    Object* Find(ObjectId original) const {
        auto it = map_.find(Key(original));
        return it == map_.end() ? nullptr : it->second;
    }
    // The copy when `ref` points into the cloned subtree, else `ref` unchanged.
    template <class T>
    WeakRef<T> Map(const WeakRef<T>& ref) const {
        Object* copy = Find(ref.Id());
        return copy ? WeakRef<T>(static_cast<T*>(copy)) : ref;
    }

private:
    static uint64_t Key(ObjectId id) { return (uint64_t{id.generation} << 32) | id.index; }
    std::unordered_map<uint64_t, Object*> map_;
};

// A button binding: an operation of a component type on a target node, with an optional
// argument. Scenes write {"target": "LevelMap", "component": "LevelsMap", "operation": "Menu"}
// (and "argument": 3 / 0.5 / true / "text" when the operation takes one).
struct Binding {
    WeakRef<Node> target;
    const TypeInfo* type = nullptr;
    std::string operation;
    OperationArg argument;

    // Calls the operation on the target's first component of that type. Returns false, with
    // a log line, when the target, its component or the operation is gone.
    bool Invoke() const;
};

namespace Registry {
// Registers T under its scene name (idempotent). The engine's own types are registered already.
template <class T>
const TypeInfo& Register() {
    return TypeOf<T>();
}
const TypeInfo* Find(std::string_view name);
}  // namespace Registry

// ---- Field kinds. Their JSON work is done in registry.cpp, so that this header (which every
// Describe includes) needs only <nlohmann/json_fwd.hpp>.

namespace detail {
std::string ParseNumber(const nlohmann::json& j, float& out);
std::string ParseInt(const nlohmann::json& j, int& out);
std::string ParseVec2(const nlohmann::json& j, Vec2& out);
std::string ParseVec3(const nlohmann::json& j, Vec3& out);
std::string ParseColor(const nlohmann::json& j, Color& out);
std::string ParseBinding(const nlohmann::json& j, const FieldContext& ctx, Binding& out);
std::string ParseNodeRef(const nlohmann::json& j, const FieldContext& ctx, Node*& out);
std::string ParseEnum(const nlohmann::json& j, const std::vector<std::string>& names,
                      const std::vector<int>& values, int& out);
void WriteEnum(int value, const std::vector<std::string>& names, const std::vector<int>& values,
               nlohmann::json& out);
// The path FieldContext::FindNode reads back ("Root/Child/Leaf"), or null.
void WriteNodeRef(const Node* node, nlohmann::json& out);
std::string NodeRefText(const nlohmann::json& j);  // the path as written, for messages
// Lists, item by item.
bool IsList(const nlohmann::json& j);
size_t ListSize(const nlohmann::json& j);
const nlohmann::json& ListItem(const nlohmann::json& j, size_t i);
void StartList(nlohmann::json& out);
nlohmann::json& AppendItem(nlohmann::json& list);
}  // namespace detail

// The plain kinds; a float is written as the shortest number that reads back as that float.
#define QM_PLAIN_FIELD_KIND(M)                                                          \
    template <>                                                                         \
    struct FieldKind<M> {                                                               \
        static std::string Parse(const nlohmann::json& j, M& out, const FieldContext&); \
        static void Write(const M& value, nlohmann::json& out);                         \
    }
QM_PLAIN_FIELD_KIND(int);
QM_PLAIN_FIELD_KIND(float);
QM_PLAIN_FIELD_KIND(bool);
QM_PLAIN_FIELD_KIND(std::string);
QM_PLAIN_FIELD_KIND(Vec2);
QM_PLAIN_FIELD_KIND(Vec3);
// [r, g, b, a] with channels 0..1, [r, g, b] (opaque), or "#RRGGBB" / "#RRGGBBAA"; written as
// "#RRGGBBAA".
QM_PLAIN_FIELD_KIND(Color);
#undef QM_PLAIN_FIELD_KIND

// Enums without a name table: their number.
template <class E>
struct FieldKind<E, std::enable_if_t<std::is_enum_v<E>>> {
    static std::string Parse(const nlohmann::json& j, E& out, const FieldContext& ctx) {
        int v = 0;
        std::string error = FieldKind<int>::Parse(j, v, ctx);
        if (error.empty()) out = static_cast<E>(v);
        return error;
    }
    static void Write(const E& value, nlohmann::json& out) {
        FieldKind<int>::Write(static_cast<int>(value), out);
    }
};
// A node by path (FieldContext::FindNode); null leaves the field empty.
template <>
struct FieldKind<WeakRef<Node>> {
    static std::string Parse(const nlohmann::json& j, WeakRef<Node>& out, const FieldContext& ctx) {
        Node* n = nullptr;
        std::string error = detail::ParseNodeRef(j, ctx, n);
        if (error.empty()) out = n;
        return error;
    }
    static void Write(const WeakRef<Node>& ref, nlohmann::json& out) {
        detail::WriteNodeRef(ref.Get(), out);
    }
    static void Remap(WeakRef<Node>& ref, const CloneMap& map) { ref = map.Map(ref); }
};
// A component by the path of its node: the node's first component of the field's type.
template <class T>
struct FieldKind<WeakRef<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static std::string Parse(const nlohmann::json& j, WeakRef<T>& out, const FieldContext& ctx) {
        Node* n = nullptr;
        std::string error = detail::ParseNodeRef(j, ctx, n);
        if (!error.empty()) return error;
        if (!n) {
            out = nullptr;
            return "";
        }
        T* t = n->Get<T>();
        if (!t) return "node \"" + detail::NodeRefText(j) + "\" has no " + TypeOf<T>().name;
        out = t;
        return "";
    }
    static void Write(const WeakRef<T>& ref, nlohmann::json& out) {
        const T* t = ref.Get();
        detail::WriteNodeRef(t ? t->Owner() : nullptr, out);
    }
    static void Remap(WeakRef<T>& ref, const CloneMap& map) { ref = map.Map(ref); }
};
template <>
struct FieldKind<Binding> {
    static std::string Parse(const nlohmann::json& j, Binding& out, const FieldContext& ctx);
    static void Write(const Binding& b, nlohmann::json& out);
    static void Remap(Binding& b, const CloneMap& map) { b.target = map.Map(b.target); }
};
// A list of any kind: a JSON array.
template <class X>
struct FieldKind<std::vector<X>> {
    static std::string Parse(const nlohmann::json& j, std::vector<X>& out,
                             const FieldContext& ctx) {
        if (!detail::IsList(j)) return "expected a list";
        std::vector<X> items(detail::ListSize(j));
        for (size_t i = 0; i < items.size(); ++i) {
            std::string error = FieldKind<X>::Parse(detail::ListItem(j, i), items[i], ctx);
            if (!error.empty()) return "item " + std::to_string(i) + ": " + error;
        }
        out = std::move(items);
        return "";
    }
    static void Write(const std::vector<X>& items, nlohmann::json& out) {
        detail::StartList(out);
        for (const X& x : items)
            FieldKind<X>::Write(x, detail::AppendItem(out));
    }
    static void Remap(std::vector<X>& items, const CloneMap& map) {
        if constexpr (requires(X & x) { FieldKind<X>::Remap(x, map); })
            for (auto& x : items)
                FieldKind<X>::Remap(x, map);
    }
};

// ---- ComponentType members.

template <class T>
template <class Base>
ComponentType<T>& ComponentType<T>::Inherit() {
    static_assert(std::is_base_of_v<Base, T>);
    const TypeInfo& base = TypeOf<Base>();
    for (auto& f : base.fields)
        info_.fields.push_back(f);
    for (auto& r : base.readings)
        info_.readings.push_back(r);
    for (auto& op : base.operations)
        info_.operations.push_back(op);
    return *this;
}

template <class T>
template <class R>
ComponentType<T>& ComponentType<T>::Reading(std::string name, R (T::*get)() const) {
    FieldInfo f;
    f.name = std::move(name);
    f.write = [get](Component& c, nlohmann::json& out) {
        FieldKind<std::remove_cvref_t<R>>::Write((static_cast<const T&>(c).*get)(), out);
    };
    info_.readings.push_back(std::move(f));
    return *this;
}

template <class T>
template <class R>
ComponentType<T>& ComponentType<T>::Reading(std::string name, R (T::*get)()) {
    FieldInfo f;
    f.name = std::move(name);
    f.write = [get](Component& c, nlohmann::json& out) {
        FieldKind<std::remove_cvref_t<R>>::Write((static_cast<T&>(c).*get)(), out);
    };
    info_.readings.push_back(std::move(f));
    return *this;
}

template <class T>
template <class M>
ComponentType<T>& ComponentType<T>::Field(std::string name, M T::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.parse = [member](Component& c, const nlohmann::json& j, const FieldContext& ctx) {
        return FieldKind<M>::Parse(j, static_cast<T&>(c).*member, ctx);
    };
    if constexpr (requires(M & m, const CloneMap& map) { FieldKind<M>::Remap(m, map); }) {
        f.remap = [member](Component& c, const CloneMap& map) {
            FieldKind<M>::Remap(static_cast<T&>(c).*member, map);
        };
    }
    f.write = [member](Component& c, nlohmann::json& out) {
        FieldKind<M>::Write(static_cast<T&>(c).*member, out);
    };
    info_.fields.push_back(std::move(f));
    return *this;
}

template <class T>
template <class E>
requires std::is_enum_v<E> ComponentType<T>
&ComponentType<T>::Field(std::string name, E T::*member,
                         std::vector<std::pair<std::string, E>> names) {
    std::vector<std::string> spelt;
    std::vector<int> values;
    for (auto& [s, e] : names) {
        spelt.push_back(s);
        values.push_back(static_cast<int>(e));
    }
    FieldInfo f;
    f.name = std::move(name);
    f.parse = [member, spelt, values](Component& c, const nlohmann::json& j, const FieldContext&) {
        int v = 0;
        std::string error = detail::ParseEnum(j, spelt, values, v);
        if (error.empty()) static_cast<T&>(c).*member = static_cast<E>(v);
        return error;
    };
    f.write = [member, spelt, values](Component& c, nlohmann::json& out) {
        detail::WriteEnum(static_cast<int>(static_cast<T&>(c).*member), spelt, values, out);
    };
    f.names = std::move(spelt);
    info_.fields.push_back(std::move(f));
    return *this;
}

template <class T>
ComponentType<T>& ComponentType<T>::Field(std::string name, int T::*member, int min, int max) {
    Field(std::move(name), member);
    info_.fields.back().parse = [member, min, max](Component& c, const nlohmann::json& j,
                                                   const FieldContext&) {
        int v = 0;
        std::string error = detail::ParseInt(j, v);
        if (error.empty() && (v < min || v > max))
            error = "expected a whole number from " + std::to_string(min) + " to " +
                    std::to_string(max);
        if (error.empty()) static_cast<T&>(c).*member = v;
        return error;
    };
    return *this;
}

template <class T>
template <class M>
ComponentType<T>& ComponentType<T>::Field(
    std::string name, M T::*member,
    std::function<std::string(const nlohmann::json&, M&, const FieldContext&)> parse) {
    FieldInfo f;
    f.name = std::move(name);
    f.parse = [member, parse](Component& c, const nlohmann::json& j, const FieldContext& ctx) {
        return parse(j, static_cast<T&>(c).*member, ctx);
    };
    info_.fields.push_back(std::move(f));
    return *this;
}

namespace detail {
template <class A>
std::remove_cvref_t<A> ArgAs(const OperationArg& arg) {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, int>) {
        if (auto* f = std::get_if<float>(&arg)) return static_cast<int>(*f);
        if (auto* i = std::get_if<int>(&arg)) return *i;
        return 0;
    } else if constexpr (std::is_same_v<D, float>) {
        if (auto* i = std::get_if<int>(&arg)) return static_cast<float>(*i);
        if (auto* f = std::get_if<float>(&arg)) return *f;
        return 0.0f;
    } else if constexpr (std::is_same_v<D, bool>) {
        if (auto* b = std::get_if<bool>(&arg)) return *b;
        return false;
    } else {
        static_assert(std::is_same_v<D, std::string>,
                      "operation argument: int, float, bool or text");
        if (auto* s = std::get_if<std::string>(&arg)) return *s;
        return std::string();
    }
}
}  // namespace detail

template <class T>
template <class... A>
ComponentType<T>& ComponentType<T>::Operation(std::string name, void (T::*op)(A...)) {
    static_assert(sizeof...(A) <= 1, "a bound operation takes at most one argument");
    OperationInfo o;
    o.name = std::move(name);
    o.call = [op](Component& c, const OperationArg& arg) {
        (void)arg;
        (static_cast<T&>(c).*op)(detail::ArgAs<A>(arg)...);
    };
    info_.operations.push_back(std::move(o));
    return *this;
}

}  // namespace qm
