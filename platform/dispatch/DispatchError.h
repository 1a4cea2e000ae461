#pragma once
// The errors of the dispatch layer, domain "Dispatch.DispatchError". Cancellation is the one a
// caller usually branches on: a cancelled future, a drained release pool, a dropped promise.

#include <string>

#include "platform/error/Error.h"

namespace quorin::dispatch {

inline constexpr const char* kDispatchErrorDomain = "Dispatch.DispatchError";

enum class DispatchErrorCode {
    cancelled = 1,           // the work was cancelled or abandoned before it gave a result
    syncOnCurrentQueue = 2,  // a sync call onto the queue the caller runs on (would deadlock)
    timedOut = 3,            // a bounded wait ran out
    shutDown = 4,            // the executor no longer accepts work
};

Error dispatchError(DispatchErrorCode code, const std::string& detail = {});
Error cancellationError();
bool isCancellation(const Error& error);

}  // namespace quorin::dispatch
