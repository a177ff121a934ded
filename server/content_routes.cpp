#include "server/content_routes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>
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

bool ParseNumber(std::string_view s, std::uint64_t& value) {
    if (s.empty()) return false;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    return result.ec == std::errc() && result.ptr == s.data() + s.size();
}

// A strong validator that changes whenever the file is replaced or rewritten.
std::string MakeETag(const struct stat& info) {
    char text[64];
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

struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

void ServeFile(const fs::path& root, const httplib::Request& req, httplib::Response& res) {
    // The range is applied here, not by the library, so that out-of-range requests get 416 and
    // the library never reads past the file: its parsed copy is dropped.
    const_cast<httplib::Request&>(req).ranges.clear();

    int status = 0;
    const auto path = ResolveContentPath(root, req.path, status);
    if (!path) {
        res.status = status;
        return;
    }
    auto file = std::make_shared<OpenFile>();
    file->fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file->fd < 0 || ::fstat(file->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        res.status = 404;
        return;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    const std::string etag = MakeETag(info);
    res.set_header("ETag", etag);
    res.set_header("Accept-Ranges", "bytes");

    if (req.has_header("If-None-Match") &&
        NoneMatchHits(req.get_header_value("If-None-Match"), etag)) {
        res.status = 304;
        return;
    }

    ByteRange range{0, size};
    RangeKind kind = RangeKind::Whole;
    // If-Range: a resumed download continues only while the file is the one it began with.
    const bool rangeAllowed =
        !req.has_header("If-Range") || req.get_header_value("If-Range") == etag;
    if (req.has_header("Range") && rangeAllowed)
        kind = ParseRange(req.get_header_value("Range"), size, range);
    if (kind == RangeKind::Unsatisfiable) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    if (kind == RangeKind::Partial) {
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                            std::to_string(range.first + range.length - 1) + "/" +
                                            std::to_string(size));
    } else {
        res.status = 200;
    }
    res.set_content_provider(
        static_cast<std::size_t>(range.length), ContentType(*path),
        [file, first = range.first](std::size_t offset, std::size_t length,
                                    httplib::DataSink& sink) {
            // Large pieces: each costs a read and a send, and a bundle is tens of megabytes.
            // One buffer per server thread, so no request allocates.
            static thread_local std::vector<char> buffer(256 << 10);
            const std::size_t want = std::min(length, buffer.size());
            const ssize_t got = ::pread(file->fd, buffer.data(), want, off_t(first + offset));
            if (got <= 0) return false;  // the file shrank underneath: end the connection
            return sink.write(buffer.data(), static_cast<std::size_t>(got));
        });
}

void MethodNotAllowed(const httplib::Request&, httplib::Response& res) {
    res.status = 405;
    res.set_header("Allow", "GET, HEAD");
}

}  // namespace

std::optional<fs::path> ResolveContentPath(const fs::path& root, std::string_view urlPath,
                                           int& status) {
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
        relative /= fs::path(std::string(segment));
    }
    if (relative.empty()) {
        status = 404;  // no folder listings
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(root / relative, ec);
    if (ec) {
        status = 404;
        return std::nullopt;
    }
    // A symbolic link below the folder may point anywhere; only targets inside it are served.
    const fs::path inside = resolved.lexically_relative(root);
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
        count = std::min(count, size);
        range = {size - count, count};
        return RangeKind::Partial;
    }
    if (!ParseNumber(firstText, first)) return RangeKind::Whole;
    if (lastText.empty()) {
        last = size == 0 ? 0 : size - 1;
    } else if (!ParseNumber(lastText, last) || last < first) {
        return RangeKind::Whole;
    }
    if (first >= size) return RangeKind::Unsatisfiable;
    last = std::min(last, size - 1);
    range = {first, last - first + 1};
    return RangeKind::Partial;
}

void SetRequestLimits(httplib::Server& server) {
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        std::size_t bytes = 0;
        for (const auto& [key, value] : req.headers)
            bytes += key.size() + value.size() + 4;
        if (bytes > kMaxHeaderBytes || req.headers.size() > kMaxHeaderCount) {
            res.status = 431;
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method == "CONNECT" || req.method == "TRACE" || req.method == "PRI") {
            MethodNotAllowed(req, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // A client announcing a body that is too large is refused before it sends it.
    server.set_expect_100_continue_handler([](const httplib::Request& req, httplib::Response& res) {
        std::uint64_t length = 0;
        if (ParseNumber(req.get_header_value("Content-Length"), length) && length > kMaxBodyBytes)
            return res.status = 413;
        return 100;
    });
}

void AddContentRoutes(httplib::Server& server, const fs::path& folder) {
    std::error_code ec;
    fs::path root = fs::canonical(folder, ec);
    if (ec) root = folder;
    SetRequestLimits(server);
    server.Get(".*", [root](const httplib::Request& req, httplib::Response& res) {
        ServeFile(root, req, res);
    });
    server.Post(".*", MethodNotAllowed);
    server.Put(".*", MethodNotAllowed);
    server.Patch(".*", MethodNotAllowed);
    server.Delete(".*", MethodNotAllowed);
    server.Options(".*", MethodNotAllowed);
}

}  // namespace qm::server
