#include <gtest/gtest.h>

#include <atomic>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <httplib.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "CatalogueServer.h"
#include "FakeUI.h"
#include "LoopbackSocket.h"
#include "TempDir.h"
#include "engine/net/HttpClient.h"
#include "engine/net/ResponseCheck.h"
#include "engine/net/SegmentPlan.h"
#include "engine/ErrorTexts.h"

using namespace vemlis;
using vemlis::testing::CatalogueServer;
using vemlis::testing::Fault;

namespace {

class RecordingClient final : public HttpClient, private TransferObserver {
public:
    RecordingClient() { setObserver(this); }
    std::int64_t expected = -1;
    std::int64_t last = 0;
    int starts = 0, works = 0, ends = 0;

private:
    void started(std::int64_t e) override {
        ++starts;
        expected = e;
    }
    void reached(std::int64_t count) override {
        ++works;
        EXPECT_GE(count, last);
        last = count;
    }
    void ended() override { ++ends; }
};

class StringSink final : public ByteSink {
public:
    std::string bytes;
    std::size_t failAfter = std::string::npos;
    std::atomic<std::size_t> received{0};  // for another thread to watch
    bool write(const char* data, std::size_t size) override {
        if (bytes.size() + size > failAfter) return false;
        bytes.append(data, size);
        received = bytes.size();
        return true;
    }
};

std::string body(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131) >> 3);
    return s;
}

}  // namespace

