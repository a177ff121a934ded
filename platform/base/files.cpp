/*
 * Reads files through a replaceable source and replaces them on disk by way of a temporary.
 * Files::Read is built from Open, Size and ReadAt, so an installed source supplies only the
 * virtual calls and whole-file reads follow. WriteDurable and RemoveStaleTemporaries go straight
 * to the file system whatever is installed, and share the suffix pattern by which leftovers are
 * recognised.
 */
#include "platform/base/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#ifdef __EMSCRIPTEN__
// In a page the data folder is held in memory and mirrored into the browser's storage: a
// durable write is durable once the page has stored it (platform/web/pre.js).
EM_JS(void, StoreInBrowser, (), {
    if (Module['quillmossSyncData']) Module['quillmossSyncData']();
});
#endif

namespace qm {
namespace {

std::string Reason(int error) { return std::strerror(error); }

// Owns the descriptor and closes it on destruction; the size is the one taken at opening.
class DiskReader final : public FileReader {
public:
    DiskReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~DiskReader() override { ::close(fd_); }
    std::uint64_t Size() const override { return size_; }
    Result<void> ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        std::uint8_t* at = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            // pread may deliver less than asked, so the rest is requested again: 10 bytes wanted
            // at offset 100 with 6 delivered leaves 4 to read at 106.
            const ssize_t n = ::pread(fd_, at, left, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Result<void>::Fail(Reason(errno));
            // Zero means end of file with bytes still wanted, as when the file shrank after
            // opening; without this the loop would never end.
            if (n == 0) return Result<void>::Fail("the file ends early");
            at += n;
            offset += static_cast<std::uint64_t>(n);
            left -= static_cast<std::size_t>(n);
        }
        return {};
    }

private:
    int fd_;
    std::uint64_t size_;
};

class Disk final : public Files {
public:
    Result<std::unique_ptr<FileReader>> Open(const std::filesystem::path& path) override {
        using R = Result<std::unique_ptr<FileReader>>;
        if (path.empty()) return R::Fail("no file named");
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return R::Fail(Reason(errno));
        struct stat info {};
        // Checked on the open descriptor, so what was checked is what gets read. A directory also
        // opens read-only, and is refused here.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return R::Fail("not a regular file");
        }
        return R(std::make_unique<DiskReader>(fd, static_cast<std::uint64_t>(info.st_size)));
    }
    bool IsFile(const std::filesystem::path& path) override {
        std::error_code ec;
        return std::filesystem::is_regular_file(path, ec);
    }
    bool Exists(const std::filesystem::path& path) override {
        std::error_code ec;
        // When the file system cannot tell, something is taken to be there: better kept
        // aside than written over.
        return std::filesystem::status(path, ec).type() != std::filesystem::file_type::not_found;
    }
};

std::atomic<Files*>& Installed() {
    static std::atomic<Files*> files{nullptr};
    return files;
}

std::filesystem::path Folder(const std::filesystem::path& path) {
    // A bare name has an empty parent path, which cannot be opened as a folder.
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

constexpr std::string_view kTemporarySuffix = ".tmp-XXXXXX";  // mkstemp's pattern

}  // namespace

Result<Bytes> Files::Read(const std::filesystem::path& path, std::uint64_t limit) {
    auto file = Open(path);
    if (!file) return Result<Bytes>::Fail(file.error());
    const std::uint64_t size = (*file)->Size();
    // Tested before the buffer is allocated; a file of exactly `limit` bytes passes.
    if (size > limit) return Result<Bytes>::Fail("larger than " + std::to_string(limit) + " bytes");
    Bytes bytes(static_cast<std::size_t>(size));
    if (auto read = (*file)->ReadAt(0, bytes); !read) return Result<Bytes>::Fail(read.error());
    return bytes;
}

Files& DiskFiles() {
    static Disk disk;
    return disk;
}

Files& Files::Current() {
    Files* files = Installed().load();
    return files ? *files : DiskFiles();
}

// Only the pointer is kept, so `files` must outlive its use, including through references
// Current() already returned.
void Files::Install(Files* files) { Installed().store(files); }

Result<void> WriteDurable(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path folder = Folder(path);
    // mkstemp writes the chosen name into this string. Staying in the target's folder keeps the
    // rename within one file system.
    std::string temp = path.string() + std::string(kTemporarySuffix);
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return Result<void>::Fail(Reason(errno));
    auto fail = [&](int error) {
        ::unlink(temp.c_str());
        return Result<void>::Fail(Reason(error));
    };
    // Synced before the rename: otherwise a crash could leave the new name on data that never
    // reached the disk.
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        // Saved first because close may change errno.
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (::close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
    // The rename itself is durable only once the folder is synced.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
#ifdef __EMSCRIPTEN__
    StoreInBrowser();
#endif
    return {};
}

// Must not run during a WriteDurable to the same path: it would delete the temporary in use and
// the rename would fail.
void RemoveStaleTemporaries(const std::filesystem::path& path) {
    const std::string prefix = path.filename().string() + ".tmp-";
    // For "prefs.json" that is 10 + 11 = 21 characters, the length of "prefs.json.tmp-a1B2c3";
    // "prefs.json.tmp-old" has 18 and stays.
    const size_t length = path.filename().string().size() + kTemporarySuffix.size();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(Folder(path), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (name.size() == length && name.rfind(prefix, 0) == 0 && it->is_regular_file(ignored))
            std::filesystem::remove(it->path(), ignored);
    }
}

}  // namespace qm
