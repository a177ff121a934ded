#pragma once
// Components: the behaviour attached to a node. Each has hooks the engine calls in a fixed
// order (see frame.h for one frame):
//
//   Awake     once, when the component first exists on a node that is active in the hierarchy:
//             at once for a component added or cloned at run time; for a loaded scene, every
//             Awake of the scene runs before any Start, by execution order, then tree order.
//   OnEnable  after Awake, and each time the component or its node is switched back on.
//   Start     once, at the start of the next frame, before the component's first Update.
//   Update    every frame while enabled and active, by execution order, then creation order.
//   OnDisable when switched off, deactivated or destroyed (if OnEnable ran).
//   OnDestroy when destroyed (end of frame) or when its scene is unloaded (if Awake ran).
//   Layout    during the layout pass, before this node's rect is computed (layout adapters).
//
// Each component type describes itself in ONE static function, which the scene loader (fields
// read), the scene dump and the driver's `expect field` (fields written) and the UI README's
// field tables all go by:
//
//   static void Describe(ComponentType<Timer>& type) {
//       type.Order(Order::AfterLayout);
//       type.Field("startLevelTime", &Timer::startLevelTime);
//       type.Reading("running", &Timer::IsRunning);  // shown, never read from a scene
//       type.Operation("Restart", &Timer::Restart);
//   }
//
// Describe may be declared in the class and defined in the .cpp, which includes registry.h.
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "platform/scene/weak_ref.h"

namespace qm {

class Node;
class Task;
class CloneMap;
class FieldContext;
struct RectTransform;
struct PointerEvent;  // platform/input/pointer.h
struct KeyEvent;

// Execution order of a component type: lower runs first (Awake, Start and Update).
namespace Order {
inline constexpr int Early = -1000;      // services other components reach in their Awake
inline constexpr int Layout = -100;      // layout adapters: lay the screen out first
inline constexpr int Default = 0;        // controllers
inline constexpr int AfterLayout = 100;  // readers of settled rects and of controllers
}  // namespace Order

// A task started with Component::StartTask; empty handles stop nothing.
struct TaskHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(TaskHandle, TaskHandle) = default;
};

// The argument of a button-bound operation: none, int, float, bool or text.
using OperationArg = std::variant<std::monostate, int, float, bool, std::string>;

struct TypeInfo;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;
    Component& operator=(const Component&) = delete;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void Layout() {}
    // After a clone copied this component and pointed its described reference fields into the
    // clone: point other references (code-only lists...) there too, with map.Map(ref).
    virtual void OnCloned(const CloneMap& map) { (void)map; }
    // Input events (platform/input/pointer.h): a type that overrides OnPointer takes pointer
    // events; OnKey gets the back key, Return and, with the keyboard focus, typing.
    virtual void OnPointer(PointerEvent& event) { (void)event; }
    virtual void OnKey(KeyEvent& event) { (void)event; }

    Node* Owner() const { return owner_; }
    RectTransform& Rect() const;  // the owner's rect
    template <class T>
    T* Get() const;  // a component of the owner

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool IsActiveAndEnabled() const;
    const TypeInfo& Type() const { return *type_; }

    // Tasks (task.h). StartTask runs the task at once up to its first wait; the task then
    // runs under this component and dies with it (and with the component whose member
    // function it is, when that is another one).
    TaskHandle StartTask(Task task);
    void StopTask(TaskHandle task);
    void StopAllTasks();  // the tasks started by this component
    bool IsRunning(TaskHandle task) const;

protected:
    // A clone copies the derived fields; of the base only `enabled` is copied.
    Component(const Component& other) : Object(other), enabled_(other.enabled_) {}

private:
    friend struct SceneAccess;
    Node* owner_ = nullptr;
    const TypeInfo* type_ = nullptr;
    uint64_t seq_ = 0;  // creation order, ties the execution order
    int taskRefs_ = 0;  // tasks that must die with this component
    bool enabled_ = true;
    bool awoken_ = false;
    bool onEnableCalled_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyPending_ = false;
    bool tornDown_ = false;
};

