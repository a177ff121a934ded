#pragma once
// The component registry: component types by their scene names, how a scene's JSON value
// becomes a field (FieldKind), clone remapping, and button bindings to named operations.
// Include this where a Describe function is defined.
#include <nlohmann/json.hpp>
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

// ---- Field kinds.

namespace detail {
std::string ParseNumber(const nlohmann::json& j, float& out);
std::string ParseInt(const nlohmann::json& j, int& out);
std::string ParseVec2(const nlohmann::json& j, Vec2& out);
std::string ParseVec3(const nlohmann::json& j, Vec3& out);
std::string ParseColor(const nlohmann::json& j, Color& out);
std::string ParseNodeRef(const nlohmann::json& j, const FieldContext& ctx, Node*& out);
std::string ParseBinding(const nlohmann::json& j, const FieldContext& ctx, Binding& out);
std::string ParseEnum(const nlohmann::json& j, const std::vector<std::string>& names,
                      const std::vector<int>& values, int& out);
}  // namespace detail

template <>
struct FieldKind<int> {
    static std::string Parse(const nlohmann::json& j, int& out, const FieldContext&) {
        return detail::ParseInt(j, out);
    }
};
template <>
struct FieldKind<float> {
    static std::string Parse(const nlohmann::json& j, float& out, const FieldContext&) {
        return detail::ParseNumber(j, out);
    }
};
template <>
struct FieldKind<bool> {
    static std::string Parse(const nlohmann::json& j, bool& out, const FieldContext&) {
        if (!j.is_boolean()) return "expected true or false";
        out = j.get<bool>();
        return "";
    }
};
template <>
struct FieldKind<std::string> {
    static std::string Parse(const nlohmann::json& j, std::string& out, const FieldContext&) {
        if (!j.is_string()) return "expected a text";
        out = j.get<std::string>();
        return "";
    }
};
template <>
struct FieldKind<Vec2> {
    static std::string Parse(const nlohmann::json& j, Vec2& out, const FieldContext&) {
        return detail::ParseVec2(j, out);
    }
};
template <>
struct FieldKind<Vec3> {
    static std::string Parse(const nlohmann::json& j, Vec3& out, const FieldContext&) {
        return detail::ParseVec3(j, out);
    }
};
// [r, g, b, a] with channels 0..1, [r, g, b] (opaque), or "#RRGGBB" / "#RRGGBBAA".
template <>
struct FieldKind<Color> {
    static std::string Parse(const nlohmann::json& j, Color& out, const FieldContext&) {
        return detail::ParseColor(j, out);
    }
};
// Enums without a name table: their number.
template <class E>
struct FieldKind<E, std::enable_if_t<std::is_enum_v<E>>> {
    static std::string Parse(const nlohmann::json& j, E& out, const FieldContext&) {
        int v = 0;
        std::string error = detail::ParseInt(j, v);
        if (error.empty()) out = static_cast<E>(v);
        return error;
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
        if (!t) return "node \"" + j.get<std::string>() + "\" has no " + TypeOf<T>().name;
        out = t;
        return "";
    }
    static void Remap(WeakRef<T>& ref, const CloneMap& map) { ref = map.Map(ref); }
};
template <>
struct FieldKind<Binding> {
    static std::string Parse(const nlohmann::json& j, Binding& out, const FieldContext& ctx) {
        return detail::ParseBinding(j, ctx, out);
    }
    static void Remap(Binding& b, const CloneMap& map) { b.target = map.Map(b.target); }
};
// A list of any kind: a JSON array.
template <class X>
struct FieldKind<std::vector<X>> {
    static std::string Parse(const nlohmann::json& j, std::vector<X>& out,
                             const FieldContext& ctx) {
        if (!j.is_array()) return "expected a list";
        std::vector<X> items(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            std::string error = FieldKind<X>::Parse(j[i], items[i], ctx);
            if (!error.empty()) return "item " + std::to_string(i) + ": " + error;
        }
        out = std::move(items);
        return "";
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
    for (auto& op : base.operations)
        info_.operations.push_back(op);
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
    info_.fields.push_back(std::move(f));
    return *this;
}

template <class T>
ComponentType<T>& ComponentType<T>::Field(std::string name, int T::*member, int min, int max) {
    return Field<int>(std::move(name), member,
                      [min, max](const nlohmann::json& j, int& out, const FieldContext&) {
                          int v = 0;
                          std::string error = detail::ParseInt(j, v);
                          if (error.empty() && (v < min || v > max))
                              error = "expected a whole number from " + std::to_string(min) +
                                      " to " + std::to_string(max);
                          if (error.empty()) out = v;
                          return error;
                      });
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
