/*
 * Hashes a byte stream with SHA-256 in 64-byte blocks. Update completes a block left over from the
 * call before, passes the whole blocks of its input straight to Blocks and keeps the remainder in
 * buffer_; Final pads that remainder, hashes it and writes state_ out big-endian. Blocks tries the
 * x86 path first and falls back to the portable one, and both take and leave the state words in
 * the same layout.
 */
#include "platform/base/sha256.h"

#include <cstring>

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace qm {
namespace {

// The words a to h in this order: PortableBlock unpacks them by index and X86Blocks by shuffles,
// so both depend on it.
constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31, since n = 0 would shift by 32, which is undefined; the callers here
// use 2 to 25.
constexpr std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Runs the 64 rounds on copies of the state and adds the result back at the end, so state still
// holds the block's starting value until then.
void PortableBlock(std::array<std::uint32_t, 8>& state, const std::uint8_t* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
               std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
    // Each later word mixes four earlier ones, so the loop must run upwards: w[16] comes from
    // w[0], w[1], w[9] and w[14].
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
        std::uint32_t choose = (e & f) ^ (~e & g);
        std::uint32_t t1 = h + s1 + choose + kRound[i] + w[i];
        std::uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
        std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        std::uint32_t t2 = s0 + majority;
        // The letters move down one place, starting from h so that each is read before it is
        // overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__) && (defined(__GNUC__) || defined(__clang__))
// Tells Sha256BlocksAccelerated that X86Blocks and HasShaExtensions exist in this build.
#define QM_SHA256_X86 1
// The SHA extensions' rounds (Intel's published sequence): four rounds per pair of
// sha256rnds2, the message schedule by sha256msg1 and sha256msg2, the state kept as ABEF and
// CDGH.
__attribute__((target("sha,sse4.1,ssse3"))) void X86Blocks(std::array<std::uint32_t, 8>& state,
                                                           const std::uint8_t* data,
                                                           std::size_t count) {
    // The message words are big-endian and the processor loads little-endian, so this mask
    // reverses the bytes within each 32-bit lane.
    const __m128i kByteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    tmp = _mm_shuffle_epi32(tmp, 0xB1);                // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B);          // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH
    for (; count > 0; --count, data += 64) {
        const __m128i abefSaved = state0, cdghSaved = state1;
        __m128i msg[4];
        for (int i = 0; i < 4; ++i)
            msg[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), kByteSwap);
        for (int g = 0; g < 16; ++g) {
            // msg is a ring of four vectors holding the latest 16 schedule words; group g covers
            // words 4g to 4g + 3 and sits in msg[g % 4].
            __m128i& current = msg[g % 4];
            __m128i words = _mm_add_epi32(
                current, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * g])));
            state1 = _mm_sha256rnds2_epu32(state1, state0, words);
            // Finishes the next group just before it is needed. At g = 3, alignr picks words 9 to
            // 12 out of msg[2] and msg[3], and msg[0] becomes words 16 to 19; g = 14 makes the
            // last group, words 60 to 63.
            if (g >= 3 && g <= 14) {
                __m128i& next = msg[(g + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, msg[(g + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            // sha256rnds2 consumes only the low two words, so the upper two move down for the
            // second pair of rounds.
            words = _mm_shuffle_epi32(words, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, words);
            // Starts the group three ahead by overwriting the one before the current. This must
            // follow the step above, whose alignr still reads that group's plain words. After g =
            // 12 no further group needs starting.
            if (g >= 1 && g <= 12) {
                __m128i& previous = msg[(g + 3) % 4];
                previous = _mm_sha256msg1_epu32(previous, current);
            }
        }
        state0 = _mm_add_epi32(state0, abefSaved);
        state1 = _mm_add_epi32(state1, cdghSaved);
    }
    tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);     // ABEF
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

bool HasShaExtensions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // Both bits are saved here because the second cpuid call overwrites c.
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & (1u << 29));
}
#endif

}  // namespace

void detail::Sha256BlocksPortable(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                                  std::size_t count) {
    for (; count > 0; --count, blocks += 64)
        PortableBlock(state, blocks);
}

bool detail::Sha256BlocksAccelerated(std::array<std::uint32_t, 8>& state,
                                     const std::uint8_t* blocks, std::size_t count) {
#ifdef QM_SHA256_X86
    // The processor is probed once, on the first call; later calls reuse the answer.
    static const bool available = HasShaExtensions();
    if (!available) return false;
    X86Blocks(state, blocks, count);
    return true;
#else
    (void)state, (void)blocks, (void)count;
    return false;
#endif
}

Sha256::Sha256() : state_(kInitial) {}

void Sha256::Blocks(const std::uint8_t* blocks, std::size_t count) {
    if (!detail::Sha256BlocksAccelerated(state_, blocks, count))
        detail::Sha256BlocksPortable(state_, blocks, count);
}

// Between calls buffered_ stays below 64. For example, 100 bytes hash one block and leave 36; 50
// more fill it with 28, hash it and leave 22.
void Sha256::Update(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    length_ += n;
    if (buffered_ > 0) {
        std::size_t take = std::min(n, buffer_.size() - buffered_);
        std::memcpy(buffer_.data() + buffered_, p, take);
        buffered_ += take;
        p += take;
        n -= take;
        if (buffered_ < buffer_.size()) return;
        Blocks(buffer_.data(), 1);
        buffered_ = 0;
    }
    // The buffer is empty by now, so whole blocks are hashed in place without a copy.
    Blocks(p, n / 64);
    p += n / 64 * 64;
    n %= 64;
    if (n > 0) std::memcpy(buffer_.data(), p, n);
    buffered_ = n;
}

Sha256::Digest Sha256::Final() {
    const std::uint64_t bits = length_ * 8;
    // There is room for this byte because Update never leaves a full buffer.
    buffer_[buffered_++] = 0x80;
    // The last eight bytes of the final block hold the length. A 55-byte remainder reaches 56 with
    // the marker and still fits; a 56-byte one reaches 57 and needs an extra block.
    if (buffered_ > 56) {
        std::memset(buffer_.data() + buffered_, 0, buffer_.size() - buffered_);
        Blocks(buffer_.data(), 1);
        buffered_ = 0;
    }
    std::memset(buffer_.data() + buffered_, 0, 56 - buffered_);
    // The bit count goes in most significant byte first: a 3-byte message ends in seven zero bytes
    // and 24.
    for (int i = 0; i < 8; ++i)
        buffer_[56 + i] = std::uint8_t(bits >> (56 - 8 * i));
    Blocks(buffer_.data(), 1);
    Digest digest;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = std::uint8_t(state_[i] >> (24 - 8 * j));
    *this = Sha256();
    return digest;
}

Sha256::Digest Sha256::Of(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return hash.Final();
}

}  // namespace qm
