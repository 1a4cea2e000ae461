/*
 * Wraps the callback-style read of resource values in a future, with an optional security-scoped
 * access held around the read.
 */
#include "Tools/Sources/URLHelpers.h"

namespace quorin {

Error noPermissionToReadError() {
    return Error("NSCocoaErrorDomain", 257);
}

dispatch::Future<ResourceValues> resourceValues(const FileUrl& url, std::set<std::string> keys, bool enableSecureScope) {
    dispatch::Promise<ResourceValues> promise;
    // Access is begun only when asked for. A refusal returns an already failed future, and no end
    // call follows because nothing was begun.
    if (enableSecureScope && !url.beginAccessingSecurityScopedResource(kAsyncResourceValuesPropose)) {
        promise.fail(noPermissionToReadError());
        return promise.future();
    }
    // The callback keeps its own copies of the promise and the url, as it may run after this
    // function has returned.
    getResourceValuesForKeys(url, std::move(keys), [promise, url, enableSecureScope](ResourceValues values, std::optional<Error> error) {
        // Ended before the promise completes, so whoever sees the result sees the access ended.
        if (enableSecureScope) url.endAccessingSecurityScopedResource(kAsyncResourceValuesPropose);
        if (error) {
            promise.fail(std::move(*error));
        } else {
            promise.succeed(std::move(values));
        }
    });
    return promise.future();
}

}  // namespace quorin
