#pragma once
// The engine context: every piece of state the engine and the game keep for a run (the world,
// the tasks, the scenes, time, the screen, input, the event system, the draw lists, the
// resource cache, the preferences, the audio device, the game-services client, the system
// hooks, the progress owner, the controllers' singletons, the random numbers) lives in one
// Engine, created, reset and destroyed as a whole.
//
// Each library keeps its state in a private struct and reaches it through the context:
//
//     namespace { struct State { ... }; }
//     State& S() { return Engine::Current().Get<State>(); }
//
// Get creates the state (value-initialised) on first use. Reset ends it all: first every
// state's `void Stop()` runs (where the type has one: the world ends its scenes there, so the
// OnDestroy hooks still see the preferences and every other store), then the states are
// destroyed in the reverse order of their creation, and the next Get starts afresh.
//
// The context sits at the bottom of the libraries, so none of them depends upward to reach
// it: the per-type slots are type-erased and each state's type is known only to its module.
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace qm {

class Engine;

namespace detail {
// The current context; null only until the first Current() (then the process's own one).
inline std::atomic<Engine*> g_currentEngine{nullptr};
Engine& FirstCurrentEngine();

// Each state type's slot number plus one, the same in every context; 0 until the type is
// first used. Constant-initialised, so reading it costs no guard on the per-frame paths. A
// slot number is always below Engine::kMaxSlots.
template <class T>
inline std::atomic<std::size_t> g_engineSlot{0};
std::size_t AssignEngineSlot(std::atomic<std::size_t>& slot);
template <class T>
std::size_t EngineSlotOf() {
    std::size_t s = g_engineSlot<T>.load(std::memory_order_relaxed);
    if (s == 0) [[unlikely]]
        s = AssignEngineSlot(g_engineSlot<T>);
    return s - 1;
}
}  // namespace detail

class Engine {
public:
    // Enough for every state type the engine and the game define; one more stops the program
    // at its first use.
    static constexpr std::size_t kMaxSlots = 128;

    Engine() = default;
    ~Engine();  // resets; if current, the default context becomes current again
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The context the libraries use now: the one made current, else the process's own one
    // (created on first use and never destroyed, so nothing dies during static destruction).
    static Engine& Current() {
        Engine* e = detail::g_currentEngine.load(std::memory_order_acquire);
        return e ? *e : detail::FirstCurrentEngine();
    }
    // Makes `engine` the current context (nullptr: the process's own one); returns the one
    // that was current, nullptr for the process's own.
    static Engine* MakeCurrent(Engine* engine);

    // The state of type T in this context, created on first use. Safe from any thread. The
    // per-frame paths call this for every read of engine state: the found case is three loads.
    template <class T>
    T& Get() {
        const std::size_t slot = detail::EngineSlotOf<T>();
        if (void* p = slots_[slot].load(std::memory_order_acquire)) [[likely]]
            return *static_cast<T*>(p);
        return Make<T>(slot);
    }
    // The state of type T when it has been created, else nullptr (creates nothing).
    template <class T>
    T* Find() const {
        return static_cast<T*>(slots_[detail::EngineSlotOf<T>()].load(std::memory_order_acquire));
    }

    // Ends every state: each Stop() (newest first), then each destructor (newest first). The
    // context is current while this runs, so hooks reach their own engine's stores.
    void Reset();

private:
    struct Kind {
        void* (*create)();
        void (*destroy)(void*);
        void (*stop)(void*);  // nullptr: the type has no Stop()
        template <class T>
        static Kind Of() {
            Kind k{[]() -> void* { return new T(); }, [](void* p) { delete static_cast<T*>(p); },
                   nullptr};
            if constexpr (requires(T & t) { t.Stop(); })
                k.stop = [](void* p) { static_cast<T*>(p)->Stop(); };
            return k;
        }
    };
    struct Entry {
        std::size_t slot;
        void* object;
        Kind kind;
    };

    void* Create(std::size_t slot, Kind kind);
    // Kept out of Get, so the found case stays a few instructions.
    template <class T>
    [[gnu::noinline]] T& Make(std::size_t slot) {
        return *static_cast<T*>(Create(slot, Kind::Of<T>()));
    }

    std::array<std::atomic<void*>, kMaxSlots> slots_{};
    std::recursive_mutex mutex_;  // creation; a state's constructor may Get others
    std::vector<Entry> created_;  // in creation order
    bool resetting_ = false;
};

}  // namespace qm
