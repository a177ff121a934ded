// The browser's web requests: Emscripten's fetch (XMLHttpRequest underneath). The browser runs
// the transfer; its callbacks arrive on the page's one thread between frames and write into the
// transfer's record, which Web::Update reads once a frame, exactly as on the desktop.
#include <emscripten/fetch.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net/web_backend.h"

namespace qm {

// The record of one request. Start gives the fetch raw pointers to the body, the headers and this
// record itself, so they are kept together here while the transfer runs.
struct WebRequest::Transfer {
    WebRequestOptions options;
    // Null before the request starts and after Finish has closed it.
    emscripten_fetch_t* fetch = nullptr;
    std::vector<std::string> headerStrings;  // name, value, name, value, …
    std::vector<const char*> headerPointers;
    WebTransferState state;
    bool headersRead = false;
    std::vector<Header> headers;
    // Set when the headers are parsed and cleared by Read, so they are copied out once rather than
    // on every poll.
    bool headersChanged = false;
};

namespace {

using Transfer = WebRequest::Transfer;

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The answer's headers, once the browser has them (they come with the first progress).
void ReadHeaders(Transfer& t, emscripten_fetch_t* fetch) {
    if (t.headersRead) return;
    const size_t length = emscripten_fetch_get_response_headers_length(fetch);
    if (length == 0) return;
    // The extra byte holds the terminating zero the browser call writes; the resize below drops
    // it.
    std::string block(length + 1, '\0');
    emscripten_fetch_get_response_headers(fetch, block.data(), block.size());
    block.resize(length);
    t.headers.clear();
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find('\n', start);
        if (end == std::string::npos) end = block.size();
        const std::string_view line(block.data() + start, end - start);
        // Splits at the first colon, so a value with colons in it stays whole. Lines without a
        // colon, such as a blank last one, are skipped.
        if (const auto colon = line.find(':'); colon != std::string_view::npos)
            t.headers.push_back({Trim(line.substr(0, colon)), Trim(line.substr(colon + 1))});
        start = end + 1;
    }
    t.headersRead = true;
    t.headersChanged = true;
}

// On a 206 the browser counts only the remaining part, so resumeFrom is added: resuming at 1000
// with 200 bytes received reports 1200. With any other status the count starts from zero.
void Progress(Transfer& t, emscripten_fetch_t* fetch) {
    ReadHeaders(t, fetch);
    t.state.status = fetch->status;
    t.state.downloaded =
        t.options.resumeFrom * (fetch->status == 206) + fetch->dataOffset + fetch->numBytes;
    // Zero means the browser does not know the length, so the total is left as it was.
    if (fetch->totalBytes > 0)
        t.state.total = t.options.resumeFrom * (fetch->status == 206) + fetch->totalBytes;
}

// Ends the transfer and frees the fetch. Callers must take the status text and data out first and
// not touch the fetch afterwards; the error is passed as its own string for that reason.
void Finish(Transfer& t, bool networkError, std::string error) {
    t.state.networkError = networkError;
    t.state.error = std::move(error);
    t.state.done = true;
    if (t.fetch) emscripten_fetch_close(t.fetch);
    t.fetch = nullptr;
}

// The body goes to memory or to the body file (continued after `resumeFrom` on a 206).
std::string Deliver(Transfer& t, emscripten_fetch_t* fetch) {
    const char* data = fetch->data;
    const size_t size = size_t(fetch->numBytes);
    if (t.options.bodyFile.empty()) {
        // Catches bodies whose length was not announced, which OnProgress cannot stop early.
        if (size > t.options.maxBodyBytes) return "Response body too large";
        t.state.body.assign(data, size);
        return {};
    }
    // Only a GET with a status below 300 writes the file, so an error page does not replace a
    // partial download.
    if (t.options.method != WebMethod::Get || fetch->status >= 300) return {};
    const bool continued = fetch->status == 206 && t.options.resumeFrom > 0;
    std::error_code ec;
    // Cuts off anything past the resume point before appending: with 1200 bytes on disk and
    // resumeFrom 1000, the last 200 go. Without a 206 the file is rewritten from the start.
    if (continued) std::filesystem::resize_file(t.options.bodyFile, t.options.resumeFrom, ec);
    std::FILE* file =
        ec ? nullptr : std::fopen(t.options.bodyFile.c_str(), continued ? "ab" : "wb");
    if (!file) return "Cannot write the download";
    bool ok = std::fwrite(data, 1, size, file) == size;
    // Closing flushes buffered bytes, so a full disk may show up only here. The fclose comes first
    // in the expression so that it runs after a failed write too.
    ok = std::fclose(file) == 0 && ok;
    return ok ? "" : "Cannot write the download";
}

void OnSuccess(emscripten_fetch_t* fetch) {
    auto& t = *static_cast<Transfer*>(fetch->userData);
    Progress(t, fetch);
    std::string failure = Deliver(t, fetch);
    // With no announced length, what arrived is taken as the total.
    if (!t.state.total) t.state.total = t.state.downloaded;
    // A body that could not be stored counts as a network error, whatever the HTTP status. An
    // error status, below, is reported with networkError false.
    if (!failure.empty()) return Finish(t, true, failure);
    if (fetch->status >= 400)
        return Finish(t, false,
                      "HTTP/1.1 " + std::to_string(fetch->status) + " " + fetch->statusText);
    Finish(t, false, "");
}

void OnError(emscripten_fetch_t* fetch) {
    auto& t = *static_cast<Transfer*>(fetch->userData);
    Progress(t, fetch);
    // An answer with an error status still counts as an answer; no status means no answer.
    if (fetch->status >= 400) {
        // The result is not used, since the HTTP status is reported as the error either way.
        Deliver(t, fetch);
        return Finish(t, false,
                      "HTTP/1.1 " + std::to_string(fetch->status) + " " + fetch->statusText);
    }
    // Progress has just copied a status that may be non-zero when the connection broke midway;
    // clearing it keeps that from looking like an answer.
    t.state.status = 0;
    Finish(t, true, "Couldn't connect to server");
}

void OnProgress(emscripten_fetch_t* fetch) {
    auto& t = *static_cast<Transfer*>(fetch->userData);
    Progress(t, fetch);
    // Stops as soon as the announced length is over the limit. Downloads to a file have no such
    // limit.
    if (t.options.bodyFile.empty() && fetch->totalBytes > t.options.maxBodyBytes) {
        t.state.body.clear();
        Finish(t, true, "Response body too large");
    }
}

}  // namespace

