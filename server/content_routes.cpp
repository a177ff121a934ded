/*
 * Serves the files below one folder over HTTP. AddContentRoutes captures the folder in a catch-all
 * handler; for each request ServeFile resolves the path, opens the file, derives its ETag, and
 * then settles If-None-Match before any range. The response receives an open descriptor and a byte
 * span, not the content itself. Requests share nothing but the captured root, against which
 * resolved paths are compared.
 */
#include "server/content_routes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <vector>

namespace qm::server {

namespace fs = std::filesystem;

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The whole text must be an unsigned decimal number: "12x" leaves a rest, "-1" has no leading
// digit, and a value past 64 bits reports an error, so all three return false.
bool ParseNumber(std::string_view s, std::uint64_t& value) {
    if (s.empty()) return false;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    return result.ec == std::errc() && result.ptr == s.data() + s.size();
}

// A strong validator that changes whenever the file is replaced or rewritten.
std::string MakeETag(const struct stat& info) {
    char text[64];
    // The nanoseconds are padded to nine hex digits so they cannot run into the seconds
    // ambiguously. Size 255, 16 s and 10 ns give "ff-1000000000a", with the quotes as part of the
    // tag.
    std::snprintf(text, sizeof text, "\"%llx-%llx%09lx\"",
                  static_cast<unsigned long long>(info.st_size),
                  static_cast<unsigned long long>(info.st_mtim.tv_sec),
                  static_cast<long>(info.st_mtim.tv_nsec));
    return text;
}

// If-None-Match: "*" or a list of entity tags, compared weakly (a W/ prefix is ignored).
bool NoneMatchHits(std::string_view header, std::string_view etag) {
    while (!header.empty()) {
        const auto comma = header.find(',');
        std::string_view tag = Trim(header.substr(0, comma));
        // Splitting at commas is enough, because a tag from MakeETag holds only quotes, hex digits
        // and a dash. With no comma left, the header becomes empty and the loop ends after this
        // tag.
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        if (tag == "*") return true;
        if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
        if (tag == etag) return true;
    }
    return false;
}

std::string ContentType(const fs::path& path) {
    const std::string ext = path.extension().string();
    if (ext == ".manifest" || ext == ".txt") return "text/plain; charset=utf-8";
    if (ext == ".json") return "application/json";
    // The browser build's page and what it loads (a browser compiles .wasm only with its type).
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".wasm") return "application/wasm";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    return "application/octet-stream";
}

void ServeFile(const fs::path& root, const Request& req, Response& res) {
    int status = 0;
    const auto path = ResolveContentPath(root, req.path, status);
    if (!path) {
        res.status = status;
        return;
    }
    // Owns the descriptor from here on, so each early return below closes it through the FileBody
    // destructor.
    auto file = std::make_shared<FileBody>();
    file->fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // Examines the open descriptor rather than the path, so the size and tag belong to the file
    // being sent even if the path is replaced meanwhile.
    if (file->fd < 0 || ::fstat(file->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        res.status = 404;
        return;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    const std::string etag = MakeETag(info);
    res.SetHeader("ETag", etag);
    res.SetHeader("Accept-Ranges", "bytes");

    if (req.HasHeader("If-None-Match") && NoneMatchHits(req.Header("If-None-Match"), etag)) {
        res.status = 304;
        return;
    }

    ByteRange range{0, size};
    RangeKind kind = RangeKind::Whole;
    // If-Range: a resumed download continues only while the file is the one it began with.
    const bool rangeAllowed = !req.HasHeader("If-Range") || req.Header("If-Range") == etag;
    if (req.HasHeader("Range") && rangeAllowed) kind = ParseRange(req.Header("Range"), size, range);
    if (kind == RangeKind::Unsatisfiable) {
        res.status = 416;
        res.SetHeader("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    if (kind == RangeKind::Partial) {
        res.status = 206;
        // The last position is inclusive: first 100 and length 50 of 1000 bytes give "bytes
        // 100-149/1000".
        res.SetHeader("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                           std::to_string(range.first + range.length - 1) + "/" +
                                           std::to_string(size));
    } else {
        res.status = 200;
    }
    // For a whole file the range is still {0, size}, so both cases share these lines.
    file->offset = range.first;
    file->length = range.length;
    res.file = std::move(file);
    res.SetHeader("Content-Type", ContentType(*path));
}

void MethodNotAllowed(const Request&, Response& res) {
    res.status = 405;
    res.SetHeader("Allow", "GET, HEAD");
}

}  // namespace

std::optional<fs::path> ResolveContentPath(const fs::path& root, std::string_view urlPath,
                                           int& status) {
    // The explicit length 2 keeps the NUL in the searched set; a plain literal would end at that
    // first byte.
    if (urlPath.empty() || urlPath.front() != '/' ||
        urlPath.find_first_of(std::string_view("\0\\", 2)) != std::string_view::npos) {
        status = 400;
        return std::nullopt;
    }
    fs::path relative;
    std::string_view rest = urlPath;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty()) continue;
        if (segment == "." || segment == "..") {
            status = 403;
            return std::nullopt;
        }
        // A segment holds no slash, so appending it cannot replace the path with an absolute one.
        // Empty segments were skipped: "//a///b" becomes "a/b".
        relative /= fs::path(std::string(segment));
    }
    if (relative.empty()) {
        status = 404;  // no folder listings
        return std::nullopt;
    }
    std::error_code ec;
    // Resolves the links in the part of the path that exists and tolerates an absent rest, which
    // the regular-file test below turns into 404.
    const fs::path resolved = fs::weakly_canonical(root / relative, ec);
    if (ec) {
        status = 404;
        return std::nullopt;
    }
    // A symbolic link below the folder may point anywhere; only targets inside it are served.
    const fs::path inside = resolved.lexically_relative(root);
    // Compares whole components: with root /srv/a, the target /srv/ab/x becomes "../ab/x" and is
    // refused, although the strings share a prefix.
    if (inside.empty() || *inside.begin() == "..") {
        status = 403;
        return std::nullopt;
    }
    if (!fs::is_regular_file(resolved, ec)) {
        status = 404;
        return std::nullopt;
    }
    return resolved;
}

