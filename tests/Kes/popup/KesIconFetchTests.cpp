// The kinds that load their source from elsewhere: icon-set icons from the (loopback) icon-set service,
// HTTPS and blob icons from a loopback TLS server, and file icons from the loading extension's package.
// Their caches, their failure codes, the update notification, and the caps on what they accept.

#include "IconTestSupport.h"

#include "Kes/extensions/KesPackage.h"
#include "Kes/popup/KesHttpIcon.h"
#include "Kes/popup/KesIconNotifier.h"
#include "Kes/runtime/TestHosts.h"
#include "Kes/shell/core/KesConstants.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

using runtimetest::LoopbackHttpServer;
using runtimetest::LoopbackResponse;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// QImage::save needs an open, writable device; the buffer writes straight into the byte array.
// Encoding the same image twice gives the same bytes, which the cache test relies on when it
// compares a stored body with a fresh redSquarePng().
QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The strong red is what the tint checks look for: drawn as a mask the colour is lost, drawn as an
// image red stays near 220.
QByteArray redSquarePng()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(220, 30, 30));
    return pngOf(image);
}

// Counts the update notifications of one icon.
class UpdateCounter {
public:
    // The notifier is shared by all icons, so the handler compares addresses and counts just its
    // own. Create the counter before the event loop runs, or a notification may be missed.
    explicit UpdateCounter(const KesIcon::Ptr &icon) : m_icon(icon)
    {
        m_connection = QObject::connect(&KesIconNotifier::instance(), &KesIconNotifier::iconUpdated,
                                        [this](const std::shared_ptr<KesIcon> &updated) {
                                            if (updated.get() == m_icon.get())
                                                ++m_count;
                                        });
    }
    // The connection has no receiver object that could end it, and the lambda holds this. Without
    // the disconnect a later notification would write into a dead counter.
    ~UpdateCounter() { QObject::disconnect(m_connection); }
    int count() const { return m_count; }

private:
    // A strong reference: the icon lives at least as long as its counter, so no other icon can
    // take its address meanwhile.
    KesIcon::Ptr m_icon;
    QMetaObject::Connection m_connection;
    int m_count = 0;
};

class KesIconFetchTest : public icontest::IconFixture {
protected:
    void SetUp() override
    {
        IconFixture::SetUp();
        // The routes are in place before the service address is pointed at the server, so no icon
        // can ask too early.
        icontest::serveIconSets(m_server);
        icontest::useIconSetService(m_server);
    }

    // Matches by the start of the request line. "/test.json" counts every request for the set
    // whatever its query, while "/test.json?icons=star " with the closing space matches star alone
    // and not star-flipped.
    int requestsFor(const QByteArray &path) const
    {
        int count = 0;
        for (const QByteArray &request : m_server.requests())
            count += request.startsWith("GET " + path);
        return count;
    }

    LoopbackHttpServer m_server;
};

