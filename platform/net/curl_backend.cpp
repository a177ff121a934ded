// The desktop's web requests: libcurl's multi interface on one worker thread. The worker
// writes what it receives into each transfer's record under that record's lock; the frame
// thread reads the record once a frame (Web::Update) and never waits on the network.
//
// libcurl is looked up with the first request, not linked: linking it would load it and the
// score of libraries it depends on (TLS, Kerberos, LDAP, SSH, ...) at start-up, before the
// first frame, on every launch whether the game goes online or not.
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/net/web_backend.h"

namespace qm {
namespace {

// The libcurl entry points, filled in by LoadCurl. decltype takes each signature from the header
// without referring to the function itself, so nothing here needs libcurl at link time.
struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_global_cleanup) global_cleanup = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

constexpr const char* kCurlLibrary = "libcurl.so.4";

// Looks one symbol up and casts it to the type of the field it is stored in. Returns false when
// the library does not have it, which ends the && chain in LoadCurl.
template <typename F>
bool Find(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

std::mutex curlMutex;
CurlLibrary curl;
bool curlLoaded = false;

// Loads libcurl once and keeps it; false, with the reason in `error`, when it cannot be.
bool LoadCurl(std::string& error) {
    // Held through the whole load, so two first requests cannot both open the library. A failed
    // load leaves curlLoaded false, and the next request tries again.
    std::lock_guard lock(curlMutex);
    if (curlLoaded) return true;
    void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        error = std::string("cannot load ") + kCurlLibrary + ": " + (why ? why : "not found");
        return false;
    }
    // Filled in a local first and copied to the global only when complete, so Curl() never hands
    // out a half-filled table.
    CurlLibrary c;
    bool all = Find(library, "curl_global_init", c.global_init) &&
               Find(library, "curl_global_cleanup", c.global_cleanup) &&
               Find(library, "curl_multi_init", c.multi_init) &&
               Find(library, "curl_multi_cleanup", c.multi_cleanup) &&
               Find(library, "curl_multi_wakeup", c.multi_wakeup) &&
               Find(library, "curl_multi_perform", c.multi_perform) &&
               Find(library, "curl_multi_info_read", c.multi_info_read) &&
               Find(library, "curl_multi_poll", c.multi_poll) &&
               Find(library, "curl_multi_add_handle", c.multi_add_handle) &&
               Find(library, "curl_multi_remove_handle", c.multi_remove_handle) &&
               Find(library, "curl_easy_init", c.easy_init) &&
               Find(library, "curl_easy_setopt", c.easy_setopt) &&
               Find(library, "curl_easy_cleanup", c.easy_cleanup) &&
               Find(library, "curl_easy_strerror", c.easy_strerror) &&
               Find(library, "curl_slist_append", c.slist_append) &&
               Find(library, "curl_slist_free_all", c.slist_free_all);
    if (!all) {
        dlclose(library);
        error = std::string(kCurlLibrary) + " lacks a function this game uses";
        return false;
    }
    curl = c;
    curlLoaded = true;
    return true;
}

// The loaded library: only called once LoadCurl has succeeded (the worker exists only then).
const CurlLibrary& Curl() { return curl; }

}  // namespace

struct WebRequest::Transfer {
    WebRequestOptions options;
    // Set by Cancel on the caller's thread and polled by the worker, so it is atomic and needs no
    // lock.
    std::atomic<bool> cancelled{false};

    // Shared with the frame thread, under `mutex`.
    std::mutex mutex;
    // What Read copies from. The worker gathers its own fields below without the lock and copies
    // them in here through Publish, HeadersComplete and End.
    WebTransferState state;
    // True from the moment a header block is complete until Read has handed it over, so unchanged
    // headers are not copied every frame.
    bool headersChanged = false;
    std::vector<Header> headers;

    // The worker's own.
    CURL* easy = nullptr;
    // libcurl keeps a pointer to this list instead of copying it, so it must live until Finish has
    // cleaned up the easy handle.
    curl_slist* requestHeaders = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string statusLine;  // of the answer being received ("HTTP/1.1 200 OK")
    int status = 0;
    std::vector<Header> receiving;  // headers of the answer being received
    // Size of the whole content, including the part already in the file on a resumed download;
    // empty while unknown.
    std::optional<std::uint64_t> total;
    std::uint64_t base = 0;  // bytes already in the file before this answer's body
    std::uint64_t received = 0;
    bool bodyStarted = false;
    std::FILE* file = nullptr;
    std::string body;
    std::string failure;  // set by a callback that stopped the transfer
};