TEST(HttpClient, GetsTextAndStreamsWithItsHeadersAndWorkEvents) {
    CatalogueServer server;
    server.setCatalogue("<Languages></Languages>");
    const std::string data = body(3 * 1024 * 1024 + 17);
    server.setFile("/f.avi", data);

    RecordingClient client;
    EXPECT_EQ(client.get(server.catalogueURL()), "<Languages></Languages>");
    EXPECT_EQ(server.lastHeader("/movies.xml", "User-Agent"), "KQ4Loader");
    EXPECT_EQ(server.lastHeader("/movies.xml", "Accept"), "text/html, */*");

    StringSink sink;
    client.get(server.baseURL() + "/f.avi", sink);
    EXPECT_EQ(sink.bytes, data);
    EXPECT_EQ(client.getResponseInfo().contentLength, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(client.expected, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(client.last, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(client.starts, 2);
    EXPECT_EQ(client.ends, 2);
}

TEST(HttpClient, FollowsRedirectsAndReadsBodiesWithoutLength) {
    CatalogueServer server;
    server.setFile("/real.avi", body(1000));
    server.setFile("/moved.avi", "unused");
    server.setFault("/moved.avi", Fault::redirect("/real.avi"));
    server.setFile("/chunked.avi", body(70000));
    server.setFault("/chunked.avi", Fault::chunked());

    HttpClient client;
    StringSink sink;
    client.get(server.baseURL() + "/moved.avi", sink);
    EXPECT_EQ(sink.bytes, body(1000));
    EXPECT_EQ(client.getResponseInfo().contentLength, 1000);

    StringSink chunked;
    client.get(server.baseURL() + "/chunked.avi", chunked);
    EXPECT_EQ(chunked.bytes, body(70000));
    EXPECT_EQ(client.getResponseInfo().contentLength, 0);
}

TEST(HttpClient, FailuresAreErrors) {
    CatalogueServer server;
    server.setFile("/gone.avi", body(10));
    server.setFault("/gone.avi", Fault::failWith(500));
    server.setFile("/short.avi", body(500000));
    server.setFault("/short.avi", Fault::drop(100000));

    HttpClient client;
    StringSink sink;
    EXPECT_THROW(client.get(server.baseURL() + "/gone.avi", sink), HttpError);
    EXPECT_THROW(client.get(server.baseURL() + "/missing.avi"), HttpError);
    EXPECT_THROW(client.get(server.baseURL() + "/short.avi", sink), HttpError);
    EXPECT_THROW(client.get("http://127.0.0.1:1/movies.xml"), HttpError);

    server.setFile("/fine.avi", body(300000));
    StringSink full;
    full.failAfter = 1000;
    EXPECT_THROW(client.get(server.baseURL() + "/fine.avi", full), StreamError);
    StringSink again;  // the client is usable after every failure
    client.get(server.baseURL() + "/fine.avi", again);
    EXPECT_EQ(again.bytes.size(), 300000u);
}

TEST(HttpClient, DisconnectBreaksABlockedTransferAtOnce) {
    CatalogueServer server;
    server.setFile("/stall.avi", body(200000));
    server.setFault("/stall.avi", Fault::stall(50000));
    HttpClient client;
    client.disconnect();  // before any transfer: changes nothing later

    StringSink stalled;
    auto result = std::async(std::launch::async, [&] {
        try {
            client.get(server.baseURL() + "/stall.avi", stalled);
        } catch (const HttpError&) {
            return stalled.bytes.size();
        }
        return std::size_t(0);
    });
    // Blocked once every byte before the stall has arrived.
    ASSERT_TRUE(vemlis::testing::waitUntil([&] { return stalled.received.load() == 50000; }));
    QElapsedTimer timer;
    timer.start();
    client.disconnect();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(timer.elapsed(), 10000);  // at once, where the server would stall for 30 s
    EXPECT_EQ(result.get(), 50000u);

    server.clearFault("/stall.avi");
    StringSink sink;
    client.get(server.baseURL() + "/stall.avi", sink);
    EXPECT_EQ(sink.bytes.size(), 200000u);
}

TEST(HttpClient, ASpeedLimitHoldsBackEveryConnectionAndAStopEndsItsWaitAtOnce) {
    CatalogueServer server;
    const std::string data = body(8 << 20);
    server.setFile("/f.avi", data);
    const std::string url = server.baseURL() + "/f.avi";
    // Tells when a transfer has begun taking bytes: a disconnect before it would not concern it.
    struct Counting final : HttpClient, TransferObserver {
        Counting() { setObserver(this); }
        std::atomic<std::int64_t> taken{0};
        void started(std::int64_t) override { taken = 0; }
        void reached(std::int64_t count) override { taken = count; }
        void ended() override {}
    } client;
    client.setSpeedLimit(64 * 1024);
    const auto brokenOffAfter = [&](auto transfer) {
        client.taken = 0;
        auto result = std::async(std::launch::async, [&] {
            try {
                transfer();
            } catch (const HttpError& error) {
                return error.kind;
            }
            return HttpError::Kind::network;
        });
        // Broken off once its bytes flow, and so the limit holds the transfer back.
        EXPECT_TRUE(vemlis::testing::waitUntil([&] { return client.taken.load() > 0; }));
        client.disconnect();
        // At once, where the limit would take two minutes over the file.
        EXPECT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(result.get(), HttpError::Kind::brokenOff);
    };
    StringSink one;
    brokenOffAfter([&] { client.get(url, one); });
    EXPECT_LT(one.bytes.size(), data.size() / 4);
    EXPECT_EQ(one.bytes, data.substr(0, one.bytes.size()));

    struct Counted final : OffsetSink {
        bool writeAt(std::int64_t, const char*, std::size_t) override { return true; }
    } nowhere;
    std::vector<Segment> segments;
    for (int i = 0; i < 4; ++i) segments.push_back({std::int64_t(data.size()) * i / 4, std::int64_t(data.size()) * (i + 1) / 4, 0});
    const std::string validator = client.getResponseInfo().validator;
    brokenOffAfter([&] { client.getSegments(url, validator, segments, nowhere, 4); });
    std::int64_t arrived = 0;
    for (const Segment& s : segments) arrived += s.done;
    EXPECT_LT(arrived, std::int64_t(data.size()) / 4);

    client.setSpeedLimit(0);  // lifted: whole again at full speed
    StringSink whole;
    client.get(url, whole);
    EXPECT_EQ(whole.bytes, data);
}

TEST(HttpClient, AStalledServerFailsAfterTheStallTimeout) {
    CatalogueServer server;
    server.setFile("/stall.avi", body(100000));
    server.setFault("/stall.avi", Fault::stall(1000));
    HttpClient client;
    client.setStallTimeout(1);
    StringSink sink;
    EXPECT_THROW(client.get(server.baseURL() + "/stall.avi", sink), HttpError);
}

TEST(SegmentPlan, SplitsAnyLengthAndSharesTheLargestRestUntilARefusal) {
    // Equal parts that cover the file, also where length times count would overflow.
    for (const std::int64_t length : {std::int64_t(10), std::int64_t(20) << 20, std::int64_t(4'000'000'000'000'000'000)}) {
        const std::vector<Segment> parts = SegmentPlan::split(length, 4);
        ASSERT_EQ(parts.size(), 4u);
        EXPECT_EQ(parts.front().from, 0);
        EXPECT_EQ(parts.back().to, length);
        for (std::size_t i = 1; i < parts.size(); ++i) EXPECT_EQ(parts[i].from, parts[i - 1].to) << length;
        EXPECT_LE(parts.back().to - parts.back().from - (parts.front().to - parts.front().from), 1);
    }
    const std::int64_t mib = 1 << 20;
    std::vector<Segment> segments{{0, 8 * mib, 8 * mib}, {8 * mib, 16 * mib, mib}, {16 * mib, 40 * mib, 0}};
    SegmentPlan plan(segments, 3);
    EXPECT_EQ(plan.next(0), 1u);  // the finished one is skipped
    EXPECT_EQ(plan.next(1), 2u);
    // Nothing is left unassigned: the third connection takes the second half of the largest rest.
    EXPECT_EQ(plan.next(2), 3u);
    EXPECT_EQ(segments[2].to, 28 * mib);
    EXPECT_EQ(segments[3].from, 28 * mib);
    EXPECT_EQ(segments[3].to, 40 * mib);
    EXPECT_FALSE(plan.next(3).has_value());  // as many as allowed
    plan.ended(3);  // refused: its part goes back, and one connection fewer from now on
    plan.refused(2);
    EXPECT_FALSE(plan.next(2).has_value());
    EXPECT_EQ(plan.next(1), 3u);
    // Rests under two steals are not shared.
    std::vector<Segment> small{{0, mib, 0}};
    SegmentPlan few(small, 2);
    EXPECT_EQ(few.next(0), 0u);
    EXPECT_FALSE(few.next(1).has_value());
}

TEST(HttpClient, RangesValidatorsRetryAfterAndLimits) {
    CatalogueServer server;
    const std::string first = body(100000);
    server.setFile("/f.avi", first);
    const std::string url = server.baseURL() + "/f.avi";
    HttpClient client;
    StringSink whole;
    client.get(url, whole);
    const ResponseInfo info = client.getResponseInfo();
    EXPECT_EQ(info.status, 200);
    EXPECT_EQ(info.totalLength, 100000);
    ASSERT_FALSE(info.validator.empty());

    StringSink rest;
    client.get(url, rest, {60000, info.validator});
    const ResponseInfo part = client.getResponseInfo();
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.rangeStart, 60000);
    EXPECT_EQ(part.totalLength, 100000);
    EXPECT_EQ(rest.bytes, first.substr(60000));

    // Another version of the file: the old validator gets the whole new file.
    std::string second = first;
    second[0] = 'x';
    server.setFile("/f.avi", second);
    StringSink again;
    client.get(url, again, {60000, info.validator});
    EXPECT_EQ(client.getResponseInfo().status, 200);
    EXPECT_EQ(again.bytes, second);

    server.setFault("/f.avi", Fault::busy(503, 7));
    try {
        client.get(url, again);
        ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.status, 503);
        EXPECT_EQ(error.retryAfter, 7);
        EXPECT_EQ(reasonOf(error), "The server is busy (503)");
    }
    server.clearFault("/f.avi");
    try {
        client.get(url, 99999);  // one byte more than allowed
        ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind, HttpError::Kind::tooLarge);
    }
    EXPECT_EQ(client.get(url, 100000).size(), 100000u);
}

