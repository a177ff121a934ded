#pragma once
// Every file the engine reads comes through `Files`: scenes, sprite sheets and their indexes,
// fonts, sound clips, the content bundle, the preferences and the driver's scripts. The disk
// is the one in use unless a test (or a port whose files live elsewhere) installs another.
// Failures are values, never exceptions: the error names what went wrong (the reason, not the
// path; callers say which file they were after).
//
// Every durable write goes through `WriteDurable`: a temporary file beside the target,
// written and synced, renamed over it, and the folder synced, so a crash or power loss leaves
// the old file or the new one and never a torn one. It blocks on the disk: the frame thread
// leaves it to a writer thread (see PrefsStore).
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace qm {

using Bytes = std::vector<std::uint8_t>;

// A file opened for reading in pieces (the bundle's images, a sound's headers). Reads do not
// share a position, so several threads may read one file at once.
class FileReader {
public:
    virtual ~FileReader() = default;
    virtual std::uint64_t Size() const = 0;
    // Exactly out.size() bytes from `offset`, or why not (a short read is an error).
    virtual Result<void> ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class Files {
public:
    static constexpr std::uint64_t kAnySize = std::numeric_limits<std::uint64_t>::max();

    virtual ~Files() = default;
    // A regular file opened for reading.
    virtual Result<std::unique_ptr<FileReader>> Open(const std::filesystem::path& path) = 0;
    // Whether a regular file is there (finding an asset among its possible extensions).
    virtual bool IsFile(const std::filesystem::path& path) = 0;
    // Whether anything is there, a file or not (a first launch has no preferences yet).
    virtual bool Exists(const std::filesystem::path& path) = 0;

    // The whole file; one larger than `limit` bytes is refused before it is read.
    Result<Bytes> Read(const std::filesystem::path& path, std::uint64_t limit = kAnySize);

    // The files in use: the disk unless others were installed.
    static Files& Current();
    // Installs `files` (not owned; nullptr: back to the disk).
    static void Install(Files* files);
};

// The local file system.
Files& DiskFiles();

// Replaces `path` with `bytes` durably (see above); its folder must exist.
Result<void> WriteDurable(const std::filesystem::path& path, std::string_view bytes);
// Removes the temporaries that WriteDurable calls killed mid-write left beside `path`.
void RemoveStaleTemporaries(const std::filesystem::path& path);

}  // namespace qm
