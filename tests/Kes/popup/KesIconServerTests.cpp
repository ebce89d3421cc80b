// The "icon" route: method and specifier errors, icon errors as statuses, the PNG sizes and headers, and
// the colour parameter's rrggbb[aa] form.

#include "Kes/popup/KesIconServer.h"

#include "Kes/extensions/HttpTestClient.h"
#include "Kes/extensions/KesHttpServer.h"
#include "Kes/shell/core/KesAppInfo.h"

#include <QImage>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

QVariantMap get(const QString &query, const QString &method = QStringLiteral("GET"))
{
    KesAppInfo::registerProviderClass();
    KesIconServer server;
    const auto response =
        server.handleHttpRequestUrl(QUrl(QStringLiteral("http://127.0.0.1:1/icon?") + query), method, {}, {});
    return response.value_or(QVariantMap{});
}

TEST(KesIconServerTest, ErrorsAnswerPlainText)
{
    struct Case {
        const char *query;
        const char *method;
        int status;
        const char *body;
    };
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
    EXPECT_EQ(KesIconServer::httpStatusForIconErrorCode(3), 502);
    EXPECT_EQ(KesIconServer::httpStatusForIconErrorCode(5), 500);
    EXPECT_EQ(KesIconServer::httpStatusForIconErrorCode(6), 504);
    EXPECT_EQ(KesIconServer::httpStatusForIconErrorCode(0), 400);
}

TEST(KesIconServerTest, PngSizesAndHeaders)
{
    for (const auto &[query, side] : {std::pair{"specifier=symbol:star&height=64", 64},
                                      {"specifier=symbol:star&height=300", 256},
                                      {"specifier=symbol:star", 256},
                                      {"specifier=symbol:star&height=abc", 256}}) {
        SCOPED_TRACE(query);
        const QVariantMap response = get(QString::fromUtf8(query));
        ASSERT_EQ(response.value(QStringLiteral("status")).toInt(), 200);
        EXPECT_EQ(response.value(QStringLiteral("contentType")).toString(), QStringLiteral("image/png"));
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

TEST(KesIconServerTest, ColourIsRrggbbaaNotArgb)
{
    QUrlQuery query;
    query.addQueryItem(
        QStringLiteral("specifier"),
        QStringLiteral("svg:<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect "
                       "width=\"10\" height=\"10\"/></svg>"));
    query.addQueryItem(QStringLiteral("height"), QStringLiteral("16"));
    query.addQueryItem(QStringLiteral("color"), QStringLiteral("ff000080"));
    const QVariantMap response = get(query.toString(QUrl::FullyEncoded));
    ASSERT_EQ(response.value(QStringLiteral("status")).toInt(), 200);
    const QImage png = QImage::fromData(response.value(QStringLiteral("body")).toByteArray(), "PNG");
    const QColor pixel = png.pixelColor(8, 8);
    EXPECT_EQ(pixel.red(), 255);
    EXPECT_EQ(pixel.green(), 0);
    EXPECT_EQ(pixel.blue(), 0) << "read as #AARRGGBB it would be blue";
    EXPECT_EQ(pixel.alpha(), 255) << "a tint is opaque; the artwork's own alpha shapes it";
}

TEST(KesIconServerTest, AnswersOverLoopbackOnABackgroundThread)
{
    KesAppInfo::registerProviderClass();
    KesHttpServer server(0);
    KesIconServer::registerWithServer(server);
    ASSERT_TRUE(server.handlers().value(QStringLiteral("icon")));
    EXPECT_TRUE(server.handlers().value(QStringLiteral("icon"))->background());
    ASSERT_TRUE(server.start());
    kestest::HttpTestClient client(server.port());
    ASSERT_TRUE(client.connectToServer());
    for (const auto &[path, status] : {std::pair{"/icon?specifier=symbol:star&height=64", 200},
                                       {"/icon?specifier=symbol:star", 200},
                                       {"/icon?height=3", 400},
                                       {"/icon?specifier=symbol:nope.nope", 404}}) {
        SCOPED_TRACE(path);
        const std::optional<kestest::HttpTestResponse> response = client.request(client.get(path));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, status);
        if (status == 200) {
            EXPECT_EQ(response->header("Content-Type"), "image/png");
            const QImage png = QImage::fromData(response->body, "PNG");
            EXPECT_EQ(png.height(), QByteArray(path).contains("height=64") ? 64 : 256);
            EXPECT_EQ(response->header("X-Icon-Image-Size"),
                      QByteArray(path).contains("height=64") ? "64x64" : "256x256");
            EXPECT_EQ(response->header("Cache-Control"), "public,max-age=1");
        }
    }
    const std::optional<kestest::HttpTestResponse> post = client.request(
        "POST /icon?specifier=symbol:star HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
        "\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    server.stop();
}

TEST(KesIconServerTest, ManyDistinctRequestsKeepTheCachesBounded)
{
    for (int i = 0; i < 1000; ++i)
        get(QStringLiteral("specifier=scale=%1%20symbol:star&height=8&fast").arg(i + 1));
    EXPECT_LE(KesIcon::parseCacheCount(), KesIcon::kParseCacheCountLimit);
    EXPECT_LE(KesIcon::memoryCacheCount(), KesIcon::kMemoryCacheCountLimit);
    EXPECT_LE(KesIcon::bitmapCacheTotalCost(), KesIcon::kBitmapCacheCostLimit);
}

} // namespace