namespace {

using Transfer = WebRequest::Transfer;

// 524288 bytes. The type has to be long, because easy_setopt is variadic and reads this option as
// a long.
constexpr long kReceiveBufferBytes = 512L << 10;

// Strips spaces, tabs and line ends from both sides. Text made only of those gives an empty
// string, which is how OnHeader recognises the blank line that ends a header block.
std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Compares ASCII header names without regard to case, since HTTP header names are
// case-insensitive. The cast to unsigned char matters: tolower is undefined for negative char
// values.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Accepts plain decimal digits that fill the whole text. Empty text, a sign, trailing characters
// such as "12a" and a number too big for 64 bits all give nullopt.
std::optional<std::uint64_t> ParseSize(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Searches from the back, so the last of several headers with the same name wins. The result
// points into `headers` and is valid only until that vector changes.
const std::string* FindHeader(const std::vector<WebRequest::Header>& headers,
                              std::string_view name) {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (SameName(it->name, name)) return &it->value;
    return nullptr;
}

// Copies the worker's progress to the shared state. `downloaded` counts the resumed part too: with
// 1000 bytes already in the file and 500 received, it reads 1500.
void Publish(Transfer& t) {
    std::lock_guard lock(t.mutex);
    t.state.status = t.status;
    t.state.downloaded = t.base + t.received;
    t.state.total = t.total;
}

// Once the header block of a final answer is complete: its size, and where its body goes.
void HeadersComplete(Transfer& t) {
    t.total.reset();
    t.base = 0;
    const std::string* length = FindHeader(t.receiving, "Content-Length");
    if (t.status == 206) {
        // "bytes FIRST-LAST/TOTAL": only a range that continues the file is taken.
        const std::string* range = FindHeader(t.receiving, "Content-Range");
        std::uint64_t first = 0, total = 0;
        bool ok = false;
        if (range && range->rfind("bytes ", 0) == 0) {
            const auto dash = range->find('-'), slash = range->find('/');
            // For "bytes 1000-1999/2000" the dash is at 10 and the slash at 15, so `first` is 1000
            // and `total` 2000. An unknown total, written "*", does not parse and the range is
            // refused.
            if (dash != std::string::npos && slash != std::string::npos && dash < slash) {
                auto f = ParseSize(std::string_view(*range).substr(6, dash - 6));
                auto n = ParseSize(std::string_view(*range).substr(slash + 1));
                if (f && n) {
                    first = *f;
                    total = *n;
                    ok = true;
                }
            }
        }
        // Appending a range that starts anywhere but at resumeFrom would corrupt the file, so it
        // counts as a failure. The transfer stops when OnBody sees the failure at the first piece
        // of body; without a body, Finish reports it.
        if (!ok || first != t.options.resumeFrom || t.options.bodyFile.empty()) {
            t.failure = "Unexpected partial answer";
        } else {
            t.base = first;
            t.total = total;
        }
    } else if (length) {
        t.total = ParseSize(*length);
    }
    // Reserves only for a body kept in memory and within the limit, so a huge announced length
    // cannot force a huge allocation. OnBody still checks the size that really arrives.
    if (t.options.bodyFile.empty() && t.total && *t.total <= t.options.maxBodyBytes &&
        t.status / 100 == 2)
        t.body.reserve(std::size_t(*t.total));
    std::lock_guard lock(t.mutex);
    t.headers = t.receiving;
    t.headersChanged = true;
    t.state.status = t.status;
    t.state.total = t.total;
    t.state.downloaded = t.base;
}

// libcurl calls this once for each complete header line, the status line and the closing blank
// line included. Returning fewer bytes than given would abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer (after a redirect or a 100 Continue): start its headers afresh.
        t.statusLine = Trim(line);
        t.receiving.clear();
        // In "HTTP/1.1 200 OK" the number starts after the first space and atoi stops at the next
        // one, giving 200. A line without a space gives status 0.
        const auto space = t.statusLine.find(' ');
        t.status = space == std::string::npos ? 0 : std::atoi(t.statusLine.c_str() + space + 1);
    } else if (Trim(line).empty()) {
        // Redirects are followed: their headers are not the answer's.
        if (t.status < 300 || t.status >= 400) HeadersComplete(t);
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        t.receiving.push_back({Trim(line.substr(0, colon)), Trim(line.substr(colon + 1))});
    }
    return size * count;
}

