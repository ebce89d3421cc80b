// The "icon" route: method and specifier errors, icon errors as statuses, the PNG sizes and headers, the
// colour parameter's rrggbb[aa] form, answers over loopback (a time-out included), the PNG optimiser and
// the bound on what a stream of distinct requests keeps.

#include "IconTestSupport.h"

#include "Kes/extensions/HttpTestClient.h"
#include "Kes/extensions/KesHttpServer.h"
#include "XVKit/XVSystemQueries.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrlQuery>

namespace {

// Drives the icon route in two ways: get() calls the handler in process with a new KesIconServer
// per request, and one test sends real requests through a KesHttpServer to see the bytes a client
// gets. Since the server object lives for one call, whatever carries over between direct requests
// sits in static state, such as the KesIcon caches that the last test measures. The optimiser
// tests put a shell script in pngquant's place by changing the tool search folders, which are
// static too and stay changed until set again.
class KesIconServerTest : public icontest::IconFixture {};

// The query is pasted into the URL text, so callers must pass it percent-encoded already. A
// handler that gives no response yields an empty map, whose status reads as 0, so the caller's
// expectation fails instead of an empty optional being read.
QVariantMap get(const QString &query, const QString &method = QStringLiteral("GET"))
{
    KesIconServer server;
    const auto response =
        server.handleHttpRequestUrl(QUrl(QStringLiteral("http://127.0.0.1:1/icon?") + query), method, {}, {});
    return response.value_or(QVariantMap{});
}

TEST_F(KesIconServerTest, ErrorsAnswerPlainText)
{
    struct Case {
        const char *query;
        const char *method;
        int status;
        const char *body;
    };
    // The POST row carries a good specifier, so the method alone can cause its 405. A missing
    // specifier and an empty one must give the same answer. The data: row gets past parsing and
    // lookup and fails on its content, which is why it is a 500 and not a 400 or 404.
    const Case cases[] = {
        {"specifier=symbol:star", "POST", 405, "Method not allowed"},
        {"", "GET", 400, "no specifier"},
        {"specifier=", "GET", 400, "no specifier"},
        {"specifier=just%20words", "GET", 400, "Invalid icon specifier"},
        {"specifier=symbol:no.such.symbol", "GET", 404, "Icon not found"},
        {"specifier=data:text/plain,x", "GET", 500, "Error decoding icon"},
        {"specifier=bundle:../x", "GET", 404, "Icon not found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        const QVariantMap response = get(QString::fromUtf8(c.query), QString::fromUtf8(c.method));
        EXPECT_EQ(response.value(QStringLiteral("status")).toInt(), c.status);
        EXPECT_EQ(response.value(QStringLiteral("body")).toString(), QString::fromUtf8(c.body));
        EXPECT_EQ(response.value(QStringLiteral("contentType")).toString(), QStringLiteral("text/plain"));
    }
    // Codes the table above does not reach: 3 is a failed download, 5 a failed rendering and 6 a
    // time-out. 0 is not an icon error at all and falls back to 400.
    EXPECT_EQ(KesIconServer::httpStatusForIconErrorCode(3), 502);
    EXPECT_EQ(KesIconServer::httpStatusForIconErrorCode(5), 500);
    EXPECT_EQ(KesIconServer::httpStatusForIconErrorCode(6), 504);
    EXPECT_EQ(KesIconServer::httpStatusForIconErrorCode(0), 400);
}

TEST_F(KesIconServerTest, PngSizesAndHeaders)
{
    // 64 is used as asked, 300 is cut to 256, and a missing or non-numeric height also gives 256.
    for (const auto &[query, side] : {std::pair{"specifier=symbol:star&height=64", 64},
                                      {"specifier=symbol:star&height=300", 256},
                                      {"specifier=symbol:star", 256},
                                      {"specifier=symbol:star&height=abc", 256}}) {
        SCOPED_TRACE(query);
        const QVariantMap response = get(QString::fromUtf8(query));
        // An assertion, because an error response has text for a body and the PNG checks below
        // would only add noise.
        ASSERT_EQ(response.value(QStringLiteral("status")).toInt(), 200);
        EXPECT_EQ(response.value(QStringLiteral("contentType")).toString(), QStringLiteral("image/png"));
        // The size is read from the decoded pixels, so the X-Icon-Image-Size header below is
        // checked against the real image and not against itself.
        const QImage png = QImage::fromData(response.value(QStringLiteral("body")).toByteArray(), "PNG");
        EXPECT_EQ(png.size(), QSize(side, side));
        const QVariantMap headers = response.value(QStringLiteral("headers")).toMap();
        EXPECT_EQ(headers.value(QStringLiteral("Cache-Control")).toString(),
                  QStringLiteral("public,max-age=1"));
        EXPECT_EQ(headers.value(QStringLiteral("X-Icon-Image-Status")).toString(), QStringLiteral("raw"));
        EXPECT_EQ(headers.value(QStringLiteral("X-Icon-Image-Size")).toString(),
                  QStringLiteral("%1x%1").arg(side));
        EXPECT_EQ(headers.value(QStringLiteral("X-Icon-Color-Mode")).toString(), QStringLiteral("mask"));
        EXPECT_TRUE(headers.value(QStringLiteral("X-Icon-Generator"))
                        .toString()
                        .startsWith(QStringLiteral("Kestrix/")));
    }
}

TEST_F(KesIconServerTest, ColourIsRrggbbaaNotArgb)
{
    QUrlQuery query;
    // The markup holds spaces, quotes and angle brackets, so it goes through QUrlQuery and is
    // fully encoded before get() pastes it into a URL.
    query.addQueryItem(
        QStringLiteral("specifier"),
        QStringLiteral("svg:<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect "
                       "width=\"10\" height=\"10\"/></svg>"));
    query.addQueryItem(QStringLiteral("height"), QStringLiteral("16"));
    // Read as rrggbbaa this is red ff, green 00, blue 00, alpha 80. Read as aarrggbb it would be
    // alpha ff and blue 80, so the two readings give different pixels.
    query.addQueryItem(QStringLiteral("color"), QStringLiteral("ff000080"));
    const QVariantMap response = get(query.toString(QUrl::FullyEncoded));
    ASSERT_EQ(response.value(QStringLiteral("status")).toInt(), 200);
    const QImage png = QImage::fromData(response.value(QStringLiteral("body")).toByteArray(), "PNG");
    // The middle of the 16-pixel image, well inside the rectangle, so edge smoothing cannot alter
    // the colour.
    const QColor pixel = png.pixelColor(8, 8);
    EXPECT_EQ(pixel.red(), 255);
    EXPECT_EQ(pixel.green(), 0);
    EXPECT_EQ(pixel.blue(), 0) << "read as #AARRGGBB it would be blue";
    EXPECT_EQ(pixel.alpha(), 255) << "a tint is opaque; the artwork's own alpha shapes it";
}

TEST_F(KesIconServerTest, AnswersOverLoopbackOnABackgroundThread)
{
    runtimetest::LoopbackHttpServer iconSets;
    icontest::serveIconSets(iconSets);
    icontest::useIconSetService(iconSets);
    // Long enough for a loopback fetch on a loaded machine, far below the slow set's 10 s.
    KesIconServer::setWaitMillisecondsForTesting(2000);
    // Port 0 lets the system pick a free port, so server.port() is read only after start() has
    // succeeded.
    KesHttpServer server(0);
    KesIconServer::registerWithServer(server);
    ASSERT_TRUE(server.handlers().value(QStringLiteral("icon")));
    EXPECT_TRUE(server.handlers().value(QStringLiteral("icon"))->background());
    ASSERT_TRUE(server.start());
    kestest::HttpTestClient client(server.port());
    ASSERT_TRUE(client.connectToServer());
    // The whole generator value is compared here, build number included; the direct test checks
    // just its beginning.
    const QByteArray generator = "Kestrix/" + XVBuildNumber().toString().toUtf8();
    struct Case {
        const char *path;
        int status;
        QByteArray body; // for errors
        int side;        // for PNGs
        const char *colorMode;
    };
    // Error rows leave side and colorMode at 0 and nullptr, as the loop moves on before reading
    // them. The slow set answers after 10 s against a wait of 2 s, hence the 504. The palette row
    // names no height, so it also covers the default of 256 over the wire.
    const Case cases[] = {
        {"/icon?height=3", 400, "no specifier", 0, nullptr},
        {"/icon?specifier=iconify:nosuch:star", 404, "Icon not found", 0, nullptr},
        {"/icon?specifier=iconify:slow:x", 504, "Icon timed out", 0, nullptr},
        {"/icon?specifier=symbol:star&height=64", 200, {}, 64, "mask"},
        {"/icon?specifier=iconify:test:palette", 200, {}, 256, "intrinsic"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<kestest::HttpTestResponse> response = client.request(client.get(c.path));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        if (c.status != 200) {
            EXPECT_EQ(response->body, c.body);
            EXPECT_TRUE(response->header("Content-Type").startsWith("text/plain"));
            continue;
        }
        const QImage png = QImage::fromData(response->body, "PNG");
        EXPECT_EQ(png.size(), QSize(c.side, c.side));
        const QByteArray size = QByteArray::number(c.side) + "x" + QByteArray::number(c.side);
        // Names are in lower case because the client's header map is keyed that way. Comparing
        // whole maps means that an extra header fails the test as well as a missing one, so a
        // header added to the route must be added here.
        const QMap<QByteArray, QByteArray> expected{
            {"content-type", "image/png"},
            {"content-length", QByteArray::number(response->body.size())},
            {"cache-control", "public,max-age=1"},
            {"x-icon-image-status", "raw"},
            {"x-icon-image-size", size},
            {"x-icon-color-mode", c.colorMode},
            {"x-icon-generator", generator},
        };
        EXPECT_EQ(response->headers, expected);
    }
    // Written out by hand to send a method other than GET. Content-Length: 0 tells the server that
    // no body follows.
    const std::optional<kestest::HttpTestResponse> post = client.request(
        "POST /icon?specifier=symbol:star HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
        "\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    EXPECT_EQ(post->body, "Method not allowed");
    server.stop();
}

// A stand-in for pngquant: records its arguments, swallows the PNG and answers a fixed one, or exits
// with the status it is given.
class FakeOptimizer {
public:
    FakeOptimizer() : m_folder(kestest::makeTempDir()) {}

    // May be called again to change the behaviour: script, answer and log are all replaced. It
    // returns void because ASSERT_TRUE needs that, and a failed assertion leaves only this method,
    // not the calling test.
    void install(int exitStatus, bool writesOutput)
    {
        // At 4 by 4 pixels the answer cannot be mistaken for the 32-pixel icon that the route
        // renders.
        QImage tiny(4, 4, QImage::Format_ARGB32);
        tiny.fill(Qt::black);
        tiny.save(m_folder + QStringLiteral("/answer.png"), "PNG");
        QFile script(m_folder + QStringLiteral("/pngquant"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The first arg() call fills %1 and %2 together and the second fills %3. Arguments are
        // appended, one line per run. Standard input is read to its end before exiting, since
        // otherwise the sender could be writing into a closed pipe.
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1/args'\ncat > /dev/null\n%2exit %3\n")
                         .arg(m_folder, writesOutput ? QStringLiteral("cat '%1/answer.png'\n").arg(m_folder)
                                                     : QString())
                         .arg(exitStatus)
                         .toUtf8());
        // Closing flushes the script and must come before it is run: Linux refuses to execute a
        // file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Starts the log afresh, so runs() counts from the latest install().
        QFile::remove(m_folder + QStringLiteral("/args"));
        KesIconHelper::setToolSearchFoldersForTesting(QStringList{m_folder});
    }
    // One entry per run, oldest first. No log file means that the script has not run since
    // install(), which gives an empty list.
    QStringList runs() const
    {
        QFile file(m_folder + QStringLiteral("/args"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QByteArray answer() const
    {
        QFile file(m_folder + QStringLiteral("/answer.png"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString folder() const { return m_folder; }

private:
    QString m_folder;
};

TEST_F(KesIconServerTest, OptimiserRunsUnlessFastAndNeverFailsTheRequest)
{
    XVDefaults::defaults().setBool(true, QStringLiteral("IconServerOptimize"));
    FakeOptimizer optimizer;
    optimizer.install(0, true);
    const auto status = [](const QVariantMap &response) {
        return response.value(QStringLiteral("headers"))
            .toMap()
            .value(QStringLiteral("X-Icon-Image-Status"))
            .toString();
    };
    const QVariantMap optimized = get(QStringLiteral("specifier=symbol:star&height=32"));
    // Renders the same icon at the same size and in black without the route, giving the bytes it
    // should have handed to the optimiser. Their length must appear in the status header, and the
    // fallback cases below must send exactly these bytes.
    const QByteArray raw =
        KesIconHelper::pngDataForIcon(*KesIcon::icon(QStringLiteral("symbol:star")), 32, Qt::black, nullptr);
    EXPECT_EQ(status(optimized), QStringLiteral("optimized,original-length=%1").arg(raw.size()));
    EXPECT_EQ(optimized.value(QStringLiteral("body")).toByteArray(), optimizer.answer());
    // fast=1 and a bare fast skip it; fast=true does not. An intrinsic icon gets 256 colours.
    for (const char *query : {"specifier=symbol:star&fast=1", "specifier=symbol:star&fast"})
        EXPECT_EQ(status(get(QString::fromUtf8(query))), QStringLiteral("raw")) << query;
    EXPECT_TRUE(status(get(QStringLiteral("specifier=symbol:star&fast=true")))
                    .startsWith(QStringLiteral("optimized")));
    // The escaped bytes are the UTF-8 form of an emoji, which brings its own colours.
    EXPECT_TRUE(
        status(get(QStringLiteral("specifier=text:%F0%9F%98%80"))).startsWith(QStringLiteral("optimized")));
    // Five requests, three runs: the two fast ones left no line. The star gets 16 colours in both
    // of its runs and the emoji 256. The final "-" makes pngquant read standard input.
    EXPECT_EQ(optimizer.runs(), (QStringList{QStringLiteral("16 --skip-if-larger --quality 80-100 -"),
                                             QStringLiteral("16 --skip-if-larger --quality 80-100 -"),
                                             QStringLiteral("256 --skip-if-larger --quality 80-100 -")}));

    // A skipped image (status 98 or 99, no output), a failing run and a missing tool all send the raw PNG.
    for (const int exit : {98, 99, 1}) {
        SCOPED_TRACE(exit);
        optimizer.install(exit, false);
        const QVariantMap response = get(QStringLiteral("specifier=symbol:star&height=32"));
        EXPECT_EQ(response.value(QStringLiteral("status")).toInt(), 200);
        EXPECT_EQ(status(response), QStringLiteral("raw"));
        EXPECT_EQ(response.value(QStringLiteral("body")).toByteArray(), raw);
    }
    QString error;
    optimizer.install(1, false);
    // Called directly because the route hides the failure behind a raw image; the reason is
    // visible only through the error argument.
    EXPECT_FALSE(KesIconHelper::optimizePng(raw, true, &error));
    EXPECT_EQ(error, QStringLiteral("pngquant status 1"));
    // A new, empty folder takes the place of the fake's folder, so the search finds no pngquant.
    KesIconHelper::setToolSearchFoldersForTesting(QStringList{kestest::makeTempDir()});
    const QVariantMap missing = get(QStringLiteral("specifier=symbol:star&height=32"));
    EXPECT_EQ(status(missing), QStringLiteral("raw"));
    EXPECT_FALSE(KesIconHelper::optimizePng(raw, true, &error));
    EXPECT_EQ(error, QStringLiteral("could not find pngquant, skipping"));
}

TEST_F(KesIconServerTest, ManyDistinctRequestsKeepTheCachesBounded)
{
    // The numbers 1 to 1000 make each specifier text different. arg() replaces only the
    // lowest-numbered marker, %1, so the %20 stays as an encoded space: the first query begins
    // specifier=scale=1%20symbol:star. The bare fast keeps the optimiser out of a thousand
    // requests.
    for (int i = 0; i < 1000; ++i)
        get(QStringLiteral("specifier=scale=%1%20symbol:star&height=8&fast").arg(i + 1));
    EXPECT_LE(KesIcon::parseCacheCount(), KesIcon::kParseCacheCountLimit);
    EXPECT_LE(KesIcon::memoryCacheCount(), KesIcon::kMemoryCacheCountLimit);
    EXPECT_LE(KesIcon::bitmapCacheTotalCost(), KesIcon::kBitmapCacheCostLimit);
}

} // namespace
