#pragma once
// HttpClient: the one way the application talks to outside HTTPS services.
//
// Guarantees:
// - One QNetworkAccessManager, made and used on the main thread; completions run on
//   dispatch::mainExecutor(), each exactly once, unless the client shuts down first.
// - TLS peer verification is always on; nothing ever ignores a certificate error. Authorities beyond
//   the system's come only through Options::testingExtraCaCertificates (local test servers).
// - Only URLs a service may have are requested (ServiceUrl.h); redirects are followed only within
//   the request's origin (scheme, host and port), at most 5 of them.
// - No cookie jar, no cache, no stored or prompted credentials: a server that asks for
//   authentication gets none and the request ends with its 401 response.
// - Each request has a time-out for the whole exchange and a cap on the response body, which also
//   bounds what Qt reads ahead of us: a chunked or compressed body without end costs no more
//   memory than the cap.
// - A response is a status with its whole body: 2xx, 3xx, or a 4xx/5xx error status. A reply that
//   failed in any other way (a body that does not decode, a connection cut) is an error, whatever
//   status it carried.
// - At quit (QCoreApplication::aboutToQuit) or on shutdown() every request in flight is aborted
//   and forgotten: nobody waits for a server, and their completions never run.
// Does not: retry, queue, or limit connections per host (callers that need one request at a time
// queue themselves).

#include <cstddef>
#include <memory>

#include <QList>
#include <QSslCertificate>

#include "platform/http/HttpRequest.h"

namespace quorin::http {

class HttpClient final : public HttpTransport {
public:
    struct Options {
        // Trusted besides the system's authorities; set only by tests that run a local TLS server.
        QList<QSslCertificate> testingExtraCaCertificates;
    };

    // Main thread, with a QCoreApplication.
    explicit HttpClient(Options options = {});
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Main thread only; a call from another thread or after shutdown() fails (posted, like any
    // completion).
    void send(HttpRequest request, HttpCompletion completion) override;

    void shutdown();
    bool isShutDown() const;
    std::size_t inFlightCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorin::http