// ---- The type registry's record of one component type (registry.h fills and uses it).

struct FieldInfo {
    std::string name;
    // Sets the field from its scene value; returns "" or what was expected ("expected a number").
    std::function<std::string(Component&, const nlohmann::json&, const FieldContext&)> parse;
    // Points a cloned component's reference into the clone; empty for plain values.
    std::function<void(Component&, const CloneMap&)> remap;
    // Writes the field's value as a scene would spell it; empty for fields read by hand.
    std::function<void(Component&, nlohmann::json&)> write;
    // An enum field's names, as scenes spell them; empty for other kinds.
    std::vector<std::string> names;
};

struct OperationInfo {
    std::string name;
    std::function<void(Component&, const OperationArg&)> call;
};

struct TypeInfo {
    std::string name;  // as scenes spell it
    int order = Order::Default;
    std::unique_ptr<Component> (*create)() = nullptr;  // nullptr: not constructible by a scene
    std::unique_ptr<Component> (*clone)(const Component&) = nullptr;  // nullptr: not copyable
    bool (*isInstance)(const Component&) = nullptr;  // the component is of this type or derived
    // Whether the type overrides Update / Layout; the frame skips the others.
    bool hasUpdate = true;
    bool hasLayout = true;
    bool takesPointer = false;  // overrides OnPointer: pointer routing offers it events
    // Whether the type draws (it sets `static constexpr bool kDraws = true`, as the UI's
    // Graphic does): the draw list is built from these without asking each component.
    bool draws = false;
    // Whether the type clips its node's subtree to its rect when enabled (it sets
    // `static constexpr bool kClips = true`, as RectMask2D does): layout and drawing skip what
    // lies wholly outside.
    bool clips = false;
    // Whether an enabled component of the type changes how its node's subtree is drawn beyond
    // clipping (`static constexpr bool kDrawState = true`: canvases and canvas groups), or it
    // clips: the draw pass looks at such nodes' components, and only at those nodes'.
    bool drawState = false;
    std::vector<FieldInfo> fields;
    // Values worked out by the component (write only): shown beside the fields.
    std::vector<FieldInfo> readings;
    std::vector<OperationInfo> operations;

    const FieldInfo* FindField(std::string_view field) const;
    const OperationInfo* FindOperation(std::string_view operation) const;
    // Whether components of this type are `other` (or derive from it); `sample` is one of
    // them. Answers are remembered: a dynamic_cast per component per frame is costly.
    bool Is(const TypeInfo& other, const Component& sample) const;

private:
    mutable std::vector<std::pair<const TypeInfo*, bool>> isCache_;
};

// How one field's member type is read from a scene and written back: specialised in
// registry.h for int, float, bool, std::string, Vec2, Vec3, Color, enums, node and component
// references, bindings and lists of any of these. Other engine parts add kinds (sprites,
// fonts) by specialising it, defining the functions in a .cpp that includes <nlohmann/json.hpp>:
//   template <> struct FieldKind<SpriteRef> {
//       static std::string Parse(const nlohmann::json&, SpriteRef&, const FieldContext&);
//       static void Write(const SpriteRef&, nlohmann::json&);
//       // optional: static void Remap(SpriteRef&, const CloneMap&);
//   };
template <class M, class Enable = void>
struct FieldKind;

// The builder handed to T::Describe.
template <class T>
class ComponentType {
public:
    explicit ComponentType(TypeInfo& info) : info_(info) {}

