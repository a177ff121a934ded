// The desktop's web requests: libcurl's multi interface on one worker thread. The worker
// writes what it receives into each transfer's record under that record's lock; the frame
// thread reads the record once a frame (Web::Update) and never waits on the network.
#include <curl/curl.h>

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

struct WebRequest::Transfer {
    WebRequestOptions options;
    std::atomic<bool> cancelled{false};

    // Shared with the frame thread, under `mutex`.
    std::mutex mutex;
    WebTransferState state;
    bool headersChanged = false;
    std::vector<Header> headers;

    // The worker's own.
    CURL* easy = nullptr;
    curl_slist* requestHeaders = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string statusLine;  // of the answer being received ("HTTP/1.1 200 OK")
    int status = 0;
    std::vector<Header> receiving;  // headers of the answer being received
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

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::optional<std::uint64_t> ParseSize(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

const std::string* FindHeader(const std::vector<WebRequest::Header>& headers,
                              std::string_view name) {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (SameName(it->name, name)) return &it->value;
    return nullptr;
}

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
        if (!ok || first != t.options.resumeFrom || t.options.bodyFile.empty()) {
            t.failure = "Unexpected partial answer";
        } else {
            t.base = first;
            t.total = total;
        }
    } else if (length) {
        t.total = ParseSize(*length);
    }
    std::lock_guard lock(t.mutex);
    t.headers = t.receiving;
    t.headersChanged = true;
    t.state.status = t.status;
    t.state.total = t.total;
    t.state.downloaded = t.base;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer (after a redirect or a 100 Continue): start its headers afresh.
        t.statusLine = Trim(line);
        t.receiving.clear();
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

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (!t.failure.empty() || t.cancelled.load(std::memory_order_relaxed)) return 0;
    if (t.status >= 300) return bytes;  // an error page: not the content asked for
    if (!t.options.bodyFile.empty()) {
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

class Worker {
public:
    Worker() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        thread_ = std::thread([this] { Run(); });
    }
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        curl_multi_cleanup(multi_);
        curl_global_cleanup();
    }

    void Add(std::shared_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(transfer));
        }
        curl_multi_wakeup(multi_);
    }
    void Wake() { curl_multi_wakeup(multi_); }

private:
    void Run() {
        std::vector<std::shared_ptr<Transfer>> running;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                for (auto& t : incoming_)
                    if (Begin(*t)) running.push_back(std::move(t));
                incoming_.clear();
            }
            int active = 0;
            curl_multi_perform(multi_, &active);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                for (auto it = running.begin(); it != running.end(); ++it) {
                    if ((*it)->easy != message->easy_handle) continue;
                    Finish(**it, message->data.result);
                    running.erase(it);
                    break;
                }
            }
            for (auto it = running.begin(); it != running.end();) {
                if ((*it)->cancelled.load()) {
                    Finish(**it, CURLE_ABORTED_BY_CALLBACK);
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
            curl_multi_poll(multi_, nullptr, 0, running.empty() ? 1000 : 100, nullptr);
        }
        // Stopping: whatever runs or waits ends as aborted, so no request waits for ever.
        for (auto& t : running) {
            t->cancelled = true;
            Finish(*t, CURLE_ABORTED_BY_CALLBACK);
        }
        std::lock_guard lock(mutex_);
        for (auto& t : incoming_)
            End(*t, true, "Request aborted");
        incoming_.clear();
    }

    bool Begin(Transfer& t) {
        if (t.cancelled.load()) {
            End(t, true, "Request aborted");
            return false;
        }
        t.easy = curl_easy_init();
        CURL* e = t.easy;
        curl_easy_setopt(e, CURLOPT_URL, t.options.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(t.options.connectSeconds));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(t.options.stallSeconds));
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        if (t.options.method == WebMethod::Head) curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        for (auto& [name, value] : t.options.headers)
            t.requestHeaders = curl_slist_append(t.requestHeaders, (name + ": " + value).c_str());
        if (!t.options.bodyFile.empty() && t.options.resumeFrom > 0) {
            const std::string range = "Range: bytes=" + std::to_string(t.options.resumeFrom) + "-";
            t.requestHeaders = curl_slist_append(t.requestHeaders, range.c_str());
            if (!t.options.ifRange.empty())
                t.requestHeaders =
                    curl_slist_append(t.requestHeaders, ("If-Range: " + t.options.ifRange).c_str());
        }
        if (t.requestHeaders) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.requestHeaders);
        if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
            End(t, true, "Cannot start the request");
            return false;
        }
        return true;
    }

    void Finish(Transfer& t, CURLcode result) {
        curl_multi_remove_handle(multi_, t.easy);
        bool fileFailed = false;
        if (t.file) {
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
        if (t.cancelled.load()) {
            End(t, true, "Request aborted");
        } else if (!t.failure.empty()) {
            End(t, true, t.failure);
        } else if (result != CURLE_OK) {
            End(t, true, t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result));
        } else if (fileFailed) {
            End(t, true, "Cannot write the download");
        } else if (t.status >= 400) {
            End(t, false, t.statusLine);
        } else {
            End(t, false, "");
        }
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
        curl_slist_free_all(t.requestHeaders);
        t.requestHeaders = nullptr;
    }

    static void End(Transfer& t, bool networkError, std::string error) {
        std::lock_guard lock(t.mutex);
        t.state.status = networkError && t.status == 0 ? 0 : t.status;
        t.state.downloaded = t.base + t.received;
        t.state.total = t.total;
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

std::mutex workerMutex;
std::unique_ptr<Worker> worker;

Worker& TheWorker() {
    std::lock_guard lock(workerMutex);
    if (!worker) worker = std::make_unique<Worker>();
    return *worker;
}

// Joins the worker before the program's statics go.
struct StopAtExit {
    ~StopAtExit() { WebBackend::Shutdown(); }
} stopAtExit;

}  // namespace

namespace WebBackend {

std::shared_ptr<Transfer> Start(const WebRequestOptions& options) {
    auto t = std::make_shared<Transfer>();
    t->options = options;
    TheWorker().Add(t);
    return t;
}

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

void Cancel(Transfer& t) {
    t.cancelled = true;
    std::lock_guard lock(workerMutex);
    if (worker) worker->Wake();
}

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
