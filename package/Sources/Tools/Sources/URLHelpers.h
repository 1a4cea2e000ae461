#pragma once
// Resource values of a location as a future.

#include <set>
#include <string>
#include <string_view>

#include "base/Sources/URLResourceValues.h"
#include "platform/dispatch/Future.h"

namespace quorin {

inline constexpr std::string_view kAsyncResourceValuesPropose = "Async fetching of resource values";

// The values of `keys` (see getResourceValuesForKeys), delivered on a background pool. With
// enableSecureScope, security-scoped access is begun first and ended before the future completes;
// when it cannot begin, the future is failed at once with NSCocoaErrorDomain 257 and nothing is
// read. A read that fails fails the future with its error.
dispatch::Future<ResourceValues> resourceValues(const FileUrl& url, std::set<std::string> keys, bool enableSecureScope);

// NSCocoaErrorDomain 257: no permission to read.
Error noPermissionToReadError();

}  // namespace quorin