TEST_F(KesIconFetchTest, IconSetIconsLoadOnceAndComeBackFromTheirCaches)
{
    const KesIcon::Ptr star = KesIcon::icon(s("iconify:test:star"));
    UpdateCounter updates(star);
    // The answer can only arrive through the event loop, which has not run since the icon was
    // made.
    EXPECT_EQ(star->status(), KesIconStatus::Loading);
    EXPECT_FALSE(star->image().isNull()) << "a loading icon draws its placeholder";
    ASSERT_TRUE(settled(star));
    EXPECT_EQ(star->status(), KesIconStatus::Ready);
    EXPECT_EQ(requestsFor("/test.json?icons=star "), 1);
    // Pumped for separately, because the notification may follow the change of status.
    EXPECT_TRUE(kestest::pumpUntil([&] { return updates.count() == 1; }));
    EXPECT_TRUE(star->mask()) << "drawn in currentColor: tinted";
    EXPECT_EQ(star->baseImageSize(), QSizeF(256, 256));

    // The answer is cached in memory and on disk, as received.
    const QString file = KesIcon::cacheUrlForPrefix(s("iconify"), s("test:star")).toLocalFile();
    ASSERT_TRUE(QFileInfo(file).isFile());
    QFile cached(file);
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(cached.readAll()).object().value(s("prefix")).toString(), s("test"));

    // A second icon of the name is ready at once from the memory cache, with a bitmap entry of its own.
    const KesIcon::Ptr again = KesIcon::icon(s("circle iconify:test:star"));
    // Checked without waiting: an icon found in the memory cache must be finished when icon()
    // returns. The shape word in front does not change which cached answer is used.
    EXPECT_EQ(again->status(), KesIconStatus::Ready);
    // Without a query in the path this counts all fetches for the set so far, so the second icon
    // added none.
    EXPECT_EQ(requestsFor("/test.json"), 1);
    const qint64 before = KesIcon::bitmapCacheTotalCost();
    const KesIcon::Ptr third = KesIcon::icon(s("iconify:test:star"));
    EXPECT_GT(KesIcon::bitmapCacheTotalCost(), before);

    // And after the memory cache is gone, from the disk file.
    KesIcon::clearCachesForTesting();
    // Written by hand in the form of a service answer. As the memory cache is empty and the
    // request count below stays at one, the icon can have come only from this file.
    ASSERT_TRUE(KesIcon::writeObjectToDiskForKey(
        QJsonDocument::fromJson(
            R"({"prefix":"test","width":24,"height":24,"icons":{"star":{"body":"<path d=\"M0 0h24v24H0z\"/>"}}})")
            .toVariant(),
        KesIcon::cacheKeyForPrefix(s("iconify"), s("test:star"))));
    EXPECT_EQ(KesIcon::icon(s("iconify:test:star"))->status(), KesIconStatus::Ready);
    EXPECT_EQ(requestsFor("/test.json"), 1);

    // An icon with colours of its own keeps them; an alias is resolved by the renderer.
    const KesIcon::Ptr palette = KesIcon::icon(s("iconify:test:palette"));
    ASSERT_TRUE(settled(palette));
    EXPECT_EQ(palette->status(), KesIconStatus::Ready);
    // Not a mask, in contrast to the star: its colours are drawn as they are and not replaced by
    // the tint.
    EXPECT_FALSE(palette->mask());
    const QImage colours = palette->imageWithHeight(48);
    EXPECT_GT(qRed(colours.pixel(16, 16)), 150) << "the red circle keeps its red";
    const KesIcon::Ptr flipped = KesIcon::icon(s("iconify:test:star-flipped"));
    ASSERT_TRUE(settled(flipped));
    EXPECT_EQ(flipped->status(), KesIconStatus::Ready);
}