// Receives the body piece by piece, into the file or into memory. Returning 0 for a piece that has
// bytes makes libcurl stop the transfer with a write error; Finish then prefers `failure` or the
// cancel flag to that code.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (!t.failure.empty() || t.cancelled.load(std::memory_order_relaxed)) return 0;
    // Reports the bytes as consumed so the transfer ends normally. Nothing is stored, so an error
    // answer leaves an existing partial file untouched and the body empty.
    if (t.status >= 300) return bytes;  // an error page: not the content asked for
    if (!t.options.bodyFile.empty()) {
        // The file is opened with the first piece of a usable body, not at the start, because only
        // the headers tell whether to continue or to replace it. If a resume is answered with 200,
        // base is 0 and "wb" starts the file over.
        if (!t.bodyStarted) {
            t.bodyStarted = true;
            std::error_code ec;
            if (t.base > 0) {
                // A continuation: the file keeps exactly its first `base` bytes.
                std::filesystem::resize_file(t.options.bodyFile, t.base, ec);
                if (!ec) t.file = std::fopen(t.options.bodyFile.c_str(), "ab");
            } else {
                t.file = std::fopen(t.options.bodyFile.c_str(), "wb");
            }
            if (!t.file) {
                t.failure = std::string("Cannot write the download: ") +
                            (ec ? ec.message() : std::strerror(errno));
                return 0;
            }
        }
        if (std::fwrite(data, 1, bytes, t.file) != bytes) {
            t.failure = std::string("Cannot write the download: ") + std::strerror(errno);
            return 0;
        }
    } else {
        // Checked before appending, so the stored body never exceeds maxBodyBytes; a body of
        // exactly that size is accepted.
        if (t.body.size() + bytes > t.options.maxBodyBytes) {
            t.failure = "Response body too large";
            return 0;
        }
        t.body.append(data, bytes);
    }
    t.received += bytes;
    Publish(t);
    return bytes;
}

// Owns the multi handle and the one thread that drives it. Other threads touch only `incoming_`
// and `stopping_`, under `mutex_`, and call multi_wakeup, which libcurl allows from any thread.
class Worker {
public:
    // The thread starts last, because Run uses `multi_` at once.
    Worker() {
        Curl().global_init(CURL_GLOBAL_DEFAULT);
        multi_ = Curl().multi_init();
        thread_ = std::thread([this] { Run(); });
    }
    // The order matters: set the flag, wake the poll so that it is noticed at once, join, and only
    // then free the multi handle the thread was using.
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        Curl().multi_wakeup(multi_);
        thread_.join();
        Curl().multi_cleanup(multi_);
        Curl().global_cleanup();
    }

    // Hands the transfer over to the worker; the wakeup ends a poll that might otherwise sleep for
    // up to a second. A wakeup sent while no poll is running makes the next poll return at once,
    // so it is not lost.
    void Add(std::shared_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(transfer));
        }
        Curl().multi_wakeup(multi_);
    }
    void Wake() { Curl().multi_wakeup(multi_); }

