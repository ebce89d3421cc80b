#include "XVKit/XVSVG.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kNS = QStringLiteral("xmlns=\"http://www.w3.org/2000/svg\"");

QString svgDocument(const QString &rootAttributes, const QString &content)
{
    return QStringLiteral("<svg %1 %2>%3</svg>").arg(kNS, rootAttributes, content);
}

// A 4 x 4 opaque red PNG.
const QByteArray kRedPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAYAAACp8Z5+AAAAEklEQVR4nGP4z8DwHxkzkC4AADxAH+HggXe0AAAAAElFTkSuQmCC");

struct SizeCase {
    const char *name;
    QString svg;
    double height;
    std::optional<QSize> expected;
};

TEST(XVSVG, PixelSizeFollowsTheDocumentsAspectRatio)
{
    const QString doc24x16 = svgDocument(QStringLiteral("width=\"24\" height=\"16\""), QString());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const SizeCase cases[] = {
        {"24x16 at 32", doc24x16, 32, QSize(48, 32)},
        {"height rounds half away from zero", doc24x16, 31.5, QSize(47, 32)},
        {"height 1.4: width 2.1 rounds to 2", doc24x16, 1.4, QSize(2, 1)},
        {"height below 1", doc24x16, 0.5, std::nullopt},
        {"height not a number", doc24x16, nan, std::nullopt},
        {"height infinite", doc24x16, inf, std::nullopt},
        {"height past any bitmap", doc24x16, 1e12, std::nullopt},
        {"width past any bitmap", svgDocument(QStringLiteral("width=\"100000\" height=\"1\""), {}), 10,
         std::nullopt},
        {"narrow document is 1 pixel wide, not 0",
         svgDocument(QStringLiteral("width=\"1\" height=\"100\""), {}), 10, QSize(1, 10)},
        {"zero width", svgDocument(QStringLiteral("width=\"0\" height=\"16\""), {}), 32, std::nullopt},
        {"zero height", svgDocument(QStringLiteral("width=\"24\" height=\"0\""), {}), 32, std::nullopt},
        {"viewBox only", svgDocument(QStringLiteral("viewBox=\"0 0 24 16\""), {}), 32, QSize(48, 32)},
        {"percentages fall back to the viewBox",
         svgDocument(QStringLiteral("width=\"100%\" height=\"50%\" viewBox=\"0 0 24 16\""), {}), 32,
         QSize(48, 32)},
        {"missing height falls back to the viewBox",
         svgDocument(QStringLiteral("width=\"24\" viewBox=\"0 0 48 12\""), {}), 12, QSize(24, 12)},
        {"zero-sized viewBox", svgDocument(QStringLiteral("viewBox=\"0 0 0 16\""), {}), 32, std::nullopt},
        {"absolute units at 96 per inch", svgDocument(QStringLiteral("width=\"1in\" height=\"72pt\""), {}),
         10, QSize(10, 10)},
        {"millimetres", svgDocument(QStringLiteral("width=\"50.8mm\" height=\"1in\""), {}), 10,
         QSize(20, 10)},
        {"bare fragment is wrapped and gets the default object size",
         QStringLiteral("<rect width=\"10\" height=\"10\"/>"), 10, QSize(20, 10)},
        {"capital svg tag is not wrapped",
         QStringLiteral("<SVG:svg xmlns:SVG=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"16\">"
                        "<SVG:rect width=\"4\" height=\"4\"/></SVG:svg>"),
         32, QSize(48, 32)},
        {"empty text", QString(), 32, std::nullopt},
        {"not XML", QStringLiteral("<svg <<"), 32, std::nullopt},
        {"not an SVG document", QStringLiteral("<svgx/>"), 32, std::nullopt},
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = XVSVG::imageWithSVGString(c.svg, c.height);
        if (!c.expected) {
            EXPECT_TRUE(image.isNull()) << image.width() << "x" << image.height();
            continue;
        }
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), *c.expected);
        EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
        EXPECT_EQ(image.bytesPerLine(), image.width() * 4);
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(*c.expected));
    }
}