TEST(ResponseCheck, ContentRangeRetryAfterAndValidatorsAreReadStrictly) {
    const auto range = parseContentRange("bytes 100-199/1000");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, 100);
    EXPECT_EQ(range->last, 199);
    EXPECT_EQ(range->total, 1000);
    EXPECT_EQ(parseContentRange("bytes 0-0/*")->total, -1);
    for (const char* bad : {"", "bytes", "bytes */1000", "bytes 5-4/10", "bytes 0-10/10", "items 0-1/2", "bytes -1-2/3",
                            "bytes 1-2/3x", "bytes 99999999999999999999-1/2", "bytes 1 -2/3"})
        EXPECT_FALSE(parseContentRange(bad)) << bad;

    EXPECT_EQ(parseRetryAfter("120", 0), 120);
    EXPECT_EQ(parseRetryAfter("99999999", 0), 86400);
    EXPECT_EQ(parseRetryAfter("Thu, 01 Jan 1970 00:01:40 GMT", 40), 60);
    EXPECT_EQ(parseRetryAfter("Thu, 01 Jan 1970 00:01:40 GMT", 500), 0);  // in the past: at once
    for (const char* bad : {"", "-5", "soon", "Thu, 32 Jan 1970 00:01:40 GMT", "1.5"}) EXPECT_EQ(parseRetryAfter(bad, 0), -1) << bad;

    // Sent back in If-Range: a strong tag; with no tag, a date a second before the answer's.
    const char* const date = "Mon, 01 Jan 2024 10:00:00 GMT";
    const char* const later = "Mon, 01 Jan 2024 10:00:01 GMT";
    EXPECT_EQ(rangeValidator("\"t\"", date, date), "\"t\"");
    EXPECT_EQ(rangeValidator("W/\"t\"", date, later), "");
    EXPECT_EQ(rangeValidator("", date, later), date);
    for (const char* answered : {date, "", "Mon, 01 Jan 2024 09:59:59 GMT", "yesterday"})
        EXPECT_EQ(rangeValidator("", date, answered), "") << answered;
    EXPECT_EQ(cleanValidator(" \"abc\" "), "\"abc\"");
    EXPECT_EQ(cleanValidator("W/\"x y\""), "W/\"x y\"");
    for (const std::string& bad : {std::string("\"a\"\rX-Injected: yes"), std::string("\"a\nb\""), std::string("\"a\0b\"", 5),
                                  std::string(2000, 'e'), std::string("\"\xc3\xa4\"")})
        EXPECT_EQ(cleanValidator(bad), "") << bad;
}

