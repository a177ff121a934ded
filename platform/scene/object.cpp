// The slot table behind WeakRef: one slot per live object, reused with a new generation.
#include <cstdlib>
#include <vector>

#include "platform/base/check.h"
#include "platform/scene/weak_ref.h"

namespace qm {
namespace {
struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
};
struct SlotTable {
    std::vector<Slot> slots;
    std::vector<uint32_t> free;
};
// Never freed: objects may die during static destruction.
SlotTable& Table() {
    static SlotTable* table = new SlotTable;
    return *table;
}
}  // namespace

Object::Object() {
    SlotTable& t = Table();
    uint32_t index;
    if (!t.free.empty()) {
        index = t.free.back();
        t.free.pop_back();
    } else {
        index = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
    }
    t.slots[index].object = this;
    id_ = {index, t.slots[index].generation};
}

Object::~Object() {
    SlotTable& t = Table();
    Slot& s = t.slots[id_.index];
    // Freeing another object's slot would let its handles see a stranger: leave it be.
    if (!QM_CHECK(s.object == this, "an object's slot holds another object")) return;
    s.object = nullptr;
    if (++s.generation == 0) s.generation = 1;  // 0 means "no object"
    t.free.push_back(id_.index);
}

Object* Object::Lookup(ObjectId id) {
    if (id.generation == 0) return nullptr;
    SlotTable& t = Table();
    if (id.index >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[id.index];
    return s.generation == id.generation ? s.object : nullptr;
}

void WeakRefDeadAccess() {
    // Stops in release builds too: there is no object to go on with.
    detail::CheckFailed("object alive", "WeakRef: use of a destroyed object", __FILE__, __LINE__,
                        true);
    std::abort();
}

}  // namespace qm