void expectPixel(const QImage &image, int x, int y, int r, int g, int b, int a)
{
    SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
    const uchar *p = image.constScanLine(y) + x * 4;
    EXPECT_EQ(p[0], r);
    EXPECT_NEAR(p[1], g, 1); // the one channel whose straight value is not exact after premultiplication
    EXPECT_EQ(p[2], b);
    EXPECT_EQ(p[3], a);
}

TEST(XVSVG, RenderedPixelsAreStraightRGBABytes)
{
    // Red, blue, a half-transparent orange and nothing, side by side, drawn at twice the document's size.
    const QString svg = svgDocument(QStringLiteral("width=\"8\" height=\"2\""),
                                    QStringLiteral("<rect x=\"0\" width=\"2\" height=\"2\" fill=\"#ff0000\"/>"
                                                   "<rect x=\"2\" width=\"2\" height=\"2\" fill=\"#0000ff\"/>"
                                                   "<rect x=\"4\" width=\"2\" height=\"2\" fill=\"#ff8000\" "
                                                   "fill-opacity=\"0.5\"/>"));
    const QImage image = XVSVG::imageWithSVGString(svg, 4);
    ASSERT_EQ(image.size(), QSize(16, 4));
    for (int y : {0, 3}) {
        expectPixel(image, 0, y, 255, 0, 0, 255);
        expectPixel(image, 3, y, 255, 0, 0, 255);
        expectPixel(image, 4, y, 0, 0, 255, 255);
        expectPixel(image, 7, y, 0, 0, 255, 255);
        expectPixel(image, 8, y, 255, 128, 0, 128);
        expectPixel(image, 11, y, 255, 128, 0, 128);
        expectPixel(image, 12, y, 0, 0, 0, 0);
        expectPixel(image, 15, y, 0, 0, 0, 0);
    }
}

TEST(XVSVG, RenderingStretchesTheDocumentToTheRoundedSize)
{
    // 1.4 x 1.5 rounds to 2 x 1: the left half of the document fills the left pixel exactly.
    const QString svg = svgDocument(QStringLiteral("width=\"24\" height=\"16\""),
                                    QStringLiteral("<rect width=\"12\" height=\"16\" fill=\"#00ff00\"/>"));
    const QImage image = XVSVG::imageWithSVGString(svg, 1.4);
    ASSERT_EQ(image.size(), QSize(2, 1));
    expectPixel(image, 0, 0, 0, 255, 0, 255);
    expectPixel(image, 1, 0, 0, 0, 0, 0);
}

struct FreezeCase {
    const char *name;
    QString content;
    QStringList present;
    QStringList absent;
};

