#include "platform/base/engine.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/check.h"

namespace qm {

namespace {
std::atomic<std::size_t> g_nextSlot{1};

Engine& ProcessEngine() {
    static Engine* engine = new Engine;  // never freed, like the nodes it holds
    return *engine;
}
}  // namespace

std::size_t detail::AssignEngineSlot(std::atomic<std::size_t>& slot) {
    const std::size_t next = g_nextSlot.fetch_add(1);
    if (next > Engine::kMaxSlots) {
        // Fixed when the program is built: the first test to run shows it.
        std::fprintf(stderr, "Engine: more state types than the %zu slots\n", Engine::kMaxSlots);
        std::abort();
    }
    std::size_t expected = 0;
    // Two threads may race for a new type's first use: the first number stored wins.
    if (slot.compare_exchange_strong(expected, next)) return next;
    return expected;
}

Engine& detail::FirstCurrentEngine() {
    Engine* expected = nullptr;
    Engine* process = &ProcessEngine();
    if (g_currentEngine.compare_exchange_strong(expected, process)) return *process;
    return *expected;  // another thread made one current meanwhile
}

Engine* Engine::MakeCurrent(Engine* engine) {
    Engine* process = &ProcessEngine();
    Engine* previous = detail::g_currentEngine.exchange(engine ? engine : process);
    return previous == process ? nullptr : previous;
}

Engine::~Engine() {
    Reset();
    Engine* self = this;
    detail::g_currentEngine.compare_exchange_strong(self, &ProcessEngine());
}

void* Engine::Create(std::size_t slot, Kind kind) {
    std::lock_guard lock(mutex_);
    if (void* p = slots_[slot].load(std::memory_order_acquire)) return p;  // another thread won
    void* object = kind.create();  // may create the states it needs first
    created_.push_back({slot, object, kind});
    slots_[slot].store(object, std::memory_order_release);
    return object;
}

void Engine::Reset() {
    {
        std::lock_guard lock(mutex_);
        if (!QM_CHECK(!resetting_, "a state's Stop or destructor reset its own engine")) return;
        resetting_ = true;
    }
    Engine* previous = MakeCurrent(this);
    // Stop first, newest first, while every state is still there. A Stop may create states:
    // they join the end of the list and are destroyed with the rest.
    std::vector<Entry> stopping;
    {
        std::lock_guard lock(mutex_);
        stopping = created_;
    }
    for (auto it = stopping.rbegin(); it != stopping.rend(); ++it)
        if (it->kind.stop) it->kind.stop(it->object);
    // Then destroy, newest first. The slot empties before its destructor runs: a destructor
    // that reaches for a state already gone gets a fresh one, destroyed in turn.
    for (;;) {
        Entry e;
        {
            std::lock_guard lock(mutex_);
            if (created_.empty()) break;
            e = created_.back();
            created_.pop_back();
            slots_[e.slot].store(nullptr, std::memory_order_release);
        }
        e.kind.destroy(e.object);
    }
    MakeCurrent(previous);
    std::lock_guard lock(mutex_);
    resetting_ = false;
}

}  // namespace qm
