/*
 * Implements the request and response helpers, the router, and the server on top of libmicrohttpd.
 * The library calls Access repeatedly for one request: first to check the headers, then to collect
 * the body, and finally to route and answer. A slow route suspends its connection and runs in
 * WorkPool; the worker leaves its answer in the request's Pending and resumes the connection, so
 * that Access is called again to send it. Replies go out through Send, and Completed frees the
 * Pending. On shutdown the pool closes before the daemon.
 */
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "server/http.h"

namespace qm::server {

namespace {

bool SameName(std::string_view a, std::string_view b) {
    // A string_view need not end in NUL, so the comparison is bounded by the length, which the
    // first test has shown to be equal.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string FindHeader(const Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (SameName(key, name)) return value;
    return {};
}

}  // namespace

bool Request::HasHeader(std::string_view name) const {
    for (const auto& header : headers)
        if (SameName(header.first, name)) return true;
    return false;
}

std::string Request::Header(std::string_view name) const { return FindHeader(headers, name); }

FileBody::~FileBody() {
    if (fd >= 0) ::close(fd);
}

// Replaces an existing header whatever its letter case, so setting "etag" after "ETag" changes the
// value, keeps the first spelling and adds no duplicate.
void Response::SetHeader(std::string name, std::string value) {
    for (auto& header : headers) {
        if (SameName(header.first, name)) {
            header.second = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

std::string Response::Header(std::string_view name) const { return FindHeader(headers, name); }

void Response::SetContent(std::string content, std::string type) {
    body = std::move(content);
    // Send prefers a file over the body, so a file set earlier must go or it would hide this
    // content.
    file.reset();
    SetHeader("Content-Type", std::move(type));
}

void Router::Add(std::string method, std::string pattern, Handler handler) {
    routes_.push_back({std::move(method), std::move(pattern), std::move(handler), false});
}

void Router::AddSlow(std::string method, std::string pattern, Handler handler) {
    routes_.push_back({std::move(method), std::move(pattern), std::move(handler), true});
}

bool Router::Match(std::string_view pattern, std::string_view path,
                   std::vector<std::string>& matches) {
    // Captures are added as the walk proceeds, so a failed match can leave some behind; use them
    // only when the result is true.
    matches.assign(1, std::string(path));
    while (true) {
        if (pattern == "*") return true;
        if (pattern.empty() || path.empty()) return pattern.empty() && path.empty();
        // Both start a segment here when they start with '/'.
        if (pattern.front() == ':') {
            // Consumes one segment on both sides: for "/u/:id/x" and "/u/42/x" it captures "42",
            // and both continue at "/x". The name after the colon is not stored; captures are
            // known by their order.
            const std::size_t end = std::min(path.find('/'), path.size());
            const std::string_view segment = path.substr(0, end);
            if (segment.empty() || segment.size() > 64) return false;
            for (char c : segment)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' &&
                    c != '.')
                    return false;
            matches.emplace_back(segment);
            path.remove_prefix(end);
            const std::size_t nameEnd = std::min(pattern.find('/'), pattern.size());
            pattern.remove_prefix(nameEnd);
            continue;
        }
        if (pattern.front() != path.front()) return false;
        pattern.remove_prefix(1);
        path.remove_prefix(1);
    }
}

const Handler* Router::Find(Request& req, Response& res, bool* slow) const {
    // HEAD is GET without the body; the server leaves the body out.
    const std::string method = req.method == "HEAD" ? "GET" : req.method;
    bool pathKnown = false;
    for (const Entry& route : routes_) {
        // A fresh list for each route keeps the captures of a failed attempt out of req.matches.
        std::vector<std::string> matches;
        if (!Match(route.pattern, req.path, matches)) continue;
        if (route.method != method) {
            // Only remembered, since a later route may accept both the path and the method; 405 is
            // set once none did.
            pathKnown = true;
            continue;
        }
        req.matches = std::move(matches);
        if (slow) *slow = route.slow;
        // Points into routes_, so adding a route later may invalidate it. Access keeps this
        // pointer while a slow request waits, so routes must be complete before the server starts.
        return &route.handler;
    }
    if (pathKnown) res.status = 405;
    return nullptr;
}

namespace {

// A few threads for the requests too slow for an event loop, behind a bounded queue.
class WorkPool {
public:
    // A job is run with false, or with true when the pool stops before it started.
    using Job = std::function<void(bool refused)>;

    void Start(unsigned threads, std::size_t queue) {
        limit_ = queue;
        // At least one thread starts even when zero are asked for; otherwise queued jobs would
        // never run.
        for (unsigned i = 0; i < std::max(threads, 1u); ++i)
            threads_.emplace_back([this] { Work(); });
    }
    // False, and the job is dropped unrun, when the queue is full or the pool has stopped.
    bool Submit(Job job) {
        std::lock_guard lock(mutex_);
        if (closed_ || jobs_.size() >= limit_) return false;
        jobs_.push_back(std::move(job));
        wake_.notify_one();
        return true;
    }
    // Refuses every job still queued and lets the running ones finish, then joins the threads;
    // false, with the threads left running, when a job is still running after `patience`.
    bool Close(std::chrono::milliseconds patience) {
        std::deque<Job> left;
        {
            std::lock_guard lock(mutex_);
            // Closing and emptying the queue under one lock means no job can slip in between. The
            // refusals then run without the lock, like ordinary jobs.
            closed_ = true;
            left.swap(jobs_);
        }
        wake_.notify_all();
        for (Job& job : left)
            job(true);
        {
            std::unique_lock lock(mutex_);
            const auto finished = [this] { return running_ == 0; };
            // Waits without a deadline here, because wait_for would add this largest duration to
            // the current time and overflow.
            if (patience == std::chrono::milliseconds::max())
                idle_.wait(lock, finished);
            else if (!idle_.wait_for(lock, patience, finished))
                return false;
        }
        // By now the queue is empty, closed_ is set and nothing runs, so each worker leaves its
        // loop and the joins return.
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
        return true;
    }

private:
    void Work() {
        while (true) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
                // The wait ends only with a job or a closed pool, so an empty queue here means
                // closed.
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                // Counted under the same lock as the removal; otherwise Close could find the job
                // neither queued nor running and take the pool for idle.
                ++running_;
            }
            job(false);
            std::lock_guard lock(mutex_);
            if (--running_ == 0) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    int running_ = 0;
    std::size_t limit_ = 0;
    bool closed_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

struct HttpServer::Impl {
    // Held by reference: the router must outlive the server.
    const Router& router;
    ServerLimits limits;
    Handler refusal;
    std::function<void(const Request&, const Response&)> logger;
    MHD_Daemon* daemon = nullptr;
    WorkPool pool;
    // Connections handed to the pool whose answer has not gone out yet.
    std::mutex waitingMutex;
    std::condition_variable waitingDone;
    int waiting = 0;
};

namespace {

// One request while it arrives.
struct Pending {
    Request req;
    bool tooLarge = false;
    bool handedOver = false;  // to the worker pool, suspended until `answered`
    // Set by the job just before it resumes the connection. It tells the next Access call to send
    // `res` instead of routing the request again.
    bool answered = false;
    Response res;  // the pool's answer
};

// The answer to a slow request that found no room in the pool.
void Busy(Response& res) {
    res.status = 503;
    // Leaves the body empty so that Send can let the refusal handler fill it in.
    res.body.clear();
    res.file.reset();
    res.SetHeader("Retry-After", "1");
}

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
    // A std::string must not be built from a null pointer, so a missing key or value is stored as
    // empty text.
    static_cast<Headers*>(cls)->emplace_back(key ? key : "", value ? value : "");
    return MHD_YES;
}

std::string ClientAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return "-";
    char text[INET6_ADDRSTRLEN] = "-";
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    return text;
}

MHD_Result Send(HttpServer::Impl& server, MHD_Connection* connection, const Request& req,
                Response& res) {
    // Only an error without content gets the refusal's body; what a handler wrote itself is kept.
    if (res.status >= 400 && res.body.empty() && !res.file && server.refusal)
        server.refusal(req, res);
    MHD_Response* response = nullptr;
    if (res.file && server.limits.bodyDelayMs > 0) {
        struct Delayed {
            std::shared_ptr<FileBody> file;
            unsigned delayMs;
        };
        // Holds its own share of the file, since `res` may be gone before the library has read
        // everything. The free callback below deletes it and so releases that share.
        auto* delayed = new Delayed{res.file, server.limits.bodyDelayMs};
        response = MHD_create_response_from_callback(
            res.file->length, 64 << 10,
            [](void* cls, std::uint64_t at, char* buffer, std::size_t max) -> ssize_t {
                auto& d = *static_cast<Delayed*>(cls);
                if (at == 0) usleep(d.delayMs * 1000);
                const ssize_t got =
                    ::pread(d.file->fd, buffer, std::min<std::uint64_t>(max, d.file->length - at),
                            off_t(d.file->offset + at));
                // Reading nothing before the promised length is reached, as when the file has
                // shrunk, ends the transfer as an error, so the client doesn't take a short body
                // for a complete one.
                return got > 0 ? got : MHD_CONTENT_READER_END_WITH_ERROR;
            },
            delayed, [](void* cls) { delete static_cast<Delayed*>(cls); });
        // Without a response object nothing will run the free callback, so the state is deleted
        // here.
        if (!response) delete delayed;
    } else if (res.file) {
        response = MHD_create_response_from_fd_at_offset64(res.file->length, res.file->fd,
                                                           res.file->offset);
        // Clearing the descriptor stops the FileBody destructor from closing it a second time. If
        // creation failed, the FileBody still owns it.
        if (response) res.file->fd = -1;  // the library closes it now
    } else {
        // The library must copy the bytes because sending can outlast `res`; the one in Refuse is
        // a local variable.
        response = MHD_create_response_from_buffer(res.body.size(), res.body.data(),
                                                   MHD_RESPMEM_MUST_COPY);
    }
    if (!response) return MHD_NO;
    for (const auto& [key, value] : res.headers)
        MHD_add_response_header(response, key.c_str(), value.c_str());
    if (server.logger) server.logger(req, res);
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(res.status), response);
    // Gives up only this function's reference; a queued response keeps its own until it has been
    // sent.
    MHD_destroy_response(response);
    return queued;
}

MHD_Result Refuse(HttpServer::Impl& server, MHD_Connection* connection, const Request& req,
                  int status) {
    Response res;
    res.status = status;
    return Send(server, connection, req, res);
}

MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char* upload, std::size_t* uploadSize, void** state) {
    auto& server = *static_cast<HttpServer::Impl*>(cls);
    auto* pending = static_cast<Pending*>(*state);
    if (!pending) {
        // The request line and headers are in: check them before any of the body is read.
        pending = new Pending;
        *state = pending;
        Request& req = pending->req;
        req.method = method;
        req.path = url;
        req.remoteAddr = ClientAddress(connection);
        MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectHeader, &req.headers);
        if (std::strlen(url) > server.limits.maxUriBytes)
            return Refuse(server, connection, req, 414);
        std::size_t bytes = 0;
        // Each header counts as its name, its value and 4 more bytes: "Host" with "localhost" adds
        // 17.
        for (const auto& [key, value] : req.headers)
            bytes += key.size() + value.size() + 4;
        if (bytes > server.limits.maxHeaderBytes ||
            req.headers.size() > server.limits.maxHeaderCount)
            return Refuse(server, connection, req, 431);
        if (req.method == "CONNECT" || req.method == "TRACE" || req.method == "PRI") {
            Response res;
            res.status = 405;
            return Send(server, connection, req, res);
        }
        // At most 18 digits fit in 64 bits, so stoull cannot throw for overflow, and the leading
        // "0" makes text without digits parse as 0 instead of throwing.
        const std::string length = req.Header("Content-Length");
        if (!length.empty() &&
            (length.size() > 18 || std::stoull("0" + length) > server.limits.maxBodyBytes))
            return Refuse(server, connection, req, 413);
        // Returning without a queued response lets the library read the body and call again.
        return MHD_YES;
    }
    Request& req = pending->req;
    if (*uploadSize > 0) {
        // A body without a length (chunked) is cut off at the same limit: refused once it
        // passes it, and nothing more is kept.
        if (req.body.size() + *uploadSize > server.limits.maxBodyBytes) {
            *uploadSize = 0;
            return Refuse(server, connection, req, 413);
        }
        // Setting the size to zero afterwards tells the library the bytes were consumed. The call
        // that comes with no upload data marks the end of the body.
        req.body.append(upload, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    // Back from the worker pool with the answer.
    if (pending->answered) return Send(server, connection, req, pending->res);
    Response& res = pending->res;
    // Runs before routing, so a preflight is answered even where a route refuses OPTIONS. For
    // other requests the headers it sets stay in `res`, which the handler then adds to.
    if (AnswerCrossOrigin(server.limits.allowOrigin, req, res))
        return Send(server, connection, req, res);
    bool slow = false;
    const Handler* handler = server.router.Find(req, res, &slow);
    if (!handler) {
        if (res.status != 405) res.status = 404;
        return Send(server, connection, req, res);
    }
    if (!slow) {
        (*handler)(req, res);
        return Send(server, connection, req, res);
    }
    // The event loop goes on with other connections while a worker answers this one; the
    // library calls Access again once the worker resumes the connection.
    {
        // Counted before the job can run, so the matching decrement in Completed cannot come
        // first.
        std::lock_guard lock(server.waitingMutex);
        ++server.waiting;
    }
    pending->handedOver = true;
    // Must come before Submit: a free worker could finish at once, and its resume has to find the
    // connection already suspended.
    MHD_suspend_connection(connection);
    const auto job = [connection, pending, handler](bool refused) {
        if (refused) {
            Busy(pending->res);
        } else {
            // An exception leaving a worker thread would end the process, so it becomes a 500, on
            // a new Response that drops whatever the handler had half built.
            try {
                (*handler)(pending->req, pending->res);
            } catch (...) {
                pending->res = Response{};
                pending->res.status = 500;
            }
        }
        // Must be set before the resume, because Access may run on a library thread immediately
        // afterwards. Once resumed, the job must not touch `pending`, which Completed may already
        // have deleted.
        pending->answered = true;
        MHD_resume_connection(connection);
    };
    // Submit received a copy, so the job can still be called here. Running it as refused sends the
    // 503 along the same resume path, which the suspended connection needs.
    if (!server.pool.Submit(job)) job(true);
    return MHD_YES;
}

void Completed(void* cls, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
    auto* pending = static_cast<Pending*>(*state);
    // Only requests given to the pool were counted in `waiting`. The last one to finish wakes a
    // Stop that waits for the answers to go out.
    if (pending && pending->handedOver) {
        auto& server = *static_cast<HttpServer::Impl*>(cls);
        std::lock_guard lock(server.waitingMutex);
        if (--server.waiting == 0) server.waitingDone.notify_all();
    }
    delete pending;
    *state = nullptr;
}

}  // namespace

bool AnswerCrossOrigin(const std::string& allowOrigin, const Request& req, Response& res) {
    if (allowOrigin.empty() || req.Header("Origin") != allowOrigin) return false;
    res.SetHeader("Access-Control-Allow-Origin", allowOrigin);
    res.SetHeader("Vary", "Origin");
    // Browsers hide these headers from a page of another origin unless they are listed here.
    res.SetHeader("Access-Control-Expose-Headers", "Content-Length, Content-Range, ETag");
    // An OPTIONS request without this header is no preflight. It returns false like any ordinary
    // request and goes on to routing, with the headers above already set.
    if (req.method != "OPTIONS" || !req.HasHeader("Access-Control-Request-Method")) return false;
    res.status = 204;
    res.SetHeader("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, DELETE");
    res.SetHeader("Access-Control-Allow-Headers", "Authorization, Content-Type, Range, If-Range");
    res.SetHeader("Access-Control-Max-Age", "600");
    return true;
}

HttpServer::HttpServer(const Router& router, ServerLimits limits, Handler refusal,
                       std::function<void(const Request&, const Response&)> logger)
    : impl_(new Impl{router, limits, std::move(refusal), std::move(logger)}) {}

// Waits without limit for running slow requests. After an earlier successful Stop the daemon is
// null and this does nothing.
HttpServer::~HttpServer() { Stop(); }

int HttpServer::Start(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) return 0;
    sockaddr_storage address{};
    // Takes only the first address found, and copies it because the list is freed before the
    // daemon starts.
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    const bool ipv6 = found->ai_family == AF_INET6;
    freeaddrinfo(found);

    // Without MHD_ALLOW_SUSPEND_RESUME the library does not permit the suspend and resume calls
    // that slow routes rely on.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    if (ipv6) flags |= MHD_USE_IPv6;
    // Each connection's memory is one pool of this size: the request line, the header block
    // and the read buffer must fit in it, so a header block far past the limit cannot grow it.
    const std::size_t pool = 2 * impl_->limits.maxHeaderBytes + 32 * 1024;
    // The default 16 KiB header limit gives a pool of 2 * 16384 + 32768 = 65536 bytes. Options are
    // read as variable arguments, so each value must have exactly the type the library expects,
    // here size_t for the memory limit. The port argument is 0 because the socket address carries
    // the port.
    impl_->daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Access, impl_.get(), MHD_OPTION_SOCK_ADDR, &address,
        MHD_OPTION_THREAD_POOL_SIZE, impl_->limits.threads, MHD_OPTION_CONNECTION_LIMIT,
        impl_->limits.connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        impl_->limits.connectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT,
        impl_->limits.idleTimeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, pool,
        MHD_OPTION_NOTIFY_COMPLETED, &Completed, impl_.get(), MHD_OPTION_END);
    if (!impl_->daemon) return 0;
    impl_->pool.Start(impl_->limits.workers, impl_->limits.workQueue);
    // Asks the daemon for the port, since with port 0 the system has chosen one.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(impl_->daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

void HttpServer::Stop() { Stop(std::chrono::milliseconds::max()); }

// When patience runs out, the daemon is left alone, because the unfinished job still has a
// suspended connection to resume.
bool HttpServer::Stop(std::chrono::milliseconds patience) {
    if (!impl_->daemon) return true;
    // No connection may still be suspended when the daemon stops: the pool resumes every one
    // it holds, answered or refused, and those answers get a moment to go out.
    if (!impl_->pool.Close(patience)) return false;
    {
        std::unique_lock lock(impl_->waitingMutex);
        // The wait is bounded, so a client that reads slowly cannot hold up the shutdown.
        impl_->waitingDone.wait_for(lock, std::chrono::milliseconds(150),
                                    [this] { return impl_->waiting == 0; });
    }
    MHD_stop_daemon(impl_->daemon);
    impl_->daemon = nullptr;
    return true;
}

}  // namespace qm::server