TEST(XVSVG, FreezingAppliesFinalStatesAndRemovesAnimations)
{
    const FreezeCase cases[] = {
        {"to with freeze",
         QStringLiteral(
             "<circle cx=\"12\" r=\"5\" fill=\"red\">"
             "<animate attributeName=\"r\" from=\"5\" to=\"10\" dur=\"1s\" fill=\"freeze\"/></circle>"),
         {QStringLiteral("<circle cx=\"12\" fill=\"red\" r=\"10\"/>")},
         {QStringLiteral("animate"), QStringLiteral("r=\"5\"")}},
        {"last of values, trimmed",
         QStringLiteral("<rect width=\"1\"><animate attributeName=\"width\" values=\"1;5; \n 7 \n\" "
                        "fill=\"freeze\"/></rect>"),
         {QStringLiteral("<rect width=\"7\"/>")},
         {QStringLiteral("animate")}},
        {"to wins over values",
         QStringLiteral("<rect width=\"1\"><animate attributeName=\"width\" to=\"3\" values=\"1;9\" "
                        "fill=\"freeze\"/></rect>"),
         {QStringLiteral("<rect width=\"3\"/>")},
         {}},
        {"values ending in a separator give no end value",
         QStringLiteral("<rect width=\"1\"><animate attributeName=\"width\" values=\"1;9;\" "
                        "fill=\"freeze\"/></rect>"),
         {QStringLiteral("<rect width=\"1\"/>")},
         {QStringLiteral("animate")}},
        {"set without fill still sets",
         QStringLiteral("<rect fill=\"red\"><set attributeName=\"fill\" to=\"blue\"/></rect>"),
         {QStringLiteral("<rect fill=\"blue\"/>")},
         {QStringLiteral("<set")}},
        {"animate without freeze is only removed",
         QStringLiteral("<rect fill=\"red\"><animate attributeName=\"fill\" to=\"blue\" "
                        "fill=\"remove\"/></rect>"),
         {QStringLiteral("<rect fill=\"red\"/>")},
         {QStringLiteral("animate"), QStringLiteral("blue")}},
        {"animateTransform appends to the parent's transform",
         QStringLiteral("<g transform=\"translate(2 3)\"><animateTransform attributeName=\"transform\" "
                        "type=\"rotate\" to=\"45 12 12\" fill=\"freeze\"/></g>"),
         {QStringLiteral("<g transform=\"translate(2 3) rotate(45 12 12)\"/>")},
         {QStringLiteral("animateTransform")}},
        {"animateTransform without type is a matrix",
         QStringLiteral("<g><animateTransform attributeName=\"transform\" to=\"1 0 0 1 4 4\" "
                        "fill=\"freeze\"/></g>"),
         {QStringLiteral("<g transform=\"matrix(1 0 0 1 4 4)\"/>")},
         {}},
        {"animateMotion is removed",
         QStringLiteral("<rect><animateMotion path=\"M0 0L9 9\" fill=\"freeze\"/></rect>"),
         {QStringLiteral("<rect/>")},
         {QStringLiteral("animateMotion")}},
        {"deep animations are found; an animation's children are not searched",
         QStringLiteral("<g><g><rect id=\"deep\" width=\"1\"><animate attributeName=\"width\" to=\"4\" "
                        "fill=\"freeze\"><set attributeName=\"height\" to=\"9\"/></animate></rect></g></g>"),
         {QStringLiteral("<rect id=\"deep\" width=\"4\"/>")},
         {QStringLiteral("height"), QStringLiteral("<set")}},
        {"a prefixed attribute keeps its namespace",
         QStringLiteral("<defs><rect id=\"a\"/><rect id=\"b\"/></defs><use xlink:href=\"#a\">"
                        "<set attributeName=\"xlink:href\" to=\"#b\"/></use>"),
         {QStringLiteral("<use xlink:href=\"#b\"/>")},
         {QStringLiteral("#a\"/>")}},
        {"an attribute name that is not an XML name is not written",
         QStringLiteral("<rect width=\"1\"><set attributeName=\"a b\" to=\"2\"/>"
                        "<set attributeName=\"xmlns:evil\" to=\"urn:x\"/></rect>"),
         {QStringLiteral("<rect width=\"1\"/>")},
         {QStringLiteral("urn:x"), QStringLiteral("a b")}},
    };
    for (const FreezeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString svg = svgDocument(
            QStringLiteral("xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 24 24\""), c.content);
        const QString frozen = XVSVG::svgStringByFreezingAnimations(svg);
        for (const QString &text : c.present)
            EXPECT_TRUE(frozen.contains(text)) << frozen.toStdString() << "\nlacks " << text.toStdString();
        for (const QString &text : c.absent)
            EXPECT_FALSE(frozen.contains(text)) << frozen.toStdString() << "\nhas " << text.toStdString();
        // The frozen text still renders.
        EXPECT_FALSE(XVSVG::imageWithSVGString(svg, 24).isNull());
    }
}

