#pragma once
// The HTTP layer of quillmoss-server: plain request and response values, a router matching
// method and path, and the server itself (libmicrohttpd, event-driven: a slow or stalled
// client holds a connection slot, never a worker). Routes never see a socket.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::server {

// The largest request body and header block the server reads; bigger requests get 413 / 431.
inline constexpr std::size_t kMaxBodyBytes = 1 << 20;
inline constexpr std::size_t kMaxHeaderBytes = 16 << 10;
inline constexpr std::size_t kMaxHeaderCount = 64;

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string path;  // decoded, without the query
    Headers headers;
    std::string body;
    std::string remoteAddr;
    std::vector<std::string> matches;  // the route's whole match, then its captures

    bool HasHeader(std::string_view name) const;
    std::string Header(std::string_view name) const;  // empty when absent
};

// A part of an open file, sent without copying it into memory.
struct FileBody {
    int fd = -1;
    std::uint64_t offset = 0, length = 0;
    ~FileBody();
};

struct Response {
    int status = 200;
    Headers headers;
    std::string body;
    std::shared_ptr<FileBody> file;  // instead of body when set

    void SetHeader(std::string name, std::string value);
    std::string Header(std::string_view name) const;
    void SetContent(std::string content, std::string type);
    std::uint64_t BodySize() const { return file ? file->length : body.size(); }
};

using Handler = std::function<void(const Request&, Response&)>;

// Routes by method and a path pattern; the first match wins. A pattern is slash-separated:
// a literal segment matches itself, ":name" matches one segment of 1 to 64 letters, digits,
// '_', '-' or '.' (captured in order into Request::matches after the whole path), and a last
// "*" matches any rest, including nothing ("*" alone matches every path).
class Router {
public:
    void Add(std::string method, std::string pattern, Handler handler);
    // Like Add, for a handler too slow for an event loop (a password hash): the server runs it
    // on its small pool of worker threads while the connection waits, and answers 503 when
    // that pool's queue is full.
    void AddSlow(std::string method, std::string pattern, Handler handler);
    // The captures of `pattern` over `path`, with the whole path first; false on no match.
    static bool Match(std::string_view pattern, std::string_view path,
                      std::vector<std::string>& matches);
    // The handler of the first route matching the method and path (with req.matches filled
    // in; HEAD matches GET), or null: then res.status is 405 when the path matches a route of
    // another method. `slow` receives whether the route was added with AddSlow.
    const Handler* Find(Request& req, Response& res, bool* slow = nullptr) const;

private:
    struct Entry {
        std::string method;
        std::string pattern;
        Handler handler;
        bool slow = false;
    };
    std::vector<Entry> routes_;
};

struct ServerLimits {
    std::size_t maxUriBytes = 8192;
    std::size_t maxBodyBytes = kMaxBodyBytes;
    std::size_t maxHeaderBytes = kMaxHeaderBytes;
    std::size_t maxHeaderCount = kMaxHeaderCount;
    unsigned connections = 1024;           // open connections in all
    unsigned connectionsPerAddress = 128;  // from one client address
    unsigned idleTimeoutSeconds = 10;      // a connection silent this long is closed
    unsigned threads = 8;
    // The slow routes' worker threads, and how many slow requests may wait for one; past that
    // they are answered 503 with Retry-After instead of queueing without bound.
    unsigned workers = 4;
    unsigned workQueue = 256;
    // For trying clients on a slow server: each file body starts this long after its headers.
    unsigned bodyDelayMs = 0;
    // A page of another origin that may use this server ("https://play.example.org"): its
    // requests are answered with the CORS headers a browser needs, preflights included. Empty:
    // only pages this server serves itself.
    std::string allowOrigin;
};

// The CORS headers for `req` when it comes from `allowOrigin`; true when `req` was a preflight,
// which `res` now answers whole.
bool AnswerCrossOrigin(const std::string& allowOrigin, const Request& req, Response& res);

class HttpServer {
public:
    // `refusal` may give a body to the server's own refusals (413, 431, 404, 405) for a path.
    HttpServer(const Router& router, ServerLimits limits, Handler refusal = {},
               std::function<void(const Request&, const Response&)> logger = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Starts listening on host:port (port 0: a free one). Returns the port, or 0 on failure.
    int Start(const std::string& host, int port);
    // Refuses the slow requests still queued (503), lets the running ones finish and send their
    // answers, then closes every connection; returns once the threads are gone.
    void Stop();
    // The same, unless a slow request is still running after `patience`: then it returns false
    // at once and the server goes on as it was, for a process that is about to exit anyway.
    bool Stop(std::chrono::milliseconds patience);

    // Used by the library's callbacks.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::server
