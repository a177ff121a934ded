#pragma once
// A controller's singleton handle, kept in the engine context so a reset (or a fresh context)
// starts with none. It reads like a WeakRef and follows the game's singleton rule through
// ClaimInstance (node.h):
//
//     class Game final : public Component {
//     public:
//         static inline Singleton<Game> Instance;
//         void Awake() override { if (!ClaimInstance(Instance, *this)) return; ... }
//     };
//     if (Game::Instance) Game::Instance->Pause();
//
// There is one handle per type: every Singleton<T> object names the same one.
#include <cstddef>

#include "platform/base/engine.h"
#include "platform/scene/weak_ref.h"

namespace qm {

template <class T>
class Singleton {
public:
    // The handle in the current context.
    WeakRef<T>& Ref() const { return Engine::Current().Get<Slot>().ref; }

    T* Get() const { return Ref().Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Ref().operator->(); }
    T& operator*() const { return *Ref(); }
    operator WeakRef<T>() const { return Ref(); }
    Singleton& operator=(T* object) {
        Ref() = object;
        return *this;
    }
    Singleton& operator=(std::nullptr_t) {
        Ref().Reset();
        return *this;
    }
    void Reset() { Ref().Reset(); }
    friend bool operator==(const Singleton& a, const T* b) { return a.Get() == b; }

private:
    struct Slot {
        WeakRef<T> ref;
    };
};

}  // namespace qm