// For a file of 1000 bytes, "bytes=900-" gives {900, 100}, "bytes=-200" gives {800, 200},
// "bytes=990-2000" is cut to {990, 10}, and "bytes=1000-" is unsatisfiable.
RangeKind ParseRange(std::string_view header, std::uint64_t size, ByteRange& range) {
    range = {0, size};
    header = Trim(header);
    constexpr std::string_view kUnit = "bytes=";
    // Anything but one well-formed byte range is ignored and the whole file sent, as HTTP
    // allows; only a range starting at or past the end is unsatisfiable.
    if (header.substr(0, kUnit.size()) != kUnit) return RangeKind::Whole;
    const std::string_view bytes = Trim(header.substr(kUnit.size()));
    const auto dash = bytes.find('-');
    if (dash == std::string_view::npos || bytes.find(',') != std::string_view::npos)
        return RangeKind::Whole;
    const std::string_view firstText = Trim(bytes.substr(0, dash));
    const std::string_view lastText = Trim(bytes.substr(dash + 1));
    std::uint64_t first = 0, last = 0;
    if (firstText.empty()) {  // suffix: the last N bytes
        std::uint64_t count = 0;
        if (!ParseNumber(lastText, count)) return RangeKind::Whole;
        if (count == 0 || size == 0) return RangeKind::Unsatisfiable;
        // Asking for more than the file holds yields all of it, still as Partial; without the
        // clamp the subtraction below would wrap around.
        count = std::min(count, size);
        range = {size - count, count};
        return RangeKind::Partial;
    }
    if (!ParseNumber(firstText, first)) return RangeKind::Whole;
    if (lastText.empty()) {
        // An empty file would make size - 1 wrap; 0 serves as a placeholder, since the check
        // against size then rejects the range.
        last = size == 0 ? 0 : size - 1;
    } else if (!ParseNumber(lastText, last) || last < first) {
        return RangeKind::Whole;
    }
    if (first >= size) return RangeKind::Unsatisfiable;
    last = std::min(last, size - 1);
    range = {first, last - first + 1};
    return RangeKind::Partial;
}

void AddContentRoutes(Router& router, const fs::path& folder) {
    std::error_code ec;
    // ResolveContentPath compares fully resolved paths with this root, so a root that itself runs
    // through a symbolic link must be resolved first, or its own files would seem to lie outside.
    fs::path root = fs::canonical(folder, ec);
    if (ec) root = folder;
    router.Add("GET", "*",
               [root](const Request& req, Response& res) { ServeFile(root, req, res); });
    // HEAD needs no entry because Router::Find looks it up as GET. These routes exist so that the
    // 405 carries an Allow header.
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
        router.Add(method, "*", MethodNotAllowed);
}

}  // namespace qm::server