private:
    // The worker's loop: take in new transfers, let libcurl move data (which calls OnHeader and
    // OnBody on this thread), finish what is done or cancelled, then sleep until there is
    // activity. `running` shares ownership of each transfer, so the raw pointers given to libcurl
    // stay valid even if the caller drops its own.
    void Run() {
        std::vector<std::shared_ptr<Transfer>> running;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                // Begin returns false for a transfer it has already ended; that one is not moved
                // to `running` and is released by the clear below.
                for (auto& t : incoming_)
                    if (Begin(*t)) running.push_back(std::move(t));
                incoming_.clear();
            }
            int active = 0;
            Curl().multi_perform(multi_, &active);
            int left = 0;
            while (CURLMsg* message = Curl().multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                for (auto it = running.begin(); it != running.end(); ++it) {
                    if ((*it)->easy != message->easy_handle) continue;
                    // The result is read before Finish removes the handle, because libcurl's
                    // message is no longer valid after that. The loop breaks without touching it
                    // again.
                    Finish(**it, message->data.result);
                    running.erase(it);
                    break;
                }
            }
            // OnBody notices a cancel only when data arrives. This pass also ends transfers that
            // are still connecting or stalled.
            for (auto it = running.begin(); it != running.end();) {
                if ((*it)->cancelled.load()) {
                    Finish(**it, CURLE_ABORTED_BY_CALLBACK);
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
            // Returns early on network activity or a wakeup. The timeout is the longest wait: 100
            // ms with transfers running, 1000 ms when idle.
            Curl().multi_poll(multi_, nullptr, 0, running.empty() ? 1000 : 100, nullptr);
        }
        // Stopping: whatever runs or waits ends as aborted, so no request waits for ever.
        for (auto& t : running) {
            // Makes Finish take its cancelled branch, so the error reads "Request aborted".
            t->cancelled = true;
            Finish(*t, CURLE_ABORTED_BY_CALLBACK);
        }
        std::lock_guard lock(mutex_);
        // These never reached Begin and have no libcurl handle, so they need End only, not Finish.
        for (auto& t : incoming_)
            End(*t, true, "Request aborted");
        incoming_.clear();
    }

    // Sets up an easy handle from the options and adds it to the multi handle. Runs on the worker
    // thread with `mutex_` held. Returns false when the transfer has already been ended and must
    // not be tracked.
    bool Begin(Transfer& t) {
        if (t.cancelled.load()) {
            End(t, true, "Request aborted");
            return false;
        }
        t.easy = Curl().easy_init();
        CURL* e = t.easy;
        Curl().easy_setopt(e, CURLOPT_URL, t.options.url.c_str());
        // Limits both the first address and any redirect target to web protocols, so a redirect
        // cannot lead to a local file, for instance.
        Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        Curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        Curl().easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        // Keeps libcurl from using signals for its timeouts, which is not suitable in a program
        // with several threads.
        Curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        Curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(t.options.connectSeconds));
        // Less than one byte per second for stallSeconds ends the transfer. There is no limit on
        // the total time, so a slow download that keeps moving may run as long as it needs.
        Curl().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        Curl().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(t.options.stallSeconds));
        Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
        // Large receive pieces: a bundle of tens of megabytes arrives in a few hundred writes
        // and progress updates instead of thousands (libcurl's default is 16 KB).
        Curl().easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
        Curl().easy_setopt(e, CURLOPT_HEADERDATA, &t);
        Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
        Curl().easy_setopt(e, CURLOPT_WRITEDATA, &t);
        if (t.options.method == WebMethod::Head) Curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
        // POSTFIELDS makes libcurl send a body, and CUSTOMREQUEST then replaces the verb, so PUT
        // and DELETE share this path. The explicit size lets the body contain zero bytes.
        if (t.options.method == WebMethod::Post || t.options.method == WebMethod::Put ||
            t.options.method == WebMethod::Delete) {
            const char* verb = t.options.method == WebMethod::Post  ? "POST"
                               : t.options.method == WebMethod::Put ? "PUT"
                                                                    : "DELETE";
            // The body is the options' own string, alive as long as the transfer.
            Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(t.options.body.size()));
            Curl().easy_setopt(e, CURLOPT_POSTFIELDS, t.options.body.data());
            Curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb);
        }
        // slist_append copies the text, so the temporary strings here may go right after the call.
        for (auto& [name, value] : t.options.headers)
            t.requestHeaders = Curl().slist_append(t.requestHeaders, (name + ": " + value).c_str());
        // With resumeFrom 1000 this sends "Range: bytes=1000-". If-Range asks the server for the
        // whole content when it no longer matches the given validator; that answer is a 200, and
        // OnBody rewrites the file from the start.
        if (!t.options.bodyFile.empty() && t.options.resumeFrom > 0) {
            const std::string range = "Range: bytes=" + std::to_string(t.options.resumeFrom) + "-";
            t.requestHeaders = Curl().slist_append(t.requestHeaders, range.c_str());
            if (!t.options.ifRange.empty())
                t.requestHeaders = Curl().slist_append(t.requestHeaders,
                                                       ("If-Range: " + t.options.ifRange).c_str());
        }
        if (t.requestHeaders) Curl().easy_setopt(e, CURLOPT_HTTPHEADER, t.requestHeaders);
        if (Curl().multi_add_handle(multi_, e) != CURLM_OK) {
            End(t, true, "Cannot start the request");
            return false;
        }
        return true;
    }

    // Ends a transfer that Begin started: detaches it from the multi handle, closes the file,
    // publishes the outcome, then frees the libcurl objects. The caller removes it from `running`.
    void Finish(Transfer& t, CURLcode result) {
        Curl().multi_remove_handle(multi_, t.easy);
        bool fileFailed = false;
        if (t.file) {
            // Buffered data may reach the disk only here, so a full disk can show up at the flush
            // or the close. fclose runs even if the flush failed, and either failure counts.
            fileFailed = std::fflush(t.file) != 0;
            fileFailed = std::fclose(t.file) != 0 || fileFailed;
            t.file = nullptr;
        }
        // A successful answer with an empty body still leaves its (empty) file behind.
        if (result == CURLE_OK && !t.bodyStarted && !t.options.bodyFile.empty() &&
            t.options.method == WebMethod::Get && t.status >= 200 && t.status < 300) {
            std::FILE* empty = std::fopen(t.options.bodyFile.c_str(), "wb");
            fileFailed = !empty || std::fclose(empty) != 0;
        }
        // The most specific cause comes first. A cancel or a callback's failure also makes libcurl
        // report an error, and its general text would hide the real reason.
        if (t.cancelled.load()) {
            End(t, true, "Request aborted");
        } else if (!t.failure.empty()) {
            End(t, true, t.failure);
        } else if (result != CURLE_OK) {
            End(t, true, t.errorBuffer[0] ? t.errorBuffer : Curl().easy_strerror(result));
        } else if (fileFailed) {
            End(t, true, "Cannot write the download");
        } else if (t.status >= 400) {
            End(t, false, t.statusLine);
        } else {
            End(t, false, "");
        }
        Curl().easy_cleanup(t.easy);
        t.easy = nullptr;
        // Freed after the easy handle, which refers to the list until its cleanup.
        Curl().slist_free_all(t.requestHeaders);
        t.requestHeaders = nullptr;
    }

    // Publishes the final state in one locked step, so a reader that sees `done` also sees the
    // matching status, error and body. The body is moved out of the worker's field, not copied.
    static void End(Transfer& t, bool networkError, std::string error) {
        std::lock_guard lock(t.mutex);
        t.state.status = networkError && t.status == 0 ? 0 : t.status;
        t.state.downloaded = t.base + t.received;
        t.state.total = t.total;
        // Without an announced size, the bytes received become the total, so a finished download
        // reads as complete. `base` is 0 here, because a resumed answer always sets a total.
        if (!networkError && t.status < 400 && !t.total) t.state.total = t.received;
        t.state.networkError = networkError;
        t.state.error = std::move(error);
        t.state.body = std::move(t.body);
        t.state.done = true;
    }

    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<std::shared_ptr<Transfer>> incoming_;
};