TEST(ResponseCheck, APartialAnswerMustBeExactlyWhatWasAsked) {
    const RangeAsked rest{1000, -1, 5000, "\"v1\""};
    EXPECT_EQ(checkPartial(rest, "bytes 1000-4999/5000", 4000, "\"v1\""), PartialVerdict::ok);
    EXPECT_EQ(checkPartial(rest, "bytes 1000-4999/5000", -1, "\"v1\""), PartialVerdict::ok);
    EXPECT_EQ(checkPartial(rest, "bytes 1000-4999/5000", 4000, "\"v2\""), PartialVerdict::otherVersion);
    EXPECT_EQ(checkPartial(rest, "bytes 1000-4999/5000", 4000, ""), PartialVerdict::otherVersion);
    for (const char* range : {"bytes 0-4999/5000", "bytes 5096-9095/10000", "bytes 1000-1999/5000", "bytes 1000-5999/6000",
                              "bytes 1000-4999/*", "garbage"})
        EXPECT_EQ(checkPartial(rest, range, -1, "\"v1\""), PartialVerdict::wrongRange) << range;
    EXPECT_EQ(checkPartial(rest, "bytes 1000-4999/5000", 3999, "\"v1\""), PartialVerdict::wrongRange);
    const RangeAsked segment{4096, 8191, 0, "\"v1\""};  // length unknown: any total that holds it
    EXPECT_EQ(checkPartial(segment, "bytes 4096-8191/9000", 4096, "\"v1\""), PartialVerdict::ok);
    EXPECT_EQ(checkPartial(segment, "bytes 4096-8190/9000", 4095, "\"v1\""), PartialVerdict::wrongRange);
    EXPECT_TRUE(isIdentityEncoding(""));
    EXPECT_TRUE(isIdentityEncoding(" Identity "));
    EXPECT_FALSE(isIdentityEncoding("gzip"));
    EXPECT_TRUE(isIdentityEncoding("identity, identity"));
    EXPECT_FALSE(isIdentityEncoding("gzip, identity"));  // two header lines, joined

    // The one check of both ways of fetching: a whole transfer (a 200 is the file) and a
    // segment (nothing but its range), with the bytes as the file holds them or not.
    const auto verdict = [&](long status, const char* encoding, const RangeAsked* asked, bool identityOnly, bool rangeOnly) {
        return checkAnswer(Answer{status, encoding, "bytes 1000-4999/5000", 4000, "\"v1\""}, asked, identityOnly, rangeOnly);
    };
    EXPECT_EQ(verdict(200, "", nullptr, true, false), AnswerVerdict::ok);
    EXPECT_EQ(verdict(200, "", &rest, true, false), AnswerVerdict::ok);  // the whole file instead of the rest
    EXPECT_EQ(verdict(200, "", &rest, true, true), AnswerVerdict::rangesIgnored);
    EXPECT_EQ(verdict(204, "", &rest, true, true), AnswerVerdict::wrongRange);
    EXPECT_EQ(verdict(206, "", nullptr, true, false), AnswerVerdict::wrongRange);  // a part nobody asked for
    EXPECT_EQ(verdict(206, "", &rest, true, true), AnswerVerdict::ok);
    EXPECT_EQ(verdict(206, "gzip, identity", &rest, true, true), AnswerVerdict::encoded);
    EXPECT_EQ(verdict(200, "gzip", nullptr, true, false), AnswerVerdict::encoded);
    EXPECT_EQ(verdict(200, "gzip", nullptr, false, false), AnswerVerdict::ok);  // the list of episodes, decoded
    EXPECT_EQ(verdict(503, "gzip", &rest, true, true), AnswerVerdict::ok);  // a status is told after the transfer
    const RangeAsked other{1000, -1, 5000, "\"v0\""};
    EXPECT_EQ(verdict(206, "", &other, true, false), AnswerVerdict::otherVersion);
}