TEST(XVSVG, FreezingLeavesTextItCannotOrNeedNotTouchUnchanged)
{
    const QString capitalA = svgDocument(
        {}, QStringLiteral(
                "<rect width=\"1\"><Animate attributeName=\"width\" to=\"4\" fill=\"freeze\"/></rect>"));
    const QString unparsable = QStringLiteral("<svg %1><rect><animate to=\"4\"></svg>").arg(kNS);
    const QString noAnimation = svgDocument({}, QStringLiteral("<rect  width = '1' />"));
    for (const QString &svg : {capitalA, unparsable, noAnimation}) {
        SCOPED_TRACE(svg.toStdString());
        EXPECT_EQ(XVSVG::svgStringByFreezingAnimations(svg), svg);
    }
}

TEST(XVSVG, FrozenAnimationIsWhatRenders)
{
    // A circle of radius 5 grows to 10: a point 8 units from its centre is painted only when frozen.
    const QString svg = svgDocument(
        QStringLiteral("width=\"24\" height=\"24\""),
        QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"5\" fill=\"#0000ff\">"
                       "<animate attributeName=\"r\" to=\"10\" dur=\"1s\" fill=\"freeze\"/></circle>"));
    const QImage frozen = XVSVG::imageWithSVGString(svg, 24);
    ASSERT_EQ(frozen.size(), QSize(24, 24));
    expectPixel(frozen, 20, 12, 0, 0, 255, 255);

    QString unfrozen = svg;
    unfrozen.replace(QStringLiteral("fill=\"freeze\""), QStringLiteral("fill=\"remove\""));
    const QImage plain = XVSVG::imageWithSVGString(unfrozen, 24);
    ASSERT_EQ(plain.size(), QSize(24, 24));
    expectPixel(plain, 20, 12, 0, 0, 0, 0);
    expectPixel(plain, 12, 12, 0, 0, 255, 255);
}

TEST(XVSVG, NoExternalFileOrEntityIsRead)
{
    const QString dir = kestest::makeTempDir();
    QFile png(dir + QStringLiteral("/red.png"));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(kRedPng);
    png.close();
    QFile fragment(dir + QStringLiteral("/fragment.xml"));
    ASSERT_TRUE(fragment.open(QIODevice::WriteOnly));
    fragment.write("<rect id=\"leaked-marker\" width=\"24\" height=\"24\" fill=\"red\"/>");
    fragment.close();
    const QString fileUrl = QStringLiteral("file://") + dir;

    // The same picture inline is drawn: the check below could see a loaded file.
    const QString inlineImage =
        svgDocument(QStringLiteral("width=\"24\" height=\"24\""),
                    QStringLiteral("<image width=\"24\" height=\"24\" href=\"data:image/png;base64,%1\"/>")
                        .arg(QString::fromLatin1(kRedPng.toBase64())));
    expectPixel(XVSVG::imageWithSVGString(inlineImage, 24), 12, 12, 255, 0, 0, 255);

    const QString fileImages =
        svgDocument(QStringLiteral("xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"24\" height=\"24\""),
                    QStringLiteral("<image width=\"24\" height=\"24\" href=\"%1/red.png\"/>"
                                   "<image width=\"24\" height=\"24\" xlink:href=\"%2/red.png\"/>"
                                   "<image width=\"24\" height=\"24\" href=\"red.png\"/>")
                        .arg(fileUrl, dir));
    const QImage withFiles = XVSVG::imageWithSVGString(fileImages, 24);
    ASSERT_EQ(withFiles.size(), QSize(24, 24));
    expectPixel(withFiles, 12, 12, 0, 0, 0, 0);

    // An external entity, with an animation so that the freezing parser reads the text too.
    const QString entity =
        QStringLiteral("<!DOCTYPE svg [<!ENTITY x SYSTEM \"%1/fragment.xml\">]>").arg(fileUrl) +
        svgDocument(QStringLiteral("width=\"24\" height=\"24\""),
                    QStringLiteral("&x;<rect><set attributeName=\"width\" to=\"1\"/></rect>"));
    EXPECT_FALSE(XVSVG::svgStringByFreezingAnimations(entity).contains(QStringLiteral("leaked-marker")));
    const QImage withEntity = XVSVG::imageWithSVGString(entity, 24);
    if (!withEntity.isNull())
        expectPixel(withEntity, 12, 12, 0, 0, 0, 0);
}