namespace WebBackend {

std::shared_ptr<Transfer> Start(const WebRequestOptions& options) {
    auto t = std::make_shared<Transfer>();
    t->options = options;
    for (const auto& [name, value] : options.headers) {
        t->headerStrings.push_back(name);
        t->headerStrings.push_back(value);
    }
    // Resuming at 1000 asks for "bytes=1000-". With If-Range, a server whose file has changed
    // sends the whole of it with a 200, and Deliver then starts the file afresh.
    if (options.resumeFrom > 0) {
        t->headerStrings.push_back("Range");
        t->headerStrings.push_back("bytes=" + std::to_string(options.resumeFrom) + "-");
        if (!options.ifRange.empty()) {
            t->headerStrings.push_back("If-Range");
            t->headerStrings.push_back(options.ifRange);
        }
    }
    // Pointers are taken once all strings are in, because a growing vector moves its strings and
    // would leave earlier pointers dangling. The null after them ends the list.
    for (const std::string& s : t->headerStrings)
        t->headerPointers.push_back(s.c_str());
    t->headerPointers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, options.method == WebMethod::Head     ? "HEAD"
                                    : options.method == WebMethod::Post   ? "POST"
                                    : options.method == WebMethod::Put    ? "PUT"
                                    : options.method == WebMethod::Delete ? "DELETE"
                                                                          : "GET");
    if (!options.body.empty()) {
        // Points into the record's copy, since the caller's options may be gone before the upload
        // ends.
        attr.requestData = t->options.body.data();
        attr.requestDataSize = t->options.body.size();
    }
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestHeaders = t->headerPointers.data();
    // A raw pointer that holds no reference: the caller must keep the returned record until the
    // transfer is done or cancelled.
    attr.userData = t.get();
    attr.onsuccess = OnSuccess;
    attr.onerror = OnError;
    attr.onprogress = OnProgress;
    t->fetch = emscripten_fetch(&attr, options.url.c_str());
    // A request that could not start is marked done at once, so the reader sees it end like any
    // other failure.
    if (!t->fetch) Finish(*t, true, "Couldn't start the request");
    return t;
}

WebTransferState Read(Transfer& t) {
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
        // Moved, not copied, so the body can be collected once; the error stays for later reads.
        out.body = std::move(t.state.body);
        out.error = t.state.error;
    }
    return out;
}

void Cancel(Transfer& t) {
    // A finished transfer keeps its result.
    if (!t.state.done) Finish(t, true, "Request aborted");
}

// Requests keep their state in their own records, so there is nothing shared to release.
void Shutdown() {}

}  // namespace WebBackend

}  // namespace qm