TEST(HttpClient, TheLengthIsKnownBeforeTheFirstByteOfAStallingAnswer) {
    CatalogueServer server;
    server.setFile("/f.avi", body(500000));
    server.setFault("/f.avi", Fault::stall(0));
    struct Client final : HttpClient, TransferObserver {
        Client() { setObserver(this); }
        std::atomic<std::int64_t> expected{-1};
        void started(std::int64_t e) override { expected = e; }
        void reached(std::int64_t) override {}
        void ended() override {}
    } client;
    StringSink sink;
    std::thread transfer([&] {
        try {
            client.get(server.baseURL() + "/f.avi", sink);
        } catch (const HttpError&) {
        }
    });
    EXPECT_TRUE(vemlis::testing::waitUntil([&] { return client.expected == 500000; }, 5000));
    client.disconnect();
    transfer.join();
}

namespace {

// An https server on 127.0.0.1 with a certificate of its own, made for the test: /f.avi, and
// /down.avi that redirects to the same file over plain http.
struct TlsServer {
    vemlis::testing::TempDir dir;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;

    explicit TlsServer(const std::string& plainURL) {
        const std::string cert = (dir / "cert.pem").string();
        const std::string key = (dir / "key.pem").string();
        const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                                 "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                 key + "' -out '" + cert + "' 2>/dev/null";
        if (std::system(make.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
        server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        server->Get("/f.avi", [](const httplib::Request&, httplib::Response& r) { r.set_content("secret bytes", "video/x-msvideo"); });
        server->Get("/down.avi", [plainURL](const httplib::Request&, httplib::Response& r) { r.set_redirect(plainURL, 302); });
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
    }
    ~TlsServer() {
        server->stop();
        thread.join();
    }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port) + path; }
    std::string certificate() const { return (dir / "cert.pem").string(); }
};

}  // namespace