TEST_F(KesIconFetchTest, IconSetFailuresHaveTheirCodes)
{
    struct Case {
        const char *specifier;
        qint64 code;
    };
    // The first four break the form prefix:name by a capital letter, a missing name, a third part
    // and a leading hyphen. The others are well formed and fail later: nothing found, an unusable
    // answer, a set without the icon, or a drawing the renderer refuses.
    const Case cases[] = {
        {"iconify:Test:star", KesIconErrorInvalidSpecifier},
        {"iconify:test", KesIconErrorInvalidSpecifier},
        {"iconify:test:star:x", KesIconErrorInvalidSpecifier},
        {"iconify:test:-star", KesIconErrorInvalidSpecifier},
        {"iconify:nosuch:star", KesIconErrorNotFound},
        {"iconify:gone:thing", KesIconErrorNotFound},
        {"iconify:missing:star", KesIconErrorNotFound}, // the server's 404
        {"iconify:broken:star", KesIconErrorDownload},
        {"iconify:text:star", KesIconErrorDownload},
        {"iconify:test:absent", KesIconErrorDecode},
        {"iconify:test:wide", KesIconErrorRender},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.specifier);
        const KesIcon::Ptr icon = KesIcon::icon(s(c.specifier));
        // Connected before the loop runs, so that a notification posted for a failure found while
        // the icon was being made is counted too.
        UpdateCounter updates(icon);
        ASSERT_TRUE(settled(icon));
        EXPECT_EQ(icon->status(), KesIconStatus::Failed);
        EXPECT_EQ(icon->errorCode(), c.code);
        EXPECT_TRUE(kestest::pumpUntil([&] { return updates.count() == 1; })) << "every failure is posted";
    }
    EXPECT_EQ(requestsFor("/Test.json"), 0) << "a malformed name is never fetched";
    // A planted cache file is checked like a fresh answer: no shortcut past the SVG caps.
    ASSERT_TRUE(KesIcon::writeObjectToDiskForKey(
        QJsonDocument::fromJson(
            R"({"icons":{"x":{"body":"<rect width=\"100000\" height=\"1\"/>","width":100000,"height":1}}})")
            .toVariant(),
        KesIcon::cacheKeyForPrefix(s("iconify"), s("planted:x"))));
    const KesIcon::Ptr planted = KesIcon::icon(s("iconify:planted:x"));
    // Read at once, as the cached file is judged inside icon(). The Render code together with the
    // missing request shows that the file was used and then refused for its width of 100000.
    EXPECT_EQ(planted->errorCode(), KesIconErrorRender);
    EXPECT_EQ(requestsFor("/planted.json"), 0);
}

TEST_F(KesIconFetchTest, AnIconReleasedWhileLoadingIsLeftAlone)
{
    std::weak_ptr<KesIcon> weak;
    {
        // The only strong reference lives in this inner scope and ends while the request is under
        // way.
        const KesIcon::Ptr icon = KesIcon::icon(s("iconify:slow:x"));
        weak = icon;
        EXPECT_EQ(icon->status(), KesIconStatus::Loading);
    }
    EXPECT_TRUE(weak.expired()) << "the request holds the icon weakly";
    // Pumping after the icon has gone lets the request go out and its handling run with no icon to
    // report to.
    ASSERT_TRUE(kestest::pumpUntil([&] { return requestsFor("/slow.json") == 1; }));
}

