/*
 * Sends HTTP requests through Qt's network manager and posts each outcome to the main executor.
 * send() refuses a wrong thread, a client that is shut down or a bad URL; otherwise start() issues
 * the request and enters it in the inFlight map. The reply's signals and a deadline timer then
 * look the reply up there and do nothing once it is gone. endEarly() aborts with a reason of its
 * own, finish() removes the entry, and resultOf() makes the response or error. Requests still
 * running at shutdown() are dropped without a completion call.
 */
#include "platform/http/HttpClient.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

#include "platform/dispatch/MainLoop.h"
#include "platform/http/HttpClientError.h"
#include "platform/http/RedactedUrl.h"
#include "platform/http/ServiceUrl.h"

namespace quorin::http {

namespace {

// One redirect more makes Qt fail the request with TooManyRedirectsError, which
// codeForReplyError() maps to redirectRefused.
constexpr int kMaximumRedirects = 5;

// Keeps no cookie and offers none: services must not be able to follow a user between requests.
class RefusingCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Qt reports an HTTP error status as a reply error of these kinds. It reports other failures with
// some of them too (UnknownContentError for a body that does not decode, whatever the status).
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ContentAccessDenied:
        case QNetworkReply::ContentOperationNotPermittedError:
        case QNetworkReply::ContentNotFoundError:
        case QNetworkReply::AuthenticationRequiredError:
        case QNetworkReply::ContentReSendError:
        case QNetworkReply::ContentConflictError:
        case QNetworkReply::ContentGoneError:
        case QNetworkReply::UnknownContentError:
        case QNetworkReply::ProtocolInvalidOperationError:
        case QNetworkReply::InternalServerError:
        case QNetworkReply::OperationNotImplementedError:
        case QNetworkReply::ServiceUnavailableError:
        case QNetworkReply::UnknownServerError:
            return true;
        default:
            return false;
    }
}

// Used only after isResponse() has said no and when we did not abort ourselves. A TimeoutError
// here is thus one that Qt reported; our own deadline travels through abortReason instead.
HttpClientError::Code codeForReplyError(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::SslHandshakeFailedError:
            return HttpClientError::tlsFailed;
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
            return HttpClientError::redirectRefused;
        case QNetworkReply::TimeoutError:
            return HttpClientError::timedOut;
        case QNetworkReply::UnknownContentError:
        case QNetworkReply::ProtocolFailure:
            return HttpClientError::badResponse;
        default:
            return HttpClientError::network;
    }
}

// A reply is a response when nothing went wrong, or when what went wrong is the server's answer: an
// error status (4xx, 5xx) that Qt reports as an error. Any other error is a failure even with a
// status at hand: a 200 whose compressed body broke off is no success.
bool isResponse(QNetworkReply::NetworkError error, const QVariant& status) {
    // Without a status no HTTP answer arrived, as when the host is not found or the TLS handshake
    // fails.
    if (!status.isValid()) return false;
    if (error == QNetworkReply::NoError) return true;
    const int code = status.toInt();
    // Both tests are needed. ContentNotFoundError with 404 passes; RemoteHostClosedError with 500
    // fails on the kind, because the error page was cut short; UnknownContentError with 200 fails
    // on the range.
    return isHttpStatusError(error) && code >= 400 && code <= 599;
}

Error bodyTooLargeError(std::size_t limit) {
    return HttpClientError::make(HttpClientError::bodyTooLarge, "response body larger than " + std::to_string(limit) + " bytes");
}

// Goes through the main executor even for refusals found inside send(), so success and failure
// reach the caller the same way. The lambda is mutable so that the stored result can be moved into
// the completion.
void deliver(HttpCompletion completion, Result<HttpResponse> result) {
    dispatch::mainExecutor()->execute(
        [completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); });
}

}  // namespace

struct HttpClient::Impl {
    // What is known of one request between start() and finish(). The body gathers here piece by
    // piece and is handed over only if the reply counts as a response.
    struct InFlight {
        HttpCompletion completion;
        QUrl url;
        QByteArray body;
        std::size_t bodyLimit = 0;
        std::optional<Error> abortReason;  // set when we ended the request ourselves
        std::string tlsErrors;
    };

