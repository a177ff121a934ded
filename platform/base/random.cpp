#include "platform/base/random.h"

#include <mutex>
#include <random>

namespace qm::Random {
namespace {
std::mutex g_mutex;
std::mt19937_64& Generator() {
    static std::mt19937_64 generator{std::random_device{}()};
    return generator;
}
}  // namespace

void Seed(uint64_t seed) {
    std::lock_guard lock(g_mutex);
    Generator().seed(seed);
}

int Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    std::lock_guard lock(g_mutex);
    return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(Generator());
}
}  // namespace qm::Random