class KesHttpIconTest : public icontest::IconFixture {
protected:
    void SetUp() override
    {
        IconFixture::SetUp();
        // Has to come before the first fetch, since otherwise the TLS handshake with the loopback
        // server would be turned down.
        runtimetest::trustTestCertificate();
        const QList<std::pair<QByteArray, QByteArray>> png{{"Content-Type", "image/png"}};
        m_server.route("/red.png", LoopbackResponse{200, "OK", png, redSquarePng()});
        m_server.route("/abc123/file.png", LoopbackResponse{200, "OK", png, redSquarePng()});
        m_server.route("/garbage.png", LoopbackResponse{200, "OK", png, "not a png"});
        m_server.route("/page.png",
                       LoopbackResponse{200, "OK", {{"Content-Type", "text/html"}}, "<p>hi</p>"});
        m_server.route("/error.png", LoopbackResponse{503, "Busy", {{"Content-Type", "text/plain"}}, "busy"});
        m_server.route("/huge.png", LoopbackResponse{200, "OK", png, {}, 0, 64LL * 1024 * 1024, true});
        // An image of 6000 x 4000 is 24 million pixels, yet one colour at one bit per pixel
        // compresses to a tiny PNG. The size of the download gives no hint, so the limit has to be
        // applied to the dimensions.
        QImage claimsHuge(6000, 4000, QImage::Format_Mono);
        claimsHuge.fill(0);
        m_server.route("/pixels.png", LoopbackResponse{200, "OK", png, pngOf(claimsHuge)});
        m_server.route(
            "/vector.svg",
            LoopbackResponse{
                200,
                "OK",
                {{"Content-Type", "image/svg+xml"}},
                R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)"});
    }
    // Begins with "//" and carries no scheme, which makes it usable in three ways: after "https:"
    // in a specifier, as the value of BlobsBase, and as the start of a cache key's payload.
    QString host() const { return QStringLiteral("//127.0.0.1:%1").arg(m_server.port()); }

    LoopbackHttpServer m_server{true};
};

TEST_F(KesHttpIconTest, HttpsOnlyWhileEnabledBlobsAlways)
{
    const QString https = s("https:") + host() + s("/red.png");
    // Refused within icon() itself, so there is no need to wait.
    EXPECT_EQ(KesIcon::icon(https)->errorCode(), KesIconErrorInvalidSpecifier) << "EnableHttpIcons is off";

    // The blob payload "png,abc123" is turned into this base followed by /abc123/file.png, the
    // second route of the server.
    XVDefaults::defaults().setString(host(), s("BlobsBase"));
    const KesIcon::Ptr blob = KesIcon::icon(s("blob:png,abc123"));
    EXPECT_EQ(blob->status(), KesIconStatus::Loading);
    ASSERT_TRUE(settled(blob));
    EXPECT_EQ(blob->status(), KesIconStatus::Ready);
    // The first request the server saw is the blob's, which also proves that the refused HTTPS
    // icon sent none. The 26 characters are the method, the path and the start of the protocol
    // name.
    EXPECT_EQ(m_server.requests().value(0).left(26), QByteArray("GET /abc123/file.png HTTP/"));

    XVDefaults::defaults().setBool(true, s("EnableHttpIcons"));
    const KesIcon::Ptr icon = KesIcon::icon(https);
    ASSERT_TRUE(settled(icon));
    ASSERT_EQ(icon->status(), KesIconStatus::Ready);
    // A fetched PNG is tinted unless preserve-colour is set.
    EXPECT_TRUE(icon->mask());
    // Tinted black, the red square gives 0 in the red channel at its middle; with preserve-color
    // the same pixel stays above 200.
    EXPECT_EQ(qRed(icon->imageWithHeight(16, Qt::black, false, false).pixel(8, 8)), 0);
    const KesIcon::Ptr kept = KesIcon::icon(s("preserve-color ") + https);
    ASSERT_TRUE(settled(kept));
    EXPECT_GT(qRed(kept->imageWithHeight(16, Qt::black, false, false).pixel(8, 8)), 200);

    // The fetched file is cached as {url, body, mimeType} and makes the next icon ready at once.
    const QVariantMap cached = icon->cachedObjectForPrefix(s("https"), host() + s("/red.png")).toMap();
    EXPECT_EQ(cached.value(s("mimeType")).toString(), s("image/png"));
    EXPECT_EQ(cached.value(s("url")).toString(), s("https:") + host() + s("/red.png"));
    EXPECT_EQ(QByteArray::fromBase64(cached.value(s("body")).toString().toLatin1()), redSquarePng());
    // Counted after all earlier fetches are done, so any further request by the next icon would
    // show.
    const int requests = static_cast<int>(m_server.requests().size());
    EXPECT_EQ(KesIcon::icon(https)->status(), KesIconStatus::Ready);
    EXPECT_EQ(m_server.requests().size(), requests);
}

TEST_F(KesHttpIconTest, FailuresAndCaps)
{
    XVDefaults::defaults().setBool(true, s("EnableHttpIcons"));
    XVDefaults::defaults().setString(host(), s("BlobsBase"));
    struct Case {
        QString specifier;
        qint64 code;
    };
    // The code tells the stage that failed. A path without a route is NotFound and a 503 is
    // Download, as is the oversized answer; a body that arrives but gives no acceptable image is
    // Decode; a payload that makes no URL is InvalidSpecifier.
    const QList<Case> cases = {
        {s("https:") + host() + s("/nothing.png"), KesIconErrorNotFound},
        {s("https:") + host() + s("/error.png"), KesIconErrorDownload},
        {s("https:") + host() + s("/huge.png"), KesIconErrorDownload},
        {s("https:") + host() + s("/garbage.png"), KesIconErrorDecode},
        {s("https:") + host() + s("/page.png"), KesIconErrorDecode},
        {s("https:") + host() + s("/pixels.png"), KesIconErrorDecode},
        {s("https:nothing-but-a-path"), KesIconErrorInvalidSpecifier},
        {s("blob:png,ab/c"), KesIconErrorInvalidSpecifier},
        {s("blob:png"), KesIconErrorInvalidSpecifier},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.specifier.toStdString());
        const KesIcon::Ptr icon = KesIcon::icon(c.specifier);
        ASSERT_TRUE(settled(icon));
        EXPECT_EQ(icon->errorCode(), c.code);
    }
    // Shows that the caps do not shut out vector images: this one is served as image/svg+xml and
    // rendered.
    const KesIcon::Ptr svg = KesIcon::icon(s("https:") + host() + s("/vector.svg"));
    ASSERT_TRUE(settled(svg));
    EXPECT_EQ(svg->status(), KesIconStatus::Ready);

