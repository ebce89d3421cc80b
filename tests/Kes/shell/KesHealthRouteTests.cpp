/*
 * Checks the "health" route at three depths: its plain functions for the headers and the facts,
 * its request handler called directly, and the route behind a real HTTP server on a local socket.
 * The facts come from a fake bundle's info dictionary, a fake workspace that knows the running
 * program's name, and a clock. A test sets the dictionary before it makes a route or asks one. The
 * tests also watch how often the workspace is asked and whether an answer can be given while the
 * main thread is blocked.
 */
#include "Kes/shell/KesHealthRoute.h"

#include "Kes/extensions/HttpTestClient.h"
#include "Kes/extensions/KesHttpServer.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/HVSupportUtils.h"
#include "XVKit/XVDefaults.h"

#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/workspace/fake/FakeWorkspace.h"

#include <QCoreApplication>

#include <QJsonDocument>
#include <QJsonObject>

#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// One request on a blocking socket of the calling thread, which runs no event loop meanwhile; the
// answer's first bytes, or nothing when the guard ran out.
QByteArray answerWithoutTheEventLoop(quint16 port, const QByteArray &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval guard{10, 0}; // only guards against a hang
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray received;
    // MSG_NOSIGNAL turns a connection closed by the server into a failed send; otherwise SIGPIPE
    // could end the whole test program.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buffer[4096];
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means that the server closed the connection, a negative count an error or the
        // elapsed guard. Neither may reach the constructor as a size: QByteArray takes a negative
        // one as "read up to the terminating zero", and this buffer need not have one.
        if (count > 0)
            received = QByteArray(buffer, count);
    }
    ::close(fd);
    return received;
}

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(KesHealthRoute, CorsHeadersOnlyForTheMakersSite)
{
    struct Case {
        QVariant origin; // invalid: no Origin header
        bool allowed;
    };
    // The origin has to match as a whole: the allowed value with a slash or a longer host name
    // after it is refused, so a comparison by prefix would fail here. "null" is the text browsers
    // send for a page without a usable origin, and QVariant(3000) is a value that is not text at
    // all.
    const std::vector<Case> cases = {
        {HVSupportUtils::makerWebHost(), true},
        // A page of any local development server may not read the versions and the system's name.
        {s("http://localhost:3000"), false},
        {s("http://localhost:58906"), false},
        {s("http://localhost"), false},
        {s("http://127.0.0.1:3000"), false},
        {HVSupportUtils::makerWebHost() + s("/"), false},
        {HVSupportUtils::makerWebHost() + s(".evil.example"), false},
        {s("http://harrowind.com"), false},
        {s("https://evil.example"), false},
        {s("null"), false},
        {QVariant(3000), false},
        {QVariant(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.origin.toString().toStdString());
        QVariantMap request{{s("Host"), s("localhost:58906")}};
        // An invalid origin leaves the key out of the map, which differs from a header with an
        // empty value.
        if (c.origin.isValid())
            request.insert(s("Origin"), c.origin);
        const QVariantMap cors = KesHealthRoute::corsHeadersForRequestHeaders(request);
        if (c.allowed) {
            EXPECT_EQ(cors, (QVariantMap{{s("Access-Control-Allow-Origin"), c.origin},
                                         {s("Access-Control-Allow-Private-Network"), s("true")},
                                         {s("Vary"), s("Origin")}}));
        } else {
            // Vary stays even when leave is refused. Without it a cache could hand the answer made
            // for one origin to a page of another.
            EXPECT_EQ(cors, (QVariantMap{{s("Vary"), s("Origin")}}));
        }
    }
    // Header names from other callers may come in another case.
    EXPECT_TRUE(KesHealthRoute::corsHeadersForRequestHeaders({{s("origin"), HVSupportUtils::makerWebHost()}})
                    .contains(s("Access-Control-Allow-Origin")));
}

// Gives each test its own bundle, workspace and defaults, so that the facts do not depend on the
// machine's settings or desktop. The tests fill the bundle through useInfo, since SetUp leaves its
// dictionary alone.
class KesHealthRouteTest : public ::testing::Test {
protected:
    void useInfo(const QVariantMap &info)
    {
        m_bundle->setInfoDictionary(info);
        // The reset follows the new dictionary, so what HVAppInfo reads next comes from it. A test
        // can therefore call this twice and see both sets of facts.
        HVAppInfo::resetForTesting();
    }

    void SetUp() override
    {
        // Defaults held in memory keep the tests away from the settings of the user who runs them.
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
        // Some tests name this class under HVAppInfoProviderClass in their dictionary, so it is
        // registered before any of them runs.
        KesAppInfo::registerProviderClass();
        platform::Workspace::setShared(m_workspace);
    }
    void TearDown() override
    {
        // The shared places are emptied while the fixture's members still exist, so the next test
        // does not start with this one's fakes.
        platform::Workspace::setShared(nullptr);
        HVAppInfo::resetForTesting();
        XVDefaults::setDefaultsForTesting(nullptr);
    }

    std::shared_ptr<platform::FakeBundle> m_bundle = std::make_shared<platform::FakeBundle>();
    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
    // Has to stay below m_bundle: members are initialised in the order of their declaration, and
    // this one takes the bundle that m_bundle already holds.
    platform::ScopedMainBundle m_mainBundle{m_bundle};
};

TEST_F(KesHealthRouteTest, TellsWhichBuildRuns)
{
    useInfo({{s("HVAppInfoProviderClass"), KesAppInfo::className()},
             {s("CFBundleIdentifier"), s("com.harrowind.kestrix")},
             {s("CFBundleShortVersionString"), s("1.2.3")},
             {s("CFBundleVersion"), s("3942")},
             {s("HarrowindReleaseChannel"), s("Beta")},
             {s("HarrowindReleaseEdition"), s("Standalone")}});
    // The start lies 3600 s and 100 ms back. Whole seconds are counted, so the uptime reads 3600,
    // and about 900 ms may pass before it would turn to 3601.
    const KesHealthRoute route(QDateTime::currentDateTimeUtc().addMSecs(-3'600'100));
    const QVariantMap health = route.healthObject();
    EXPECT_EQ(health.value(s("application")), s("com.harrowind.kestrix"));
    // The dictionary says "Beta" and "Standalone"; the answer gives both in lower case.
    EXPECT_EQ(health.value(s("releaseChannel")), s("beta"));
    EXPECT_EQ(health.value(s("releaseEdition")), s("standalone"));
    EXPECT_EQ(health.value(s("versionString")), s("1.2.3"));
    EXPECT_EQ(health.value(s("versionNumber")), QVariant(qint64(3942)));
    EXPECT_EQ(health.value(s("osVersion")), HVSupportUtils::systemVersionDescription());
    EXPECT_EQ(health.value(s("hardwareModel")), HVSupportUtils::hardwareModel());
    EXPECT_EQ(health.value(s("uptimeSeconds")), QVariant(qint64(3600)));
    // The eight facts above are the whole object, so a new one has to be added here on purpose.
    EXPECT_EQ(health.size(), 8);
}

TEST_F(KesHealthRouteTest, NamesTheRunningProgramAndTheLeadingBuildNumber)
{
    // The program as the workspace knows it wins over the bundle's own identifier.
    m_workspace->launch({qint32(QCoreApplication::applicationPid()), s("com.example.renamed"), s("Renamed"),
                         QString(), true});
    useInfo({{s("CFBundleIdentifier"), s("com.harrowind.kestrix")}, {s("CFBundleVersion"), s("1234.5")}});
    const QVariantMap health = KesHealthRoute(QDateTime::currentDateTimeUtc()).healthObject();
    EXPECT_EQ(health.value(s("application")), s("com.example.renamed"));
    // Only the digits at the start count: "1234.5" gives 1234, and "39a" below gives 39. A version
    // without leading digits gives null, as a later test shows with "beta".
    EXPECT_EQ(health.value(s("versionNumber")), QVariant(qint64(1234)));
    useInfo({{s("CFBundleVersion"), s("39a")}});
    EXPECT_EQ(KesHealthRoute(QDateTime::currentDateTimeUtc()).healthObject().value(s("versionNumber")),
              QVariant(qint64(39)));
}

TEST_F(KesHealthRouteTest, LooksAtTheDesktopOnceAndThenFollowsItsOwnWindows)
{
    useInfo(
        {{s("CFBundleIdentifier"), s("com.harrowind.kestrix")}, {s("CFBundleShortVersionString"), s("2.0")}});
    const qint32 ownPid = qint32(QCoreApplication::applicationPid());
    // Held by pointer so that the test can destroy the route before its end, while the workspace
    // lives on.
    auto route = std::make_unique<KesHealthRoute>(QDateTime::currentDateTimeUtc());
    // Asks through the request handler, as the server would, and reads the name from the JSON
    // body. The version is checked on the way, so a change of name must not lose the other facts.
    const auto application = [&] {
        const std::optional<QVariantMap> answer =
            route->handleHttpRequestUrl(QUrl(s("http://localhost/health")), s("GET"), {}, {});
        // A refused request has no value; the empty map then gives an empty object and a failed
        // expectation, where reading the missing value directly would be undefined.
        const QJsonObject object =
            QJsonDocument::fromJson(answer.value_or(QVariantMap{}).value(s("body")).toString().toUtf8())
                .object();
        EXPECT_EQ(object.value(s("versionString")).toString(), s("2.0"));
        return object.value(s("application")).toString();
    };
    EXPECT_EQ(application(), s("com.harrowind.kestrix"));
    EXPECT_EQ(application(), s("com.harrowind.kestrix"));
    EXPECT_EQ(application(), s("com.harrowind.kestrix"));
    // A real workspace reads every listed window and process for this question: once, not per answer.
    EXPECT_EQ(m_workspace->applicationForPidCalls(), 1);

    // The program's windows appear on the desktop under another name, and go again.
    m_workspace->launch({ownPid, s("com.example.renamed"), s("Renamed"), QString(), false});
    // The route learns the new name from the workspace's notice of the launch. The count of
    // look-ups, checked again below, stays at 1.
    EXPECT_EQ(application(), s("com.example.renamed"));
    m_workspace->launch({ownPid + 100000, s("org.example.other"), s("Other"), QString(), true});
    m_workspace->activate(ownPid + 100000);
    // Another program was started and brought to the front, but its pid is not the route's own, so
    // the name stays.
    EXPECT_EQ(application(), s("com.example.renamed"));
    m_workspace->terminate(ownPid);
    // With the program's own entry gone the answer falls back to the bundle's identifier.
    EXPECT_EQ(application(), s("com.harrowind.kestrix"));
    EXPECT_EQ(m_workspace->applicationForPidCalls(), 1);

    // A route that is gone hears nothing more.
    route.reset();
    // No expectation follows: the notice must simply not reach the destroyed route, where a
    // callback still registered would use freed memory.
    m_workspace->launch({ownPid, s("com.example.late"), s("Late"), QString(), true});
}

// The answer's text is kept between requests, but never past a change of what it says.
TEST_F(KesHealthRouteTest, AKeptAnswerFollowsTheSecondsAndTheName)
{
    useInfo({{s("CFBundleIdentifier"), s("com.harrowind.kestrix")}});
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
    KesHealthRoute route(start);
    qint64 elapsedMs = 0;
    // The clock reads elapsedMs by reference, so setting that variable moves the time without any
    // waiting.
    route.setNowForTesting([&] { return start.addMSecs(elapsedMs); });
    const auto answer = [&] {
        const std::optional<QVariantMap> reply =
            route.handleHttpRequestUrl(QUrl(s("http://localhost/health")), s("GET"), {}, {});
        const QJsonObject object =
            QJsonDocument::fromJson(reply.value_or(QVariantMap{}).value(s("body")).toString().toUtf8())
                .object();
        return std::make_pair(object.value(s("application")).toString(),
                              object.value(s("uptimeSeconds")).toInt(-1));
    };
    // The uptime turns at the full second: 999 ms gives 0 and 1000 ms gives 1. At 1500 ms the
    // second is still 1 but the name is new, so a kept text checked against the seconds alone
    // would be out of date. At -5000 ms the clock is before the start and the uptime stops at 0.
    const struct {
        qint64 elapsedMs;
        bool renamed;
        std::pair<QString, int> expected;
    } steps[] = {
        {0, false, {s("com.harrowind.kestrix"), 0}},    {999, false, {s("com.harrowind.kestrix"), 0}},
        {1000, false, {s("com.harrowind.kestrix"), 1}}, {1500, true, {s("com.example.renamed"), 1}},
        {61'000, true, {s("com.example.renamed"), 61}}, {-5000, true, {s("com.example.renamed"), 0}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.elapsedMs);
        elapsedMs = step.elapsedMs;
        // The launch comes before the question, so the very next answer has to carry the new name.
        if (step.renamed)
            m_workspace->launch({qint32(QCoreApplication::applicationPid()), s("com.example.renamed"),
                                 s("Renamed"), QString(), true});
        EXPECT_EQ(answer(), step.expected);
    }
}

TEST_F(KesHealthRouteTest, UptimeIsZeroInTheFirstSecond)
{
    useInfo({});
    const KesHealthRoute justStarted(QDateTime::currentDateTimeUtc());
    EXPECT_EQ(justStarted.healthObject().value(s("uptimeSeconds")), QVariant(qint64(0)));
    // A clock set back since the start does not make the uptime negative.
    const KesHealthRoute future(QDateTime::currentDateTimeUtc().addSecs(60));
    // The start is 60 s ahead, which would give about -60 without the lower limit.
    EXPECT_EQ(future.healthObject().value(s("uptimeSeconds")), QVariant(qint64(0)));
}

TEST_F(KesHealthRouteTest, UnknownFactsAreNullInAValidAnswer)
{
    // Two values are present but unusable: a build number without leading digits and a channel the
    // route does not know. The identifier, edition and version text are missing. All five have to
    // come out as null, not as the raw text.
    useInfo({{s("CFBundleVersion"), s("beta")}, {s("HarrowindReleaseChannel"), s("Nightly")}});
    KesHealthRoute route(QDateTime::currentDateTimeUtc());
    const std::optional<QVariantMap> answer =
        route.handleHttpRequestUrl(QUrl(s("http://localhost/health")), s("GET"), {}, {});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value(s("status")), QVariant(200));
    EXPECT_EQ(answer->value(s("contentType")), s("application/json"));
    // No origin: only the note that the answer depends on it.
    EXPECT_EQ(answer->value(s("headers")), (QVariantMap{{s("Vary"), s("Origin")}}));

    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(answer->value(s("body")).toString().toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonObject object = json.object();
    for (const char *key :
         {"application", "releaseChannel", "releaseEdition", "versionString", "versionNumber"}) {
        // The key stays in the object with a JSON null, so a reader can tell an unknown fact from
        // a field that does not exist.
        ASSERT_TRUE(object.contains(s(key))) << key;
        EXPECT_TRUE(object.value(s(key)).isNull()) << key;
    }
    // The -1 stands in for a missing or non-numeric value, so a 0 here is a real answer.
    EXPECT_EQ(object.value(s("uptimeSeconds")).toInt(-1), 0);
}

// At start-up the main thread is busy for a while after the route is registered: a tool's very first
// request is answered meanwhile, here while the main thread waits in that request, with the facts as
// they are.
TEST_F(KesHealthRouteTest, TheFirstRequestNeedsNoMainThread)
{
    useInfo(
        {{s("CFBundleIdentifier"), s("com.harrowind.kestrix")}, {s("CFBundleShortVersionString"), s("1.0")}});
    // Port 0 lets the system pick a free one; server.port() tells which after the start.
    KesHttpServer server(0);
    server.registerHandler(s("health"), false,
                           std::make_shared<KesHealthRoute>(QDateTime::currentDateTimeUtc()));
    ASSERT_TRUE(server.start());
    // This call blocks the main thread until the answer is there. If the route handed work to that
    // thread, each would wait for the other until the 10 s guard ran out, and the answer would be
    // empty.
    const QByteArray answer = answerWithoutTheEventLoop(
        server.port(),
        "GET /health HTTP/1.1\r\nHost: localhost:" + QByteArray::number(server.port()) + "\r\n\r\n");
    ASSERT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.constData();
    const QJsonObject object = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
    EXPECT_EQ(object.value(s("application")).toString(), s("com.harrowind.kestrix"));
    EXPECT_EQ(object.value(s("versionString")).toString(), s("1.0"));
    EXPECT_EQ(object.value(s("uptimeSeconds")).toInt(-1), 0);
    // The workspace was asked even for this first answer, so the name did not come from skipping
    // the look-up.
    EXPECT_EQ(m_workspace->applicationForPidCalls(), 1);
}

TEST_F(KesHealthRouteTest, AnswersThroughTheServerOnTheMainThread)
{
    useInfo({{s("HVAppInfoProviderClass"), KesAppInfo::className()},
             {s("CFBundleIdentifier"), s("com.harrowind.kestrix")},
             {s("CFBundleShortVersionString"), s("1.0")}});
    KesHttpServer server(0);
    server.registerHandler(s("health"), false,
                           std::make_shared<KesHealthRoute>(QDateTime::currentDateTimeUtc()));
    ASSERT_TRUE(server.start());
    kestest::HttpTestClient client(server.port());
    ASSERT_TRUE(client.connectToServer());

    // Content-Length: 0 states that no body follows, which matters for the POST below.
    const auto get = [&](const QByteArray &path, const QByteArray &origin, const QByteArray &method = "GET") {
        return client.request(method + " " + path +
                              " HTTP/1.1\r\nHost: localhost:" + QByteArray::number(server.port()) +
                              "\r\nOrigin: " + origin + "\r\nContent-Length: 0\r\n\r\n");
    };
    const QByteArray maker = HVSupportUtils::makerWebHost().toUtf8();
    // The route gives the same answer whatever the method, and the query after the path does not
    // change it.
    for (const QByteArray method : {"GET", "OPTIONS", "POST"}) {
        SCOPED_TRACE(method.constData());
        const std::optional<kestest::HttpTestResponse> response = get("/health?x=1", maker, method);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        // The route itself says "application/json", as the test of its handler shows; the charset
        // is added on the way through the server.
        EXPECT_EQ(response->header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(response->header("Access-Control-Allow-Origin"), maker);
        EXPECT_EQ(response->header("Access-Control-Allow-Private-Network"), "true");
        EXPECT_EQ(response->header("Vary"), "Origin");
        const QJsonObject object = QJsonDocument::fromJson(response->body).object();
        EXPECT_EQ(object.value(s("application")).toString(), s("com.harrowind.kestrix"));
        EXPECT_EQ(object.value(s("versionString")).toString(), s("1.0"));
    }

    // Once it has its facts the route needs no main thread: here the main thread waits in the request.
    EXPECT_TRUE(answerWithoutTheEventLoop(server.port(), "GET /health HTTP/1.1\r\nHost: localhost:" +
                                                             QByteArray::number(server.port()) + "\r\n\r\n")
                    .startsWith("HTTP/1.1 200 OK\r\n"));

    // A local page of another program gets the answer without leave to read it.
    std::optional<kestest::HttpTestResponse> response = get("/health", "http://localhost:3000");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    // An empty value stands for a header that was not sent. The status is still 200: it is the
    // browser that keeps the page from reading the answer.
    EXPECT_EQ(response->header("Access-Control-Allow-Origin"), QByteArray());
    EXPECT_EQ(response->header("Access-Control-Allow-Private-Network"), QByteArray());
    EXPECT_EQ(response->header("Vary"), "Origin");

    // Only the route's own path answers.
    for (const QByteArray path :
         {"/health/x", "/health/", "//health", "/%68ealth", "/HEALTH", "/health/../health"}) {
        SCOPED_TRACE(path.constData());
        // The paths are compared as sent: an escaped letter (%68 is "h"), other case, a doubled
        // slash or a ".." that would lead back to /health all miss. The allowed origin is sent
        // along, so the missing header shows that the 404 grants nothing even to that site.
        response = get(path, maker);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 404);
        EXPECT_EQ(response->header("Access-Control-Allow-Origin"), QByteArray());
        EXPECT_FALSE(response->body.contains("versionString"));
    }
}

} // namespace