// A listening socket on the loopback interface; tells whether anyone connected.
class LoopbackListener {
public:
    LoopbackListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }
    bool hasPendingConnection(int waitMs) const
    {
        pollfd fd{m_fd, POLLIN, 0};
        return ::poll(&fd, 1, waitMs) > 0;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST(XVSVG, NoNetworkResourceIsRequested)
{
    const LoopbackListener listener;
    ASSERT_NE(listener.port(), 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(listener.port());
    const QString svg = QStringLiteral("<!DOCTYPE svg SYSTEM \"%1/svg.dtd\">").arg(base) +
                        svgDocument(QStringLiteral("width=\"24\" height=\"24\""),
                                    QStringLiteral("<style>@import url(%1/style.css);</style>"
                                                   "<image width=\"24\" height=\"24\" href=\"%1/red.png\"/>"
                                                   "<rect><set attributeName=\"width\" to=\"1\"/></rect>")
                                        .arg(base));
    const QImage image = XVSVG::imageWithSVGString(svg, 24);
    // A request during the synchronous render would already sit in the listen backlog.
    EXPECT_FALSE(listener.hasPendingConnection(100));
    if (!image.isNull())
        expectPixel(image, 12, 12, 0, 0, 0, 0);
}

TEST(XVSVG, EntityExpansionBombIsRefused)
{
    QString entities = QStringLiteral("<!ENTITY a0 \"bomb bomb bomb bomb\">");
    for (int i = 1; i <= 12; ++i) {
        QString refs;
        for (int k = 0; k < 10; ++k)
            refs += QStringLiteral("&a%1;").arg(i - 1);
        entities += QStringLiteral("<!ENTITY a%1 \"%2\">").arg(i).arg(refs);
    }
    const QString svg = QStringLiteral("<!DOCTYPE svg [%1]>").arg(entities) +
                        svgDocument(QStringLiteral("width=\"24\" height=\"24\""),
                                    QStringLiteral("<text>&a12;</text><rect><animate attributeName=\"x\" "
                                                   "to=\"&a12;\" fill=\"freeze\"/></rect>"));
    EXPECT_FALSE(
        XVSVG::svgStringByFreezingAnimations(svg).contains(QStringLiteral("bomb bomb bomb bomb bomb")));
    EXPECT_TRUE(XVSVG::imageWithSVGString(svg, 24).isNull());
}

TEST(XVSVG, RendersFromSeveralThreadsAtOnce)
{
    // Icons are rendered on background queues too: the first XML and SVG parses may race.
    const QString svg =
        svgDocument(QStringLiteral("width=\"24\" height=\"24\""),
                    QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"5\" fill=\"#0000ff\">"
                                   "<animate attributeName=\"r\" to=\"10\" fill=\"freeze\"/></circle>"));
    constexpr int kThreads = 4;
    constexpr int kRendersPerThread = 10;
    std::atomic<int> matching{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRendersPerThread; ++i) {
                const QImage image = XVSVG::imageWithSVGString(svg, 24);
                if (image.size() == QSize(24, 24) && image.pixel(20, 12) == qRgba(0, 0, 255, 255))
                    ++matching;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(matching.load(), kThreads * kRendersPerThread);
}

QImage blackIcon()
{
    // Opaque black on the left column, half-transparent black on the right, transparent in between.
    QImage icon(4, 4, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    for (int y = 0; y < 4; ++y) {
        icon.setPixelColor(0, y, QColor(0, 0, 0, 255));
        icon.setPixelColor(3, y, QColor(0, 0, 0, 128));
    }
    return icon;
}

TEST(XVSVG, BlankBitmapTruncatesAndIsTransparent)
{
    const QImage blank = XVSVG::blankBitmapOfSize(QSizeF(10.7, 5.2));
    ASSERT_EQ(blank.size(), QSize(10, 5));
    EXPECT_EQ(blank.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < blank.height(); ++y)
        for (int x = 0; x < blank.width(); ++x)
            EXPECT_EQ(blank.pixel(x, y), 0u);
    for (const QSizeF size : {QSizeF(0.9, 10), QSizeF(10, 0), QSizeF(-3, 3), QSizeF(qQNaN(), 3),
                              QSizeF(40000, 1), QSizeF(1, 1e300)})
        EXPECT_TRUE(XVSVG::blankBitmapOfSize(size).isNull()) << size.width() << "x" << size.height();
}

TEST(XVSVG, CopyKeepsOrScalesTheSizeAndTintsKeepingAlpha)
{
    const QImage icon = blackIcon();
    const QImage same = XVSVG::copyWithSize(icon, QSizeF(0, 0));
    ASSERT_EQ(same.size(), QSize(4, 4));
    EXPECT_EQ(same.pixelColor(0, 0), QColor(0, 0, 0, 255));
    EXPECT_EQ(same.pixelColor(1, 0).alpha(), 0);

    EXPECT_EQ(XVSVG::copyWithSize(icon, QSizeF(8, 6)).size(), QSize(8, 6));

    // The colour's own alpha is not applied: each pixel keeps its alpha.
    const QImage tinted = XVSVG::copyWithSize(icon, QSizeF(0, 0), QColor(255, 100, 0, 10));
    ASSERT_EQ(tinted.size(), QSize(4, 4));
    const QColor solid = tinted.pixelColor(0, 2);
    EXPECT_EQ(solid, QColor(255, 100, 0, 255));
    const QColor half = tinted.pixelColor(3, 2);
    EXPECT_EQ(half.alpha(), 128);
    EXPECT_EQ(half.red(), 255);
    EXPECT_NEAR(half.green(), 100, 1);
    EXPECT_EQ(half.blue(), 0);
    EXPECT_EQ(tinted.pixelColor(1, 2).alpha(), 0);
}

TEST(XVSVG, FlattenDrawsOverTransparentAtTheSize)
{
    const QImage icon = blackIcon();
    const QImage flat = XVSVG::flatten(icon);
    ASSERT_EQ(flat.size(), QSize(4, 4));
    EXPECT_EQ(flat.pixelColor(0, 1), QColor(0, 0, 0, 255));
    EXPECT_EQ(flat.pixelColor(3, 1), QColor(0, 0, 0, 128));
    EXPECT_EQ(flat.pixelColor(1, 1).alpha(), 0);

    const QImage doubled = XVSVG::flattenWithSize(icon, QSizeF(8, 8));
    ASSERT_EQ(doubled.size(), QSize(8, 8));
    EXPECT_EQ(doubled.pixelColor(0, 7).alpha(), 255);
    EXPECT_EQ(doubled.pixelColor(7, 0).alpha(), 128);
}

TEST(XVSVG, TwoRepresentationsServeBothDensities)
{
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(0, 128, 255));
    const QIcon flattened = XVSVG::flattenWith2xRepresentation(icon);
    EXPECT_EQ(flattened.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));

    const QPixmap standard = flattened.pixmap(QSize(16, 16), 1.0);
    EXPECT_EQ(standard.size(), QSize(16, 16));
    const QPixmap dense = flattened.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(dense.size(), QSize(32, 32));
    EXPECT_EQ(dense.deviceIndependentSize(), QSizeF(16, 16));
    EXPECT_EQ(dense.toImage().pixelColor(31, 31), QColor(0, 128, 255));
}

} // namespace