    // A cached file holding a bomb is decoded under the same caps as a fresh answer.
    QImage claimsHuge(6000, 4000, QImage::Format_Mono);
    claimsHuge.fill(0);
    // The server has no route for this path, so a fetch would end in NotFound. The Decode code
    // below can therefore come only from the planted file.
    const QString planted = host() + s("/planted.png");
    ASSERT_TRUE(KesIcon::writeObjectToDiskForKey(
        QVariantMap{{s("url"), s("https:") + planted},
                    {s("body"), QString::fromLatin1(pngOf(claimsHuge).toBase64())},
                    {s("mimeType"), s("image/png")}},
        KesIcon::cacheKeyForPrefix(s("https"), planted)));
    EXPECT_EQ(KesIcon::icon(s("https:") + planted)->errorCode(), KesIconErrorDecode);
}

TEST_F(KesHttpIconTest, UrlsOfPayloads)
{
    // The scheme is added in front of the payload, and the space is percent-encoded as %20.
    EXPECT_EQ(KesHttpIcon::urlForPayload(s("//example.com/a b.png")).toString(QUrl::FullyEncoded),
              s("https://example.com/a%20b.png"));
    // A single leading slash names a path and no host, so it must not become a URL.
    EXPECT_FALSE(KesHttpIcon::urlForPayload(s("/local/file")).isValid());
    EXPECT_FALSE(KesHttpIcon::urlForPayload(s("")).isValid());
    XVDefaults::defaults().setString(s("//blobs.example"), s("BlobsBase"));
    // The part before the comma is the file's extension and the part after it the directory.
    // Letter case is kept in both.
    EXPECT_EQ(KesHttpIcon::httpsPayloadForBlob(s("PNG,Abc123")), s("//blobs.example/Abc123/file.PNG"));
    // An identifier holding dots and a slash could climb out of its directory on the blob server;
    // the answer is a null string and no URL.
    EXPECT_TRUE(KesHttpIcon::httpsPayloadForBlob(s("png,../x")).isNull());
    // With the default removed, the base has to come from the configuration constant, which is
    // looked up again here and not written out.
    XVDefaults::defaults().removeObjectForKey(s("BlobsBase"));
    // (What the configuration holds depends on the tests that ran before.)
    EXPECT_EQ(KesHttpIcon::httpsPayloadForBlob(s("png,abc123")),
              KesConstants::stringNamed(s("BlobsBase")) + s("/abc123/file.png"))
        << "the configuration constant";
}

// A host whose package is a set of files in memory.
class PackageHost : public runtimetest::TestHost {
public:
    explicit PackageHost(std::shared_ptr<const KesPackage> package)
        : TestHost(QStringLiteral("com.example.icons")), m_package(std::move(package))
    {}
    // The icon reaches the package through this reader, so a file specifier can name only what was
    // added to the package.
    KesPackageReadingPtr packageReader() const override { return m_package; }

private:
    std::shared_ptr<const KesPackage> m_package;
};

