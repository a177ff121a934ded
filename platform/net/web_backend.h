#pragma once
// What WebRequest needs of a back end (libcurl on a worker thread on the desktop; the
// browser's fetch later). Internal to platform/net.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/web_request.h"

namespace qm {

// A transfer's state as the back end has it now, read on the frame thread.
struct WebTransferState {
    bool done = false;
    bool networkError = false;
    int status = 0;
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;
    // Set when the headers changed since the last read.
    std::optional<std::vector<WebRequest::Header>> headers;
    // Set once done.
    std::string body;
    std::string error;
};

namespace WebBackend {
// Starts a transfer for `options`; it runs until done or cancelled.
std::shared_ptr<WebRequest::Transfer> Start(const WebRequestOptions& options);
// The state now; once it reads done, the transfer is finished and its body handed over.
WebTransferState Read(WebRequest::Transfer& transfer);
void Cancel(WebRequest::Transfer& transfer);
void Shutdown();
}  // namespace WebBackend

}  // namespace qm
