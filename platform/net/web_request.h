#pragma once
// Web requests (GET and HEAD over HTTP), run off the frame thread and observed from it.
//
//     std::shared_ptr<WebRequest> request = Web::Get(url);
//     co_await request->Wait();
//     if (request->Failed()) Log::Error(request->error());
//     else Use(request->text());
//
// A request's state (progress, status, headers, body, error) changes only in Web::Update,
// which the frame loop calls once a frame, so within one frame every read agrees with every
// other and game code needs no lock. The desktop back end runs libcurl on one worker thread;
// a browser back end keeps the same shape over the browser's fetch, whose progress, headers
// and completion arrive as callbacks between frames. Nothing outside platform/net knows which.
//
// Dropping the last reference to an unfinished request cancels it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scene/task.h"

namespace qm {

// Post, Put and Delete send `body` (the game-services API); Get and Head send none.
enum class WebMethod { Get, Head, Post, Put, Delete };

struct WebRequestOptions {
    WebMethod method = WebMethod::Get;
    std::string url;  // http:// or https:// only
    // Sent as given (name, value).
    std::vector<std::pair<std::string, std::string>> headers;
    // The request body of a Post, Put or Delete, sent as it is (its type goes in `headers`).
    std::string body;
    // Empty: the body is kept in memory, at most maxBodyBytes of it (more fails the request).
    // Otherwise the body is written to this file, replacing it.
    std::filesystem::path bodyFile;
    std::uint64_t maxBodyBytes = 16u << 20;
    // With a body file: continue it from `resumeFrom` bytes, asking only for the rest (a Range
    // request). `ifRange` (an ETag) makes the server send the whole entity instead when it has
    // changed since; the file then starts over. 0: the whole body.
    std::uint64_t resumeFrom = 0;
    std::string ifRange;
    // Gives up when connecting takes longer, or when fewer than 1 byte a second arrives for
    // stallSeconds.
    int connectSeconds = 10;
    int stallSeconds = 30;
};

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    struct Header {
        std::string name;
        std::string value;
    };

    // Starts the transfer; use Web::Send (requests live in shared pointers).
    explicit WebRequest(WebRequestOptions options);
    ~WebRequest();  // cancels the transfer when it is still running
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    const WebRequestOptions& options() const { return options_; }
    const std::string& url() const { return options_.url; }

    bool isDone() const { return done_; }
    // Received bytes of the body over its full size, 0 to 1; 0 while the size is unknown, 1
    // once done without failure. A resumed download counts the bytes it started with.
    float downloadProgress() const;
    std::uint64_t downloadedBytes() const { return downloaded_; }
    // The entity's full size: Content-Length, or for a partial answer the total of its
    // Content-Range. Unknown until the headers have arrived.
    std::optional<std::uint64_t> totalBytes() const { return total_; }

    // The HTTP status (0 before the status line or without an answer).
    int responseCode() const { return status_; }
    // No usable answer: refused, unreachable, timed out, cut off, body too large, file error.
    bool isNetworkError() const { return networkError_; }
    // An answer with status 400 or above.
    bool isHttpError() const { return done_ && !networkError_ && status_ >= 400; }
    bool Failed() const { return isNetworkError() || isHttpError(); }
    // What went wrong, "" when nothing did: the transfer's error ("Couldn't connect to
    // server"), or the status line of an HTTP error ("HTTP/1.1 404 Not Found").
    const std::string& error() const { return error_; }

    // A response header by name (any case); the last one of that name. Empty until the
    // headers have arrived, and for a header that is absent.
    std::optional<std::string> GetResponseHeader(std::string_view name) const;
    const std::vector<Header>& responseHeaders() const { return headers_; }
    // The body kept in memory (complete once done; empty with a body file).
    const std::string& text() const { return body_; }

    // Stops the transfer; the request ends as a network error "Request aborted".
    void Abort();

    // For a task: co_await request->Wait();
    WaitUntil Wait() const;

    // The back end's side (the worker's record of this transfer).
    struct Transfer;

private:
    friend struct WebAccess;
    WebRequestOptions options_;
    std::shared_ptr<Transfer> transfer_;

    bool done_ = false;
    bool networkError_ = false;
    int status_ = 0;
    std::uint64_t downloaded_ = 0;
    std::optional<std::uint64_t> total_;
    std::string error_;
    std::vector<Header> headers_;
    std::string body_;
};

namespace Web {
std::shared_ptr<WebRequest> Send(WebRequestOptions options);
std::shared_ptr<WebRequest> Get(std::string url);
std::shared_ptr<WebRequest> Head(std::string url);

// Brings every live request up to date with what its transfer delivered. The frame loop
// calls it at the start of each frame; tests without a frame loop call it themselves.
void Update();
// Whether any request is still running.
bool Busy();
// Cancels every transfer and stops the worker (it starts again with the next request).
void Shutdown();
}  // namespace Web

}  // namespace qm
