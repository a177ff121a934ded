// Component switches and the type registry's name table.
#include <cxxabi.h>

#include <cstdlib>
#include <map>

#include "platform/base/log.h"
#include "platform/scene/canvas.h"
#include "platform/scene/frame.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_internal.h"

namespace qm {

Component::~Component() {
    // Safety net: torn-down components have no tasks left; this covers one freed without.
    if (taskRefs_ > 0) detail::KillTasksOf(*this);
}

RectTransform& Component::Rect() const { return owner_->rect; }

// Records the switch first, then runs the hooks only for a live, active owner. Otherwise just the
// flag changes here.
void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    Frame::RequestRedraw();
    if (!owner_ || !detail::IsLive(*owner_) || !owner_->ActiveInHierarchy() || tornDown_) return;
    if (on) {
        if (!awoken_) {
            // Set before the call, so an Awake that switches its own component off and on does not
            // run again.
            awoken_ = true;
            Awake();
        }
        // Awake may have switched the component off, deactivated the node or already led to
        // OnEnable, so all three are tested again.
        if (enabled_ && !onEnableCalled_ && owner_->ActiveInHierarchy()) {
            onEnableCalled_ = true;
            OnEnable();
            detail::QueueStart(*this);
        }
    } else if (onEnableCalled_) {
        // Cleared before the hook, so OnDisable runs once for each OnEnable even if it calls
        // SetEnabled itself.
        onEnableCalled_ = false;
        OnDisable();
    }
}

const FieldInfo* TypeInfo::FindField(std::string_view field) const {
    for (auto& f : fields)
        if (f.name == field) return &f;
    return nullptr;
}

const OperationInfo* TypeInfo::FindOperation(std::string_view operation) const {
    for (auto& o : operations)
        if (o.name == operation) return &o;
    return nullptr;
}

bool TypeInfo::Is(const TypeInfo& other, const Component& sample) const {
    if (&other == this) return true;
    for (auto& [type, is] : isCache_)
        if (type == &other) return is;
    // One sample answers for the whole type, since its components share a class; negative answers
    // are remembered too.
    bool is = other.isInstance(sample);
    isCache_.emplace_back(&other, is);
    return is;
}

namespace {
struct TypeTable {
    std::vector<std::unique_ptr<TypeInfo>> types;
    std::map<std::string, const TypeInfo*, std::less<>> byName;
};
// Allocated and never freed, so references to type records stay valid even while other statics are
// destroyed at exit.
TypeTable& Types() {
    static TypeTable* table = new TypeTable;
    return *table;
}
}  // namespace

std::string detail::DefaultTypeName(const std::type_info& type) {
    int status = 0;
    // The demangled text is a malloc buffer that must be freed here; on failure it is null, which
    // free accepts.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // "qm::ui::Image" → "Image" (template arguments are kept whole).
    size_t angle = name.find('<');
    // Searching back from the first angle bracket ignores namespaces inside template arguments:
    // "qm::List<qm::ui::Image>" becomes "List<qm::ui::Image>". Without a bracket the search starts
    // at the end.
    size_t colons = name.rfind("::", angle);
    if (colons != std::string::npos) name = name.substr(colons + 2);
    return name;
}

const TypeInfo& detail::RegisterType(std::unique_ptr<TypeInfo> info) {
    TypeTable& t = Types();
    const TypeInfo& ref = *info;
    // emplace keeps an existing entry, so a repeated name still finds the first type. The second
    // record is stored all the same, because its caller keeps the returned reference.
    auto [it, added] = t.byName.emplace(info->name, &ref);
    if (!added)
        Log::Error("Component type name \"" + info->name + "\" is taken; scenes see the first");
    t.types.push_back(std::move(info));
    return ref;
}

// Returns nullptr for a name that no registered type has. The first call registers the two canvas
// types before looking anything up.
const TypeInfo* Registry::Find(std::string_view name) {
    // The engine's own components are always known to scenes.
    static const bool builtins = (TypeOf<Canvas>(), TypeOf<CanvasScaler>(), true);
    (void)builtins;
    TypeTable& t = Types();
    auto it = t.byName.find(name);
    return it == t.byName.end() ? nullptr : it->second;
}

}  // namespace qm
