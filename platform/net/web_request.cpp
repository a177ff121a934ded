// The parts of WebRequest every back end shares: the frame thread's copy of a transfer's state.
#include "platform/net/web_request.h"

#include <algorithm>
#include <cctype>

#include "platform/base/engine.h"
#include "platform/net/web_backend.h"

namespace qm {

namespace {

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The live requests of the engine context, frame thread only: Web::Update brings each up to
// date. A reset ends them (below).
struct LiveWebRequests {
    std::vector<WebRequest*> requests;
    void Stop();
};

std::vector<WebRequest*>& LiveRequests() {
    return Engine::Current().Get<LiveWebRequests>().requests;
}

}  // namespace

struct WebAccess {
    static void Sync(WebRequest& request) {
        if (request.done_ || !request.transfer_) return;
        WebTransferState state = WebBackend::Read(*request.transfer_);
        request.status_ = state.status;
        request.downloaded_ = state.downloaded;
        request.total_ = state.total;
        if (state.headers) request.headers_ = std::move(*state.headers);
        if (!state.done) return;
        request.body_ = std::move(state.body);
        request.networkError_ = state.networkError;
        request.error_ = std::move(state.error);
        request.done_ = true;
        request.transfer_.reset();
    }
    // Ends a request whose context is being reset: its transfer is cancelled and it reads as
    // aborted from now on, so whoever still holds it sees it finished.
    static void Abandon(WebRequest& request) {
        if (request.done_) return;
        if (request.transfer_) WebBackend::Cancel(*request.transfer_);
        request.transfer_.reset();
        request.networkError_ = true;
        request.error_ = "Request aborted";
        request.done_ = true;
    }
};

void LiveWebRequests::Stop() {
    for (WebRequest* request : requests)
        WebAccess::Abandon(*request);
    requests.clear();
}

WebRequest::WebRequest(WebRequestOptions options) : options_(std::move(options)) {
    LiveRequests().push_back(this);
    transfer_ = WebBackend::Start(options_);
}

WebRequest::~WebRequest() {
    auto& live = LiveRequests();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (transfer_) WebBackend::Cancel(*transfer_);
}

float WebRequest::downloadProgress() const {
    if (done_ && !Failed()) return 1.0f;
    if (!total_ || *total_ == 0) return 0.0f;
    return std::min(
        1.0f, static_cast<float>(static_cast<double>(downloaded_) / static_cast<double>(*total_)));
}

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
    for (auto it = headers_.rbegin(); it != headers_.rend(); ++it)
        if (SameName(it->name, name)) return it->value;
    return std::nullopt;
}

void WebRequest::Abort() {
    if (transfer_) WebBackend::Cancel(*transfer_);
}

WaitUntil WebRequest::Wait() const {
    // Holds the request weakly: a request that is gone no longer keeps the task waiting.
    return WaitUntil([self = weak_from_this()] {
        auto request = self.lock();
        return !request || request->done_;
    });
}

namespace Web {

std::shared_ptr<WebRequest> Send(WebRequestOptions options) {
    return std::make_shared<WebRequest>(std::move(options));
}

std::shared_ptr<WebRequest> Get(std::string url) {
    WebRequestOptions options;
    options.url = std::move(url);
    return Send(std::move(options));
}

std::shared_ptr<WebRequest> Head(std::string url) {
    WebRequestOptions options;
    options.method = WebMethod::Head;
    options.url = std::move(url);
    return Send(std::move(options));
}

void Update() {
    // A copy: nothing here destroys a request, but keep the loop safe if that ever changes.
    std::vector<WebRequest*> live = LiveRequests();
    for (WebRequest* request : live)
        WebAccess::Sync(*request);
}

bool Busy() {
    return std::any_of(LiveRequests().begin(), LiveRequests().end(),
                       [](const WebRequest* r) { return !r->isDone(); });
}

void Shutdown() { WebBackend::Shutdown(); }

}  // namespace Web

}  // namespace qm