class KesFileIconTest : public icontest::IconFixture {};

TEST_F(KesFileIconTest, FileIconsReadTheLoadingExtensionsPackage)
{
    auto package = std::make_shared<KesPackage>();
    const QByteArray svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="5"/></svg>)";
    // The entry's height of 5 inside a drawing of 10 is used at the end of the test to see that
    // the picture is really drawn.
    ASSERT_TRUE(package->addEntryWithPath(s("icon.svg"), svg, false));
    ASSERT_TRUE(package->addEntryWithPath(s("images/red.png"), redSquarePng(), false));
    ASSERT_TRUE(package->addEntryWithPath(s("bad.png"), "not an image", false));
    // Vector data is read as SVG only by its name: the image plugins' own SVG reader is never used.
    ASSERT_TRUE(package->addEntryWithPath(s("disguised.png"), svg, false));
    QImage claimsHuge(6000, 4000, QImage::Format_Mono);
    claimsHuge.fill(0);
    ASSERT_TRUE(package->addEntryWithPath(s("bomb.png"), pngOf(claimsHuge), false));
    // UTF-16 text with a byte-order mark is read as the text it is.
    QByteArray utf16("\xff\xfe", 2);
    // The mark FF FE announces little-endian order, so the low byte of each unit goes first: "<",
    // U+003C, is written as 3C 00.
    for (const QChar c : QString::fromUtf8(svg)) {
        utf16.append(static_cast<char>(c.unicode() & 0xff));
        utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    ASSERT_TRUE(package->addEntryWithPath(s("utf16.svg"), utf16, false));
    const auto host = std::make_shared<PackageHost>(package);

    struct Case {
        const char *specifier;
        bool withHost;
        qint64 code;
    };
    // Code 0 means the icon is ready. Every failure has the same code, whether the host is absent,
    // the path is not in the package, or the entry cannot be decoded; the caller learns no more
    // than that there is no usable file.
    const Case cases[] = {
        {"file:icon.svg", true, 0},
        {"file:images/red.png", true, 0},
        {"file:utf16.svg", true, 0},
        {"file:icon.svg", false, KesIconErrorNotFound},
        {"file:missing.svg", true, KesIconErrorNotFound},
        {"file:../icon.svg", true, KesIconErrorNotFound},
        {"file:/etc/hostname", true, KesIconErrorNotFound},
        {"file:bad.png", true, KesIconErrorNotFound},
        {"file:bomb.png", true, KesIconErrorNotFound},
        {"file:disguised.png", true, KesIconErrorNotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.specifier);
        // No waiting for these: the package is in memory and the icon is settled when icon()
        // returns.
        const KesIcon::Ptr icon = KesIcon::icon(s(c.specifier), {}, c.withHost ? host : nullptr);
        EXPECT_EQ(icon->errorCode(), c.code);
        EXPECT_EQ(icon->status(), c.code ? KesIconStatus::Failed : KesIconStatus::Ready);
    }
    const QImage half = KesIcon::icon(s("file:icon.svg"), {}, host)->imageWithHeight(20);
    // At height 20 the drawing is doubled, so the rectangle fills rows 0 to 9. Row 2 is opaque and
    // row 17 lies in the empty lower half.
    EXPECT_EQ(qAlpha(half.pixel(10, 2)), 255) << "the top half is drawn";
    EXPECT_EQ(qAlpha(half.pixel(10, 17)), 0);
    // From a configuration, the extension is passed on.
    const KesIcon::Ptr configured =
        KesIcon::iconFromConfig({{s("icon"), s("file:images/red.png")}, {s("shape"), s("circle")}}, host);
    ASSERT_TRUE(configured);
    // The path exists only in the package, so a host lost on the way through the configuration
    // would show up here as a failed icon.
    EXPECT_EQ(configured->status(), KesIconStatus::Ready);
    EXPECT_EQ(configured->shape(), s("circle"));
}

} // namespace
