#pragma once
// Generation-checked weak handles. Every node and component is an Object with a slot in one
// table; a WeakRef holds the slot's index and the generation it saw. When the object dies the
// slot's generation moves on, so an old handle reads as absent instead of dangling:
//
//     WeakRef<Node> target;              // empty again once the node is destroyed
//     if (target) target->SetActive(false);
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace qm {

struct ObjectId {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 = no object
    friend bool operator==(ObjectId, ObjectId) = default;
};

class Object {
public:
    Object();
    // A copy is a new object with its own slot (clones copy components).
    Object(const Object&) : Object() {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object();

    ObjectId Id() const { return id_; }
    static Object* Lookup(ObjectId id);  // nullptr when the object is gone

private:
    ObjectId id_;
};

[[noreturn]] void WeakRefDeadAccess();

template <class T>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(std::nullptr_t) {}
    WeakRef(T* object) : id_(object ? AsObject(object)->Id() : ObjectId{}) {}
    WeakRef(T& object) : id_(AsObject(&object)->Id()) {}
    template <class U>
    requires std::derived_from<U, T> WeakRef(const WeakRef<U>& other) : id_(other.Id()) {}

    // The object, or nullptr when it has been destroyed (or never set).
    T* Get() const { return static_cast<T*>(Object::Lookup(id_)); }
    explicit operator bool() const { return Get() != nullptr; }
    // Dereferencing a dead handle stops the program with a clear message.
    T* operator->() const {
        T* t = Get();
        if (!t) WeakRefDeadAccess();
        return t;
    }
    T& operator*() const { return *operator->(); }

    void Reset() { id_ = {}; }
    ObjectId Id() const { return id_; }
    friend bool operator==(const WeakRef& a, const WeakRef& b) { return a.id_ == b.id_; }
    friend bool operator==(const WeakRef& a, const T* b) { return a.Get() == b; }

private:
    static const Object* AsObject(const T* t) { return t; }
    ObjectId id_;
};

}  // namespace qm