TEST(HttpClient, AnUntrustedCertificateIsToldWithItsHost) {
    CatalogueServer plain;
    TlsServer tls(plain.baseURL() + "/f.avi");
    ::unsetenv("SSL_CERT_FILE");
    HttpClient client;
    StringSink sink;
    try {
        client.get(tls.url("/f.avi"), sink);
        ADD_FAILURE() << "a self-signed certificate was trusted";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind, HttpError::Kind::certificate);
        EXPECT_EQ(reasonOf(error).rfind("Secure connection to 127.0.0.1", 0), 0u) << reasonOf(error);
    }
    EXPECT_TRUE(sink.bytes.empty());
}

TEST(HttpClient, AnAuthorityFromSslCertFileIsTrustedAndHttpsNeverFallsToHttp) {
    CatalogueServer plain;
    plain.setFile("/f.avi", "plain bytes");
    TlsServer tls(plain.baseURL() + "/f.avi");
    ::setenv("SSL_CERT_FILE", tls.certificate().c_str(), 1);
    HttpClient client;
    StringSink sink;
    client.get(tls.url("/f.avi"), sink);
    EXPECT_EQ(sink.bytes, "secret bytes");
    StringSink down;
    try {
        client.get(tls.url("/down.avi"), down);
        ADD_FAILURE() << "followed a redirect from https to http";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind, HttpError::Kind::redirect);
    }
    EXPECT_EQ(plain.requests("/f.avi"), 0);
    ::unsetenv("SSL_CERT_FILE");
}

TEST(HttpClient, TheEnvironmentsProxiesAreUsedAsCurlUsesThem) {
    CatalogueServer proxy;  // sees the whole address in its request line
    CatalogueServer direct;
    direct.setFile("/f.avi", "direct bytes");
    // The exceptions the environment names are set aside, so that the request surely goes to
    // the proxy (and never to a name server).
    std::vector<std::pair<std::string, std::string>> kept;
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        kept.emplace_back(name, value ? value : "");
        ::unsetenv(name);
    }
    ::setenv("http_proxy", proxy.baseURL().c_str(), 1);
    HttpClient client;
    StringSink sink;
    EXPECT_THROW(client.get("http://movies.example/f.avi", sink), HttpError);  // the proxy has no such file
    EXPECT_EQ(proxy.requests("http://movies.example/f.avi"), 1);
    // A proxy that wants credentials says so, for plain requests and for tunnels alike.
    const std::string wanted = "The proxy asks for a user name and password (407): give them in its address, as in "
                               "http_proxy=http://user:password@host:port";
    proxy.setFile("http://movies.example/f.avi", "the file");
    proxy.setFault("http://movies.example/f.avi", Fault::failWith(407));
    try {
        client.get("http://movies.example/f.avi", sink);
        ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
        EXPECT_EQ(reasonOf(error), wanted);
    }
    const vemlis::testing::LoopbackSocket tunnels(true);  // httplib takes no CONNECT
    ASSERT_NE(tunnels.port, 0);
    std::thread refuser([&tunnels] {
        const int peer = ::accept(tunnels.fd, nullptr, nullptr);
        char request[4096];
        (void)!::read(peer, request, sizeof request);
        const std::string answer = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                                   "Content-Length: 0\r\n\r\n";
        (void)!::write(peer, answer.data(), answer.size());
        ::close(peer);
    });
    ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(tunnels.port)).c_str(), 1);
    try {
        client.get("https://movies.example/f.avi", sink);
        ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
        EXPECT_EQ(reasonOf(error), wanted);
    }
    refuser.join();
    ::unsetenv("https_proxy");

    ::setenv("no_proxy", "127.0.0.1", 1);
    client.get(direct.baseURL() + "/f.avi", sink);
    EXPECT_EQ(sink.bytes, "direct bytes");
    ::unsetenv("http_proxy");
    for (const auto& [name, value] : kept) ::setenv(name.c_str(), value.c_str(), 1);
}