    explicit Impl(Options options) : options(std::move(options)) {
        // The manager takes ownership of the jar, so it is not deleted here.
        manager.setCookieJar(new RefusingCookieJar(&manager));
        manager.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        if (QCoreApplication::instance() != nullptr) {
            // quitWatcher is the connection's context object: when it is destroyed with this Impl,
            // Qt drops the connection and the lambda can't run on a dead `this`. Without an
            // application object there is no quit hook, and the destructor does the work.
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &quitWatcher,
                             [this] { shutdown(); });
        }
    }

    QNetworkRequest makeRequest(const HttpRequest& request) const {
        QNetworkRequest result(request.url);
        result.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        result.setMaximumRedirectsAllowed(kMaximumRedirects);
        result.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        result.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // Manual tells Qt to leave cookies and cached credentials out of the request, which holds
        // whatever the manager has stored.
        result.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        result.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        result.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        for (const auto& [name, value] : request.headers) result.setRawHeader(name, value);
        // A copy of the default configuration, so the extra certificates apply to this request and
        // not to the whole process.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!options.testingExtraCaCertificates.isEmpty()) tls.addCaCertificates(options.testingExtraCaCertificates);
        result.setSslConfiguration(tls);
        return result;
    }

    void start(HttpRequest request, HttpCompletion completion) {
        QNetworkRequest networkRequest = makeRequest(request);
        QNetworkReply* reply = request.method == HttpMethod::post ? manager.post(networkRequest, request.body)
                                                                  : manager.get(networkRequest);
        // Qt reads ahead of us only this far: without it, a chunked or compressed body of any length
        // piles up in the reply before the first readyRead tells us its size.
        reply->setReadBufferSize(static_cast<qint64>(request.bodyLimit) + 1);
        // The entry must be in the map before the signals are connected, because each handler
        // treats a reply it can't find there as already settled.
        InFlight entry;
        entry.completion = std::move(completion);
        entry.url = request.url;
        entry.bodyLimit = request.bodyLimit;
        inFlight.emplace(reply, std::move(entry));

        // The reply is the timer's parent, so the timer goes when the reply is deleted. It is
        // started once and not restarted on progress, so the limit covers the whole exchange,
        // redirects and body included.
        auto* deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply, [this, reply, timeout = request.timeout] {
            endEarly(reply, HttpClientError::make(HttpClientError::timedOut,
                                                  "no complete response within " + std::to_string(timeout.count()) + " ms"));
        });
        deadline->start(request.timeout);

        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply] { readBody(reply); });
        // Only collects the texts for the error description. Since ignoreSslErrors() is not
        // called, Qt still fails the handshake.
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [this, reply](const QList<QSslError>& errors) {
            auto found = inFlight.find(reply);
            if (found == inFlight.end()) return;
            for (const auto& error : errors) {
                if (!found->second.tlsErrors.empty()) found->second.tlsErrors += "; ";
                found->second.tlsErrors += error.errorString().toStdString();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { finish(reply); });
    }

    void readBody(QNetworkReply* reply) {
        auto found = inFlight.find(reply);
        if (found == inFlight.end() || found->second.abortReason) return;
        InFlight& entry = found->second;
        // The bytes still allowed. With a limit of 10 and 8 bytes held, room is 2: 2 waiting bytes
        // are taken, 3 end the request. The read buffer's one extra byte is what lets an overrun
        // show up here, since a buffer of exactly the limit could never exceed it.
        const qint64 room = static_cast<qint64>(entry.bodyLimit) - entry.body.size();
        if (reply->bytesAvailable() > room) {
            endEarly(reply, bodyTooLargeError(entry.bodyLimit));
            // Return at once: the abort has run finish(), which erased the entry that `entry`
            // refers to.
            return;
        }
        entry.body += reply->readAll();
    }

    void endEarly(QNetworkReply* reply, Error reason) {
        auto found = inFlight.find(reply);
        // The first reason wins, so a deadline that fires after the body was found too large
        // changes nothing.
        if (found == inFlight.end() || found->second.abortReason) return;
        // Must be set before abort(), which calls finish() before it returns. Otherwise finish()
        // would see a plain cancelled reply and report it as a network error.
        found->second.abortReason = std::move(reason);
        reply->abort();  // emits finished()
    }

    void finish(QNetworkReply* reply) {
        auto found = inFlight.find(reply);
        if (found == inFlight.end()) return;
        if (!found->second.abortReason) {
            // Not through readBody: aborting here would finish the reply again, inside this call.
            InFlight& pending = found->second;
            // Bytes may still wait in the reply when it finishes, so the limit is checked again on
            // what is held plus what is waiting.
            if (static_cast<std::size_t>(pending.body.size() + reply->bytesAvailable()) > pending.bodyLimit) {
                pending.abortReason = bodyTooLargeError(pending.bodyLimit);
            } else {
                pending.body += reply->readAll();
            }
        }
        InFlight entry = std::move(found->second);
        inFlight.erase(found);
        // Deletion waits for the event loop, so resultOf() can still read the reply below, and we
        // don't delete an object that is in the middle of emitting its signal.
        reply->deleteLater();
        // Taken out on its own line because the order in which a call's arguments are evaluated is
        // not fixed: the entry could be moved into resultOf() before its completion was read.
        HttpCompletion completion = std::move(entry.completion);
        deliver(std::move(completion), resultOf(reply, std::move(entry)));
    }

    static Result<HttpResponse> resultOf(QNetworkReply* reply, InFlight entry) {
        // Comes first because an aborted reply carries Qt's cancel error, which would hide the
        // real cause.
        if (entry.abortReason) return std::move(*entry.abortReason);
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        if (isResponse(error, status)) {
            HttpResponse response;
            response.statusCode = status.toInt();
            response.body = std::move(entry.body);
            // The URL that was asked for, not the one a redirect may have led to.
            response.url = entry.url;
            return response;
        }
        // Qt's error text often quotes the full URL, so it is redacted before it goes into the
        // error.
        std::string description = redactingUrl(reply->errorString().toStdString(), entry.url);
        if (!entry.tlsErrors.empty()) description += " (" + entry.tlsErrors + ")";
        Error result = HttpClientError::make(codeForReplyError(error), std::move(description));
        // Keeps Qt's exact number, since several Qt errors share one of our codes.
        result.setInfo("QNetworkReplyError", static_cast<std::int64_t>(error));
        return result;
    }

    // May run more than once, for example at application quit and again from the destructor; later
    // calls find an empty map. The flag is set first, so a send() from then on is refused.
    void shutdown() {
        isShutDown = true;
        // Forgotten first: the handlers of a reply that is no longer in flight do nothing, so the
        // aborts below finish nothing.
        auto replies = std::exchange(inFlight, {});
        for (auto& [reply, entry] : replies) {
            reply->abort();
            reply->deleteLater();
        }
    }

    Options options;
    QNetworkAccessManager manager;
    QObject quitWatcher;
    // Holds a reply from start() until finish() or shutdown(). It has no lock, so only the main
    // thread may touch it.
    std::map<QNetworkReply*, InFlight> inFlight;
    bool isShutDown = false;
};

