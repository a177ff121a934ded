#pragma once
// SHA-256 (FIPS 180-4), small and dependency-free, so the engine verifies downloads the same way
// on every platform it builds for without linking a crypto library for one hash. On x86-64
// processors with the SHA extensions the blocks go through them (several times faster: a
// bundle of tens of megabytes hashes in milliseconds); elsewhere through portable code.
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
    void Blocks(const std::uint8_t* blocks, std::size_t count);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes hashed so far
};

namespace detail {
// The block functions, for tests: each hashes `count` 64-byte blocks into `state`. The
// accelerated one returns false (and does nothing) where the processor lacks the extensions.
void Sha256BlocksPortable(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                          std::size_t count);
bool Sha256BlocksAccelerated(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                             std::size_t count);
}  // namespace detail

}  // namespace qm
