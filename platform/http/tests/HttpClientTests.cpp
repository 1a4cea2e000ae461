#include <gtest/gtest.h>

#include <zlib.h>

#include <optional>
#include <set>

#include "platform/http/HttpClient.h"
#include "platform/http/HttpClientError.h"
#include "platform/http/tests/LocalHttpServer.h"
#include "platform/allocator/tests/ResidentMemory.h"

namespace quorin::http {
namespace {

using testing::LocalHttpServer;
using testing::pumpFor;
using testing::pumpUntil;
using testing::ServerReply;
using testing::TestCertificateAuthority;

// Sends one request and waits for its completion.
std::optional<Result<HttpResponse>> exchange(HttpClient& client, HttpRequest request) {
    std::optional<Result<HttpResponse>> result;
    client.send(std::move(request), [&](Result<HttpResponse> r) { result.emplace(std::move(r)); });
    pumpUntil([&] { return result.has_value(); });
    return result;
}

HttpRequest get(const QUrl& url) {
    HttpRequest request;
    request.url = url;
    return request;
}

TEST(HttpClientTests, GetAndPostArriveAsSentAndAnyStatusIsAResponse) {
    LocalHttpServer server;
    server.setResponder([](const testing::ReceivedRequest& request) {
        ServerReply reply = ServerReply::withStatus(request.method == "POST" ? 404 : 200);
        reply.body = "hello";
        return reply;
    });
    HttpClient client;

    HttpRequest getRequest = get(server.url("/collect?a=1&b=2"));
    getRequest.headers.push_back({"User-Agent", "Quorin 2/2.9.8 (X11; Linux test)"});
    auto got = exchange(client, getRequest);
    ASSERT_TRUE(got && got->ok()) << (got && !got->ok() ? describe(got->error()) : "no completion");
    EXPECT_EQ((*got)->statusCode, 200);
    EXPECT_TRUE((*got)->isSuccess());
    EXPECT_EQ((*got)->body, "hello");

    HttpRequest post = get(server.url("/actions"));
    post.method = HttpMethod::post;
    post.body = R"({"v":"1"})";
    post.headers.push_back({"Content-Type", "application/json"});
    auto posted = exchange(client, post);
    ASSERT_TRUE(posted && posted->ok());
    EXPECT_EQ((*posted)->statusCode, 404);
    EXPECT_FALSE((*posted)->isSuccess());
    EXPECT_EQ((*posted)->description(), "{ URL: " + server.url("/actions").toString().toStdString() + " } { Status Code: 404 }");

    ASSERT_EQ(server.received().size(), 2u);
    EXPECT_EQ(server.received()[0].method, "GET");
    EXPECT_EQ(server.received()[0].target, "/collect?a=1&b=2");
    EXPECT_EQ(server.received()[0].header("User-Agent"), "Quorin 2/2.9.8 (X11; Linux test)");
    EXPECT_EQ(server.received()[1].method, "POST");
    EXPECT_EQ(server.received()[1].body, R"({"v":"1"})");
    EXPECT_EQ(server.received()[1].header("Content-Type"), "application/json");
}

// `text` in gzip's format.
QByteArray gzipped(const QByteArray& text) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(text.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

TEST(HttpClientTests, RedirectsAreFollowedWithinTheOriginOnly) {
    LocalHttpServer elsewhere;
    LocalHttpServer server;
    server.setResponder([&](const testing::ReceivedRequest& request) {
        if (request.path() == "/away") return ServerReply::redirect(elsewhere.url("/stolen"));
        if (request.path() == "/moved") return ServerReply::redirect(server.url("/here"));
        return ServerReply::withStatus(200);
    });
    HttpClient client;

    auto within = exchange(client, get(server.url("/moved")));
    ASSERT_TRUE(within && within->ok());
    EXPECT_EQ((*within)->statusCode, 200);
    EXPECT_EQ(server.received().back().path(), "/here");

    auto away = exchange(client, get(server.url("/away")));
    ASSERT_TRUE(away.has_value());
    ASSERT_FALSE(away->ok());
    EXPECT_TRUE(away->error().is(HttpClientError::kDomain, HttpClientError::redirectRefused)) << describe(away->error());
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(elsewhere.received().empty());
    EXPECT_EQ(elsewhere.connectionsAccepted(), 0u);
}

TEST(HttpClientTests, AtMostFiveRedirectsAreFollowed) {
    const struct {
        int redirects;
        bool followed;
    } cases[] = {{1, true}, {5, true}, {6, false}, {12, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirects);
        LocalHttpServer server;
        // "/hop/<n>" sends on to "/hop/<n - 1>" until "/hop/0" answers.
        server.setResponder([&](const testing::ReceivedRequest& request) {
            const int left = request.path().mid(5).toInt();
            if (left == 0) return ServerReply::withStatus(200);
            return ServerReply::redirect(server.url(QString("/hop/%1").arg(left - 1)));
        });
        HttpClient client;
        auto result = exchange(client, get(server.url(QString("/hop/%1").arg(c.redirects))));
        ASSERT_TRUE(result.has_value());
        // The hops asked for (Qt may send a request again on a new connection: counted once).
        std::set<QByteArray> asked;
        for (const auto& request : server.received()) asked.insert(request.path());
        std::set<QByteArray> expected;
        const int lastHop = c.followed ? 0 : c.redirects - 5;
        for (int hop = c.redirects; hop >= lastHop; --hop) expected.insert("/hop/" + QByteArray::number(hop));
        EXPECT_EQ(asked, expected) << "the first request and its redirects up to the fifth, no more";
        if (c.followed) {
            ASSERT_TRUE(result->ok()) << describe(result->error());
            EXPECT_EQ((*result)->statusCode, 200);
        } else {
            ASSERT_FALSE(result->ok());
            EXPECT_TRUE(result->error().is(HttpClientError::kDomain, HttpClientError::redirectRefused)) << describe(result->error());
        }
    }
}

TEST(HttpClientTests, AServerThatNeverAnswersTimesOut) {
    LocalHttpServer server;
    server.setResponder([](const testing::ReceivedRequest&) { return ServerReply::of(ServerReply::Mode::neverAnswer); });
    HttpClient client;
    HttpRequest request = get(server.url("/collect"));
    request.timeout = std::chrono::milliseconds(200);
    auto result = exchange(client, request);
    ASSERT_TRUE(result && !result->ok());
    EXPECT_TRUE(result->error().is(HttpClientError::kDomain, HttpClientError::timedOut)) << describe(result->error());
    EXPECT_EQ(client.inFlightCount(), 0u);
}

TEST(HttpClientTests, AResponseCutOffMidBodyFailsWithoutTheQueryInItsTextAndTheNextRequestStillGoes) {
    LocalHttpServer server;
    int calls = 0;
    server.setResponder([&](const testing::ReceivedRequest&) {
        return ++calls == 1 ? ServerReply::of(ServerReply::Mode::closeMidBody) : ServerReply::withStatus(204);
    });
    HttpClient client;
    auto cut = exchange(client, get(server.url("/collect?cid=secret-client")));
    ASSERT_TRUE(cut && !cut->ok());
    EXPECT_TRUE(cut->error().is(HttpClientError::kDomain, HttpClientError::network)) << describe(cut->error());
    EXPECT_EQ(describe(cut->error()).find("secret-client"), std::string::npos) << describe(cut->error());

    auto next = exchange(client, get(server.url("/collect")));
    ASSERT_TRUE(next && next->ok());
    EXPECT_EQ((*next)->statusCode, 204);
}

TEST(HttpClientTests, ABodyPastTheLimitEndsTheRequest) {
    LocalHttpServer server;
    server.setResponder([](const testing::ReceivedRequest&) {
        ServerReply reply = ServerReply::withStatus(200);
        reply.body = QByteArray(4096, 'x');
        return reply;
    });
    HttpClient client;
    HttpRequest request = get(server.url("/config"));
    request.bodyLimit = 100;
    auto result = exchange(client, request);
    ASSERT_TRUE(result && !result->ok());
    EXPECT_TRUE(result->error().is(HttpClientError::kDomain, HttpClientError::bodyTooLarge)) << describe(result->error());
}

// Without a read buffer Qt took in a hundred megabytes and more of such a body before the first
// readyRead told its size; now the body stops at the limit, long before the request's time-out.
TEST(HttpClientTests, AChunkedBodyWithoutEndStopsAtTheLimitInBoundedMemory) {
    LocalHttpServer server;
    server.setResponder([](const testing::ReceivedRequest& request) {
        return request.path() == "/config" ? ServerReply::of(ServerReply::Mode::endlessChunked) : ServerReply::withStatus(204);
    });
    HttpClient client;
    // What the first exchange of a process sets up (Qt's network thread, its buffers) is not the body's.
    ASSERT_TRUE(exchange(client, get(server.url("/first")))->ok());
    HttpRequest request = get(server.url("/config"));
    request.timeout = std::chrono::seconds(1);
    std::optional<Result<HttpResponse>> result;
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t growth = memory_testing::residentPeakGrowth([&] { result = exchange(client, request); });
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The figures, for the results file (--gtest_output).
    RecordProperty("resident_peak_growth_bytes", std::to_string(growth));
    RecordProperty("elapsed_ms", std::to_string(elapsed.count()));
    ASSERT_TRUE(result && !result->ok());
    EXPECT_TRUE(result->error().is(HttpClientError::kDomain, HttpClientError::bodyTooLarge))
        << describe(result->error()) << ": not stopped by the limit within the request's second";
    EXPECT_LE(growth, std::int64_t{16} << 20) << "resident memory grew by " << growth << " bytes";
    EXPECT_EQ(client.inFlightCount(), 0u);
}

// A status that came with a body Qt could not decode is no response: the body is cut short.
TEST(HttpClientTests, ACompressedBodyThatDoesNotDecodeFailsWhateverItsStatus) {
    const QByteArray text = QByteArray("a line of the configuration\n").repeated(2000);
    QByteArray broken = gzipped(text);
    broken.truncate(10);          // gzip's header stays
    broken += QByteArray(64, '\xFF');  // a deflate block of the reserved type
    const struct {
        const char* name;
        QByteArray body;
        int status;
        bool decodes;
    } cases[] = {
        {"a whole gzip body", gzipped(text), 200, true},
        {"a broken gzip body with a success status", broken, 200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server;
        server.setResponder([&](const testing::ReceivedRequest&) {
            ServerReply reply = ServerReply::withStatus(c.status);
            reply.headers.push_back({"Content-Encoding", "gzip"});
            reply.body = c.body;
            return reply;
        });
        HttpClient client;
        auto result = exchange(client, get(server.url("/config")));
        ASSERT_TRUE(result.has_value());
        if (c.decodes) {
            ASSERT_TRUE(result->ok()) << describe(result->error());
            EXPECT_EQ((*result)->statusCode, c.status);
            EXPECT_EQ((*result)->body, text);
        } else {
            ASSERT_FALSE(result->ok()) << "status " << (*result)->statusCode << " with " << (*result)->body.size() << " bytes";
            EXPECT_TRUE(result->error().is(HttpClientError::kDomain, HttpClientError::badResponse)) << describe(result->error());
        }
    }
}

TEST(HttpClientTests, CookiesAreNeitherKeptNorSent) {
    LocalHttpServer server;
    server.setResponder([](const testing::ReceivedRequest&) {
        ServerReply reply = ServerReply::withStatus(200);
        reply.headers.push_back({"Set-Cookie", "tracking=abc; Path=/"});
        return reply;
    });
    HttpClient client;
    ASSERT_TRUE(exchange(client, get(server.url("/a")))->ok());
    ASSERT_TRUE(exchange(client, get(server.url("/b")))->ok());
    ASSERT_EQ(server.received().size(), 2u);
    EXPECT_TRUE(server.received()[1].header("Cookie").isEmpty());
}

TEST(HttpClientTests, AServerAskingForCredentialsGetsNoneAndItsAnswerIsTheResponse) {
    LocalHttpServer server;
    server.setResponder([](const testing::ReceivedRequest&) {
        ServerReply reply = ServerReply::withStatus(401);
        reply.headers.push_back({"WWW-Authenticate", "Basic realm=\"test\""});
        return reply;
    });
    HttpClient client;
    auto result = exchange(client, get(server.url("/collect")));
    ASSERT_TRUE(result && result->ok()) << (result && !result->ok() ? describe(result->error()) : "");
    EXPECT_EQ((*result)->statusCode, 401);
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_TRUE(server.received()[0].header("Authorization").isEmpty());
}

TEST(HttpClientTests, ASelfSignedServerFailsWithoutItsAuthority) {
    TestCertificateAuthority authority;
    LocalHttpServer server(authority.issueServerIdentity());
    HttpClient untrusting;
    auto refused = exchange(untrusting, get(server.url("/collect")));
    ASSERT_TRUE(refused && !refused->ok());
    EXPECT_TRUE(refused->error().is(HttpClientError::kDomain, HttpClientError::tlsFailed)) << describe(refused->error());
    EXPECT_TRUE(server.received().empty());
}

TEST(HttpClientTests, ASelfSignedServerPassesWithItsAuthority) {
    TestCertificateAuthority authority;
    LocalHttpServer server(authority.issueServerIdentity());
    HttpClient trusting(HttpClient::Options{{authority.certificate()}});
    auto accepted = exchange(trusting, get(server.url("/collect")));
    ASSERT_TRUE(accepted && accepted->ok()) << (accepted && !accepted->ok() ? describe(accepted->error()) : "");
    EXPECT_EQ((*accepted)->statusCode, 204);
    ASSERT_EQ(server.received().size(), 1u);
}

TEST(HttpClientTests, ACertificateOfATrustedAuthorityForAnotherNameIsRefused) {
    TestCertificateAuthority authority;
    LocalHttpServer server(authority.issueServerIdentityFor("elsewhere.example", "DNS:elsewhere.example"));
    HttpClient trusting(HttpClient::Options{{authority.certificate()}});
    auto refused = exchange(trusting, get(server.url("/collect")));
    ASSERT_TRUE(refused && !refused->ok());
    EXPECT_TRUE(refused->error().is(HttpClientError::kDomain, HttpClientError::tlsFailed)) << describe(refused->error());
    EXPECT_TRUE(server.received().empty());
}

TEST(HttpClientTests, URLsAServiceMayNotHaveAreRefusedWithoutConnecting) {
    HttpClient client;
    for (const char* text : {"http://example.com/collect", "https://user:pw@example.com/", "ftp://example.com/",
                             "/relative/path", "http://localhost:1/"}) {
        auto result = exchange(client, get(QUrl(text)));
        ASSERT_TRUE(result && !result->ok()) << text;
        EXPECT_TRUE(result->error().is(HttpClientError::kDomain, HttpClientError::refusedURL)) << text;
        EXPECT_EQ(describe(result->error()).find("pw"), std::string::npos);
    }
}

TEST(HttpClientTests, ShutdownAbortsWhatIsInFlightWithoutWaitingAndRefusesLaterRequests) {
    LocalHttpServer server;
    server.setResponder([](const testing::ReceivedRequest&) { return ServerReply::of(ServerReply::Mode::neverAnswer); });
    HttpClient client;
    bool completed = false;
    client.send(get(server.url("/collect")), [&](Result<HttpResponse>) { completed = true; });
    ASSERT_TRUE(pumpUntil([&] { return server.received().size() == 1; }));

    client.shutdown();
    EXPECT_EQ(client.inFlightCount(), 0u);
    EXPECT_TRUE(pumpUntil([&] { return server.openConnections() == 0; }));
    EXPECT_FALSE(completed);

    auto late = exchange(client, get(server.url("/collect")));
    ASSERT_TRUE(late && !late->ok());
    EXPECT_TRUE(late->error().is(HttpClientError::kDomain, HttpClientError::shutDown));
    EXPECT_EQ(server.received().size(), 1u);
}

}  // namespace
}  // namespace quorin::http
