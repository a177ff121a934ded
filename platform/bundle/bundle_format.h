#pragma once
// The on-disk layout of a content bundle, shared by the reader (Bundle) and the writer
// (tools/bundle). All integers are little-endian.
//
//   header   32 bytes
//     char[8] magic "QMBUNDLE"
//     u32     format version (kBundleFormatVersion)
//     u32     asset count
//     u32     blob count
//     u32     index size in bytes (the index follows the header)
//     u64     size of the whole file in bytes (a truncated file fails at once)
//   index
//     blob count x { u64 offset from the file start, u32 size, u8 codec, u8[3] zero }
//     asset count x {
//       u8 kind, u8 name length, name bytes
//       kind 1, sprite: u16 texture width, u16 texture height,
//                       u16 x, u16 y, u16 width, u16 height   (texture pixels, origin lower left)
//                       f32 pivot x, f32 pivot y              (fractions of the rectangle)
//                       u32 image blob, u32 alpha blob, u32 preview blob (kNoBlob: none)
//       kind 2, sprite list: u16 count, count x u32 asset index (each a sprite)
//     }
//   blobs    the encoded images, each wholly after the index and inside the file
//
// A sprite's image covers its rectangle only (width x height pixels); the texture around it is
// transparent. When an alpha blob is present the image holds the colour (JPEG) and the alpha
// blob the exact 8-bit coverage (grey PNG), recombined on decode.
#include <cstdint>

namespace qm::bundle_format {

inline constexpr char kMagic[8] = {'Q', 'M', 'B', 'U', 'N', 'D', 'L', 'E'};
inline constexpr std::uint32_t kBundleFormatVersion = 1;
inline constexpr std::uint32_t kHeaderSize = 32;
inline constexpr std::uint32_t kBlobRecordSize = 16;
inline constexpr std::uint32_t kNoBlob = 0xFFFFFFFFu;

enum class Codec : std::uint8_t { Jpeg = 1, Png = 2 };
enum class Kind : std::uint8_t { Sprite = 1, SpriteList = 2 };

// Limits the reader enforces so that no input can make it allocate without bound.
inline constexpr std::uint32_t kMaxAssets = 1u << 16;
inline constexpr std::uint32_t kMaxBlobs = 1u << 18;
inline constexpr std::uint32_t kMaxIndexSize = 16u << 20;  // bytes
inline constexpr std::uint32_t kMaxBlobSize = 64u << 20;   // bytes
inline constexpr std::uint32_t kMaxListCount = 1024;
inline constexpr int kMaxImageSide = 4096;  // pixels, for textures and decoded images

}  // namespace qm::bundle_format