// Guards the `worker` pointer: creating it, waking it in Cancel and taking it away in Shutdown.
std::mutex workerMutex;
std::unique_ptr<Worker> worker;

// Creates the worker with the first request that needs it. LoadCurl must have succeeded before, as
// the constructor calls through the function table.
Worker& TheWorker() {
    std::lock_guard lock(workerMutex);
    if (!worker) worker = std::make_unique<Worker>();
    return *worker;
}

// Joins the worker before the program's statics go.
struct StopAtExit {
    // Declared after `worker` and the mutexes, so it is destroyed before them and Shutdown can
    // still use them.
    ~StopAtExit() { WebBackend::Shutdown(); }
} stopAtExit;

}  // namespace

namespace WebBackend {

// Copies the options into the transfer, so the caller's may go at once. Returns without waiting on
// the network; the caller follows the progress with Read. A failed library load gives a transfer
// that is already done.
std::shared_ptr<Transfer> Start(const WebRequestOptions& options) {
    auto t = std::make_shared<Transfer>();
    t->options = options;
    std::string error;
    if (!LoadCurl(error)) {
        // Ends at once as a network failure: the game reads it as it reads an unreachable host.
        std::lock_guard lock(t->mutex);
        t->state.done = true;
        t->state.networkError = true;
        t->state.error = error;
        return t;
    }
    TheWorker().Add(t);
    return t;
}

// Takes a snapshot under the lock. Headers are returned once per completed block, and the body is
// moved out by the first call that sees `done`, so the caller must keep both: later calls return
// them empty.
WebTransferState Read(Transfer& t) {
    std::lock_guard lock(t.mutex);
    WebTransferState out;
    out.done = t.state.done;
    out.networkError = t.state.networkError;
    out.status = t.state.status;
    out.downloaded = t.state.downloaded;
    out.total = t.state.total;
    if (t.headersChanged) {
        out.headers = t.headers;
        t.headersChanged = false;
    }
    if (t.state.done) {
        out.body = std::move(t.state.body);
        out.error = t.state.error;
    }
    return out;
}

// Only asks for the end: the worker sees the flag after the wakeup and ends the transfer with
// "Request aborted". A transfer that is already done keeps its result. The lock keeps Shutdown
// from taking the worker away during the wakeup.
void Cancel(Transfer& t) {
    t.cancelled = true;
    std::lock_guard lock(workerMutex);
    if (worker) worker->Wake();
}

// Takes the worker out under the lock but joins it after releasing the lock, so a Cancel on
// another thread is not held up by the join. A second call finds no worker and does nothing.
void Shutdown() {
    std::unique_ptr<Worker> stopping;
    {
        std::lock_guard lock(workerMutex);
        stopping = std::move(worker);
    }
    stopping.reset();
}

}  // namespace WebBackend

}  // namespace qm
