/*
 * Accepts HTTP clients for a test and answers each request through the responder the test sets, or
 * with 204 when there is none. accept() wraps each new socket in a Connection, read() collects its
 * bytes and cuts complete requests out of them, and respond() acts on the mode of the reply. All
 * of it happens in socket signals, so nothing moves unless the test pumps events. A held request
 * waits in held_ until releaseHeld() writes its answer. The counters and received() let the test
 * check what the client really did.
 */
#pragma once
// A small HTTP/1.1 server inside the test process, on 127.0.0.1 and a port the system picks, plain
// (QTcpServer) or TLS (QSslServer). Each request is answered by the test's responder: a status,
// no answer at all, an answer cut off mid-body, a chunked body without end, or held until the test
// releases it. It records what
// arrived, so tests look at the exact query and body a client sent. Runs on the main thread: pump
// with pumpUntil().

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include "platform/dispatch/MainLoop.h"
#include "platform/http/tests/TestCertificateAuthority.h"

namespace quorin::http::testing {

// Runs Qt events and main-executor tasks until `done` holds or `timeout` passes; returns done().
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    // A steady clock keeps the timeout independent of changes to the system time. done() is tested
    // before the deadline, so a condition that already holds succeeds even with a timeout of 0.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Handles events for at most about 10 ms a round, so that the executor's tasks and done()
        // get their turn even when events keep coming. The sleep below keeps the wait from
        // spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        dispatch::MainLoop::shared().runUntilIdle();
        QThread::msleep(1);
    }
    return true;
}

// Runs events for a while, for checks that something does not happen.
inline void pumpFor(std::chrono::milliseconds duration) {
    // The predicate never holds, so the whole duration is pumped and the false result means
    // nothing here.
    pumpUntil([] { return false; }, duration);
}

struct ReceivedRequest {
    QByteArray method;
    QByteArray target;  // path and query as sent
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Names match without regard to case and the first match wins. An absent header gives an empty
    // array, which compares equal to a header sent with an empty value.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
        }
        return {};
    }
    // Only the first '?' splits the target: "/a?b=c?d" has the path "/a" and the query "b=c?d".
    // Without a '?' the path is the whole target and the query is empty.
    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
    QByteArray query() const { return target.indexOf('?') < 0 ? QByteArray() : target.mid(target.indexOf('?') + 1); }
};

// Status, body and headers count only in mode answer; the other modes ignore them. A held request
// is answered with the reply given to releaseHeld(), not with the one that held it.
struct ServerReply {
    // endlessChunked: a 200 whose chunked body goes on for as long as the client reads it.
    enum class Mode { answer, neverAnswer, closeMidBody, endlessChunked, hold };
    Mode mode = Mode::answer;
    int status = 204;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;

    static ServerReply withStatus(int code) { ServerReply r; r.status = code; return r; }
    static ServerReply redirect(const QUrl& to) {
        ServerReply r;
        r.status = 302;
        r.headers.push_back({"Location", to.toEncoded()});
        return r;
    }
    static ServerReply of(Mode mode) { ServerReply r; r.mode = mode; return r; }
};

class LocalHttpServer {
public:
    using Responder = std::function<ServerReply(const ReceivedRequest&)>;

    explicit LocalHttpServer(std::optional<TlsIdentity> tls = std::nullopt) : isTls_(tls.has_value()) {
        if (tls) {
            auto server = std::make_unique<QSslServer>();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(tls->certificate);
            configuration.setPrivateKey(tls->privateKey);
            // The server asks the client for no certificate; only the client checks the other
            // side.
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(configuration);
            // Both handshake error signals feed the one counter behind failedHandshakes().
            QObject::connect(server.get(), &QSslServer::errorOccurred, server.get(),
                             [this](QSslSocket*, QAbstractSocket::SocketError) { ++failedHandshakes_; });
            QObject::connect(server.get(), &QSslServer::handshakeInterruptedOnError, server.get(),
                             [this](QSslSocket*, const QSslError&) { ++failedHandshakes_; });
            server_ = std::move(server);
        } else {
            server_ = std::make_unique<QTcpServer>();
        }
        // A QSslServer raises this signal once a connection is encrypted, so over TLS
        // connectionsAccepted() leaves out failed handshakes.
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] { accept(); });
        // Port 0 lets the system choose a free port; port() and url() read the chosen one back
        // from the listening server.
        if (!server_->listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("the test server cannot listen");
    }

    ~LocalHttpServer() {
        // Aborting drops unsent data and leaves the connected state, which also ends the refilling
        // of an endless body.
        for (auto& connection : connections_) {
            if (connection->socket) connection->socket->abort();
        }
    }

    quint16 port() const { return server_->serverPort(); }
    QUrl url(const QString& pathAndQuery) const {
        return QUrl(QString("%1://127.0.0.1:%2%3").arg(isTls_ ? "https" : "http").arg(port()).arg(pathAndQuery));
    }

    void setResponder(Responder responder) { responder_ = std::move(responder); }

    const std::vector<ReceivedRequest>& received() const { return received_; }
    std::size_t connectionsAccepted() const { return accepted_; }
    std::size_t openConnections() const {
        std::size_t open = 0;
        // Closed connections stay in connections_, so the socket has to be checked: it may be
        // deleted (null) or merely disconnected.
        for (const auto& connection : connections_) open += connection->socket && connection->socket->state() == QAbstractSocket::ConnectedState;
        return open;
    }
    std::size_t heldCount() const { return held_.size(); }
    std::size_t failedHandshakes() const { return failedHandshakes_; }

    // Answers every held request with `reply` (mode answer).
    void releaseHeld(ServerReply reply = ServerReply::withStatus(204)) {
        // Emptying held_ first makes heldCount() 0 and keeps a second release from answering the
        // same request twice. A connection with two held requests is listed twice and gets two
        // answers. Clients that have gone are skipped.
        auto held = std::exchange(held_, {});
        for (auto& connection : held) {
            if (auto locked = connection.lock(); locked && locked->socket) write(*locked, reply);
        }
    }

