#pragma once
// The content routes of quillmoss-server: every file below one folder, by GET and HEAD, with
// an exact Content-Length, single byte ranges, a strong ETag and If-None-Match. Paths that
// would leave the folder (dot-dot segments, however encoded, or symbolic links pointing out)
// are refused. Content answers every path, so other routes are registered before it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "server/http.h"

namespace qm::server {

// Maps a decoded request path ("/levels") to a file below `root` (already canonical). Returns
// the file, or nothing with `status` set: 400 malformed, 403 leaving the folder, 404 absent.
std::optional<std::filesystem::path> ResolveContentPath(const std::filesystem::path& root,
                                                        std::string_view urlPath, int& status);

// One byte range of a file of `size` bytes, from a Range header value ("bytes=0-99",
// "bytes=100-", "bytes=-500").
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};
enum class RangeKind { Whole, Partial, Unsatisfiable };
RangeKind ParseRange(std::string_view header, std::uint64_t size, ByteRange& range);

// Routes GET and HEAD for every path below `root`, and 405 for the other methods. `root` must
// be an existing folder.
void AddContentRoutes(Router& router, const std::filesystem::path& root);

}  // namespace qm::server
