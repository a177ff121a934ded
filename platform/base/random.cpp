/*
 * Draws uniform integers from one generator in the current engine's State; Seed and Range hold
 * that State's mutex around Generator(), which takes no lock itself.
 */
#include "platform/base/random.h"

#include <mutex>
#include <random>

#include "platform/base/engine.h"

namespace qm::Random {
namespace {
struct State {
    std::mutex mutex;
    std::mt19937_64 generator{std::random_device{}()};
};
std::mt19937_64& Generator() { return Engine::Current().Get<State>().generator; }
}  // namespace

void Seed(uint64_t seed) {
    std::lock_guard lock(Engine::Current().Get<State>().mutex);
    Generator().seed(seed);
}

int Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    std::lock_guard lock(Engine::Current().Get<State>().mutex);
    // The distribution includes both ends, hence the minus one: Range(0, 6) gives 0 to 5.
    return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(Generator());
}
}  // namespace qm::Random