private:
    // The state of one client. The QPointer turns null when Qt deletes the socket, and buffer
    // holds the bytes not yet consumed as a request.
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
    };

    void accept() {
        // One signal may find several connections queued, so the queue is drained.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            ++accepted_;
            auto connection = std::make_shared<Connection>();
            connection->socket = socket;
            connections_.push_back(connection);
            // The handler holds a weak reference, so connections_ decides how long a Connection
            // lives and a late signal finds nothing to read.
            std::weak_ptr<Connection> weak = connection;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, weak] {
                if (auto locked = weak.lock()) read(locked);
            });
            // Bytes that came before the handler was connected raise no new readyRead, so they are
            // read here; otherwise a client that sent its whole request early would wait for ever.
            if (socket->bytesAvailable() > 0) read(connection);
        }
    }

    void read(const std::shared_ptr<Connection>& connection) {
        if (!connection->socket) return;
        connection->buffer += connection->socket->readAll();
        // One read may bring part of a request or several at once. The loop takes out each
        // complete one and leaves the rest in the buffer for the next readyRead.
        for (;;) {
            const int headerEnd = connection->buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0) return;
            ReceivedRequest request;
            // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes. value() gives
            // an empty array for a missing part, so a short request line cannot index out of
            // range.
            const QList<QByteArray> lines = connection->buffer.left(headerEnd).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.target = requestLine.value(1);
            qsizetype contentLength = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon < 0) continue;
                const QByteArray name = lines[i].left(colon).trimmed();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                request.headers.push_back({name, value});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) contentLength = value.toLongLong();
            }
            // Waits for the whole body; the headers are parsed again on the next read. For "POST /
            // HTTP/1.1" with "Content-Length: 5", headerEnd is 34 and 34 + 4 + 5 = 43 bytes are
            // needed, so with 41 buffered it returns.
            if (connection->buffer.size() < headerEnd + 4 + contentLength) return;
            request.body = connection->buffer.mid(headerEnd + 4, contentLength);
            connection->buffer.remove(0, headerEnd + 4 + contentLength);
            // Recorded before the responder runs, so a responder that looks at received() finds
            // this request as the last one.
            received_.push_back(request);
            respond(connection, responder_ ? responder_(request) : ServerReply::withStatus(204));
        }
    }

    void respond(const std::shared_ptr<Connection>& connection, const ServerReply& reply) {
        switch (reply.mode) {
            case ServerReply::Mode::neverAnswer:
                // The socket stays open and silent, so the client waits until it gives up or the
                // server is destroyed.
                return;
            case ServerReply::Mode::hold:
                held_.push_back(connection);
                return;
            case ServerReply::Mode::closeMidBody: {
                // Promises 1000 bytes and sends the 7 of "partial". disconnectFromHost() closes
                // only after pending data is written, so the client sees a cut body rather than no
                // answer.
                connection->socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\npartial");
                connection->socket->flush();
                connection->socket->disconnectFromHost();
                return;
            }
            case ServerReply::Mode::endlessChunked:
                writeEndlessChunks(connection->socket);
                return;
            case ServerReply::Mode::answer:
                write(*connection, reply);
                return;
        }
    }

    // Keeps about a mebibyte queued on the socket, in chunks of 64 KiB, until the client goes.
    static void writeEndlessChunks(QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        // Chunk sizes are hexadecimal: 10000 is 65536, the 0x10000 bytes that follow. The two must
        // change together or the client sees a malformed body. About 16 such chunks fill the
        // mebibyte.
        const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";
        const auto topUp = [socket, chunk] {
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < (1 << 20)) socket->write(chunk);
        };
        // Refills only as data leaves, so a client that stops reading stops the growth. With the
        // socket as context, the connection ends when the socket is deleted.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        topUp();
    }

    // Content-Length comes from the body, 0 included, so the client can tell where the answer ends
    // while the connection stays open. Reply headers must not bring their own, or it would be sent
    // twice.
    static void write(Connection& connection, const ServerReply& reply) {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
        for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
        text += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
        connection.socket->write(text);
    }

    bool isTls_;
    // Parent of the accepted sockets. Declared before connections_, it is destroyed after it, so
    // signals during its teardown find only expired weak references.
    std::unique_ptr<QTcpServer> server_;
    Responder responder_;
    // Entries are only added, so this also keeps clients that have left.
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::weak_ptr<Connection>> held_;
    std::vector<ReceivedRequest> received_;
    std::size_t accepted_ = 0;
    std::size_t failedHandshakes_ = 0;
};

}  // namespace quorin::http::testing
