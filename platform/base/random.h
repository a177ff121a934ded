#pragma once
// The game's random numbers: one seedable generator (the scripted driver seeds it).
#include <cstdint>

namespace qm::Random {
void Seed(uint64_t seed);
// A uniform integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
int Range(int minInclusive, int maxExclusive);
}  // namespace qm::Random
