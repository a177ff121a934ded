#pragma once
// A small seeded generator whose sequence is the same on every machine and standard library,
// so one photograph and one seed always give the same level.
#include <cstdint>
#include <string_view>

namespace qm {

class Rng {
public:
    explicit Rng(uint64_t seed) : _state(seed) {}

    uint64_t Next() {  // splitmix64
        uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    // Uniform integer in [lo, hi] (both included).
    int Int(int lo, int hi) {
        return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }
    bool Chance(double p) { return Unit() < p; }

private:
    uint64_t _state;
};

// FNV-1a of a text: the seed of a level made from its photograph's slug, so that moving a
// photograph to another level number gives the same differences.
inline uint64_t HashSeed(std::string_view text) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

}  // namespace qm
