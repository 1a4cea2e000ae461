#pragma once
// One HTTP exchange as the client layer sees it: what goes out and what came back.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QUrl>

#include "platform/error/Result.h"

namespace quorin::http {

enum class HttpMethod { get, post };

// "GET" or "POST".
const char* httpMethodName(HttpMethod method);

struct HttpRequest {
    QUrl url;
    HttpMethod method = HttpMethod::get;
    QByteArray body;  // POST only
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // The whole exchange, from sending to the last byte of the body.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // A response body larger than this ends the request with `bodyTooLarge`.
    std::size_t bodyLimit = 1024 * 1024;
};

struct HttpResponse {
    int statusCode = 0;
    QByteArray body;
    QUrl url;  // the request's URL (redirects within the origin may have led elsewhere)

    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
    // "{ URL: <url without its query> } { Status Code: <code> }": safe for logs.
    std::string description() const;
};

using HttpCompletion = std::function<void(Result<HttpResponse>)>;

// Where requests go. The application's transport is HttpClient; tests of the callers inject their
// own.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Returns at once; `completion` runs later on the main executor, exactly once, unless the
    // transport shuts down first (then never).
    virtual void send(HttpRequest request, HttpCompletion completion) = 0;
};

}  // namespace quorin::http
