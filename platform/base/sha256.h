#pragma once
// SHA-256 (FIPS 180-4), small and dependency-free, so the engine verifies downloads the same way
// on every platform it builds for without linking a crypto library for one hash.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qm {

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    void Update(std::span<const std::uint8_t> bytes);
    // Finishes the hash; the object starts over afterwards.
    Digest Final();

    static Digest Of(std::span<const std::uint8_t> bytes);

private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes hashed so far
};

}  // namespace qm