HttpClient::HttpClient(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

HttpClient::~HttpClient() {
    // Done while the manager and the map still exist, since the aborts emit signals whose handlers
    // look into that map.
    impl_->shutdown();
}

void HttpClient::send(HttpRequest request, HttpCompletion completion) {
    // Comes before the other checks because the flag and the map below are unguarded and belong to
    // the main thread.
    if (!dispatch::MainLoop::isMainThread()) {
        deliver(std::move(completion), HttpClientError::make(HttpClientError::network, "HttpClient used off the main thread"));
        return;
    }
    if (impl_->isShutDown) {
        deliver(std::move(completion), HttpClientError::make(HttpClientError::shutDown, "the HTTP client was shut down"));
        return;
    }
    if (auto problem = serviceUrlProblem(request.url)) {
        // The message carries the redacted form of the URL, so its private parts don't spread into
        // logs through the error.
        deliver(std::move(completion), HttpClientError::make(HttpClientError::refusedURL, "refused URL " +
                                                             redactedUrlText(request.url) + ": " + *problem));
        return;
    }
    impl_->start(std::move(request), std::move(completion));
}

void HttpClient::shutdown() {
    impl_->shutdown();
}

bool HttpClient::isShutDown() const {
    return impl_->isShutDown;
}

std::size_t HttpClient::inFlightCount() const {
    // finish() removes a request before its completion is posted, so this can be 0 while a
    // completion has yet to run.
    return impl_->inFlight.size();
}

}  // namespace quorin::http