    ComponentType& Name(std::string name) {  // default: the class name without namespaces
        info_.name = std::move(name);
        return *this;
    }
    ComponentType& Order(int order) {
        info_.order = order;
        return *this;
    }
    // Takes the fields and operations of a base type that has its own Describe.
    template <class Base>
    ComponentType& Inherit();
    // A field whose kind follows from the member's type (FieldKind<M>).
    template <class M>
    ComponentType& Field(std::string name, M T::*member);
    // An enum field spelt by name in scenes ("FitInParent"); numbers are accepted too.
    template <class E>
    requires std::is_enum_v<E> ComponentType& Field(std::string name, E T::*member,
                                                    std::vector<std::pair<std::string, E>> names);
    // A whole number a scene may set only from `min` to `max`: counts the code loops over.
    ComponentType& Field(std::string name, int T::*member, int min, int max);
    // A field read by hand: parse returns "" or what was expected.
    template <class M>
    ComponentType& Field(
        std::string name, M T::*member,
        std::function<std::string(const nlohmann::json&, M&, const FieldContext&)> parse);
    // A value the component works out, shown in dumps and checked by `expect field` like a
    // field, but never set by a scene: `R` is any field kind.
    template <class R>
    ComponentType& Reading(std::string name, R (T::*get)() const);
    template <class R>
    ComponentType& Reading(std::string name, R (T::*get)());
    // An operation a button may bind by name: void(), void(int), void(float), void(bool),
    // void(std::string) or void(const std::string&).
    template <class... A>
    ComponentType& Operation(std::string name, void (T::*op)(A...));

    TypeInfo& Info() { return info_; }

private:
    TypeInfo& info_;
};

namespace detail {
std::string DefaultTypeName(const std::type_info& type);
const TypeInfo& RegisterType(std::unique_ptr<TypeInfo> info);

template <class T>
std::unique_ptr<TypeInfo> MakeTypeInfo() {
    auto info = std::make_unique<TypeInfo>();
    info->name = DefaultTypeName(typeid(T));
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
        info->create = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
    }
    if constexpr (!std::is_abstract_v<T> && std::is_copy_constructible_v<T>) {
        info->clone = [](const Component& c) -> std::unique_ptr<Component> {
            return std::make_unique<T>(static_cast<const T&>(c));
        };
    }
    info->isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    // &T::Update names Component::Update, with that type, unless T or a base between overrides
    // it; an override T made private cannot be named here at all.
    if constexpr (requires { &T::Update; })
        info->hasUpdate = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    if constexpr (requires { &T::Layout; })
        info->hasLayout = !std::is_same_v<decltype(&T::Layout), void (Component::*)()>;
    // An OnPointer that cannot be named here is an override made private: it takes them too.
    if constexpr (requires { &T::OnPointer; })
        info->takesPointer =
            !std::is_same_v<decltype(&T::OnPointer), void (Component::*)(PointerEvent&)>;
    else
        info->takesPointer = true;
    if constexpr (requires { T::kDraws; }) info->draws = T::kDraws;
    if constexpr (requires { T::kClips; }) info->clips = T::kClips;
    if constexpr (requires { T::kDrawState; }) info->drawState = T::kDrawState;
    info->drawState = info->drawState || info->clips;
    if constexpr (requires(ComponentType<T> & type) { T::Describe(type); }) {
        ComponentType<T> type(*info);
        T::Describe(type);
    }
    return info;
}
}  // namespace detail

// The record of T, made (and registered under its name) on first use.
template <class T>
const TypeInfo& TypeOf() {
    static_assert(std::is_base_of_v<Component, T>, "TypeOf<T>: T must derive from Component");
    static const TypeInfo& info = detail::RegisterType(detail::MakeTypeInfo<T>());
    return info;
}

// `c` as a T, or nullptr. Component types go by their records; other T (interfaces) by
// dynamic_cast.
template <class T>
T* ComponentAs(Component* c) {
    if constexpr (std::is_base_of_v<Component, T>) {
        const TypeInfo& want = TypeOf<T>();
        if (&c->Type() == &want) return static_cast<T*>(c);
        if constexpr (std::is_final_v<T>) {
            return nullptr;
        } else {
            return c->Type().Is(want, *c) ? static_cast<T*>(c) : nullptr;
        }
    } else {
        return dynamic_cast<T*>(c);
    }
}

}  // namespace qm

// Node, and Component::Get, which needs it: every user of components uses nodes.
#include "platform/scene/node.h"  // IWYU pragma: export
