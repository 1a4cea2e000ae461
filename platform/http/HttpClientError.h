#pragma once
// Why an HTTP request produced no response. An HTTP status outside 2xx is a response, not an error;
// a status that came with a body Qt could not read is an error (badResponse).

#include <cstdint>
#include <string>

#include "platform/error/Error.h"

namespace quorin::http {

struct HttpClientError {
    static constexpr const char* kDomain = "Http.HttpClientError";
    enum Code : std::int64_t {
        refusedURL = 1,       // not a URL a service may have (see ServiceUrl.h)
        timedOut = 2,         // the request's time-out passed
        bodyTooLarge = 3,     // the response body passed the request's limit
        redirectRefused = 4,  // a redirect to another origin, or too many
        tlsFailed = 5,        // the server's certificate was not trusted, or the handshake failed
        network = 6,          // the connection failed (refused, reset, closed early, name not found)
        shutDown = 7,         // the client was shut down before the request went out
        badResponse = 8,      // the response could not be read: a body that does not decode, broken framing
    };

    static Error make(Code code, std::string description);
};

}  // namespace quorin::http
