/*
 * Builds the layer's errors from a code: its number is stored under the dispatch domain, and a
 * fixed sentence plus any detail becomes the text.
 */
#include "platform/dispatch/DispatchError.h"

namespace quorin::dispatch {

namespace {

const char* describe(DispatchErrorCode code) {
    switch (code) {
        case DispatchErrorCode::cancelled: return "The operation was cancelled.";
        case DispatchErrorCode::syncOnCurrentQueue: return "Synchronous call onto the current queue refused.";
        case DispatchErrorCode::timedOut: return "The wait timed out.";
        case DispatchErrorCode::shutDown: return "The executor was shut down.";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "Dispatch error.";
}

}  // namespace

Error dispatchError(DispatchErrorCode code, const std::string& detail) {
    std::string text = describe(code);
    if (!detail.empty()) text += " " + detail;
    return Error(kDispatchErrorDomain, static_cast<std::int64_t>(code), text);
}

Error cancellationError() {
    return dispatchError(DispatchErrorCode::cancelled);
}

bool isCancellation(const Error& error) {
    // Matches on domain and code, not text, so added detail makes no difference.
    return error.is(kDispatchErrorDomain, static_cast<std::int64_t>(DispatchErrorCode::cancelled));
}

}  // namespace quorin::dispatch
