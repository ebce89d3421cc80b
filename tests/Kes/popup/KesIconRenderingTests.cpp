// Icon kinds and their rendering: every symbol name the program uses resolves, the kinds' payload rules
// and caps, and the pixels of placement, decoration and tint. A contact sheet of specifiers is compared
// in its gross shape with the committed one (tests/Kes/popup/artefacts/icon-contact-sheet.png) and
// written beside the test binary (artefacts/) to look at; KES_UPDATE_ARTEFACTS=1 rewrites the committed
// one.

#include "IconTestSupport.h"

#include "Kes/popup/KesIconDecoding.h"
#include "Kes/popup/KesSymbols.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>

namespace {

class KesIconRenderingTest : public icontest::IconFixture {};

// The modifiers are joined straight onto the kind, so a non-empty modifier string has to end with
// a space. Both arg() calls bind to the header literal alone, before the body is added, so a
// percent sign in the body is never taken for a placeholder. With the default 100 by 100 size, one
// SVG unit is one percent of the canvas, and one pixel when rendered at height 100.
QString svgDataSpecifier(const QString &modifiers, const QString &body, int w = 100, int h = 100)
{
    return modifiers +
           QStringLiteral("svg:<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">")
               .arg(w)
               .arg(h) +
           body + QStringLiteral("</svg>");
}

// The coordinates must lie inside the image. QImage::pixel() has no defined result outside it, so
// a check for a clear pixel would then prove nothing.
int alphaAt(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

TEST_F(KesIconRenderingTest, EverySymbolNameTheProgramUsesResolves)
{
    const QStringList names = {
        QStringLiteral("folder.fill"), QStringLiteral("icloud.and.arrow.down"),
        QStringLiteral("exclamationmark.triangle"), QStringLiteral("questionmark.square"),
        QStringLiteral("status-icon"), QStringLiteral("custom.square.dotted.slash"), QStringLiteral("star"),
        QStringLiteral("bubble.left"), QStringLiteral("icloud"), QStringLiteral("hourglass"),
        QStringLiteral("gear"), QStringLiteral("line.horizontal.3.decrease"), QStringLiteral("plus"),
        QStringLiteral("app"), QStringLiteral("wrench.and.screwdriver"),
        // The action and extension sheets: the sign-in box's states, the instance
        // rows' buttons, the extension rows and the updates bar.
        QStringLiteral("person.fill"), QStringLiteral("person.fill.checkmark"),
        QStringLiteral("person.fill.xmark"), QStringLiteral("gearshape.fill"), QStringLiteral("eye"),
        QStringLiteral("ellipsis.circle"), QStringLiteral("checkmark.shield"),
        QStringLiteral("checkmark.circle"), QStringLiteral("arrow.down.circle"),
        QStringLiteral("arrow.clockwise"), QStringLiteral("arrow.up.arrow.down")};
    QStringList all = names;
    // The fallback table's keys and values are both added, so an alias and the symbol it leads to
    // each need artwork. The begin and end iterators come from separate calls, which requires
    // fallbackSymbolNames() to hand back the same container each time.
    for (auto it = KesSymbols::fallbackSymbolNames().constBegin();
         it != KesSymbols::fallbackSymbolNames().constEnd(); ++it)
        all << it.key() << it.value();
    for (const QString &name : all) {
        SCOPED_TRACE(name.toStdString());
        // The two lookups are tried by hand instead of through imageNamed(), because that one
        // answers an unknown name with the placeholder and a missing symbol would go unnoticed.
        const QImage image = KesSymbols::systemImageNamed(name).isNull() ? KesSymbols::ownImageNamed(name)
                                                                         : KesSymbols::systemImageNamed(name);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(256, 256));
        int opaque = 0;
        // Every second pixel in both directions is sampled, 128 by 128 = 16384 in all, so the
        // limit of 200 asks for a little over one percent of solid coverage.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                opaque += alphaAt(image, x, y) > 128;
        EXPECT_GT(opaque, 200) << "the symbol has artwork";
    }
    EXPECT_TRUE(KesSymbols::systemImageNamed(QStringLiteral("no.such.symbol")).isNull());
    EXPECT_FALSE(KesSymbols::imageNamed(QStringLiteral("no.such.symbol")).isNull()) << "the placeholder";
    // A name with a path step in it must not lead to a file outside the symbol set, even if one
    // exists there.
    EXPECT_TRUE(KesSymbols::ownImageNamed(QStringLiteral("../f7")).isNull());
}

TEST_F(KesIconRenderingTest, KindsAndTheirPayloadRules)
{
    struct Case {
        const char *specifier;
        KesIconStatus status;
        qint64 code;
    };
    // The error code tells the failures apart: a well-formed name that leads to nothing is
    // NotFound, a payload that breaks its kind's rule or an unaccepted form is InvalidSpecifier,
    // and bytes that give no image are Decode. A bundle name holding a slash or a parent step
    // counts as NotFound, like an unknown symbol.
    const Case cases[] = {
        {"symbol:star", KesIconStatus::Ready, 0},
        {"symbol:no.such.symbol", KesIconStatus::Failed, KesIconErrorNotFound},
        {"text:Ab", KesIconStatus::Ready, 0},
        {"text:ABCD", KesIconStatus::Failed, KesIconErrorInvalidSpecifier},
        {"bundle:search", KesIconStatus::Ready, 0},
        {"bundle:../x", KesIconStatus::Failed, KesIconErrorNotFound},
        {"bundle:svg/search", KesIconStatus::Failed, KesIconErrorNotFound},
        {"data:text/plain,hello", KesIconStatus::Failed, KesIconErrorDecode},
        {"data:image/png;base64,AAAA", KesIconStatus::Failed, KesIconErrorDecode},
        {"svg:<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><text>100%25</text></svg>",
         KesIconStatus::Ready, 0},
        {"https://example.com/a.png", KesIconStatus::Failed, KesIconErrorInvalidSpecifier},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.specifier);
        // The status is read right after the icon is requested, without waiting, so these kinds
        // have to finish or fail inside the call.
        const KesIcon::Ptr icon = KesIcon::icon(QString::fromUtf8(c.specifier));
        EXPECT_EQ(icon->status(), c.status);
        EXPECT_EQ(icon->errorCode(), c.code);
    }
    const KesIcon::Ptr modified =
        KesIcon::icon(QStringLiteral("circle filled flip-x move-y=-3 scale=80 symbol:star"));
    EXPECT_EQ(modified->shape(), QStringLiteral("circle"));
    EXPECT_TRUE(modified->filled());
    EXPECT_TRUE(modified->flipX());
    EXPECT_EQ(modified->moveY(), -3);
    EXPECT_EQ(modified->scale(), 80);
    // Once parsed, the modifiers live in their own fields, and specifier() keeps just the kind and
    // its payload.
    EXPECT_EQ(modified->specifier(), QStringLiteral("symbol:star"));
    // Modifiers may also arrive as a map beside the specifier. The second entry carries a list
    // where no number can be read, and it must not stop rotate from being taken over.
    const KesIcon::Ptr fromSource =
        KesIcon::icon(QStringLiteral("symbol:star"),
                      {{QStringLiteral("rotate"), 45}, {QStringLiteral("x"), QVariantList{}}});
    EXPECT_EQ(fromSource->rotate(), 45);
}

TEST_F(KesIconRenderingTest, OutsideDataIsCapped)
{
    // One timer spans the three oversized inputs below, including the time to build their strings.
    // Refusal alone is not enough: it also has to come quickly, without working through the whole
    // payload.
    QElapsedTimer timer;
    timer.start();
    // The padding alone is as long as the cap, so the tags around it push the text over. The
    // markup is otherwise valid, which leaves its length as the reason to refuse it.
    const QString huge = svgDataSpecifier({}, QStringLiteral("<rect width=\"1\" height=\"1\"/>") +
                                                  QString(KesIconDecoding::kMaxSvgBytes, QLatin1Char(' ')));
    EXPECT_EQ(KesIcon::icon(huge)->status(), KesIconStatus::Failed);
    // 12 Mi base64 characters stand for 9 MiB of decoded bytes.
    const QString hugeData =
        QStringLiteral("data:image/png;base64,") + QString(12 * 1024 * 1024, QLatin1Char('A'));
    EXPECT_EQ(KesIcon::icon(hugeData)->status(), KesIconStatus::Failed);
    // Here the text is short and the declared canvas is what is too large, so this covers the
    // limit on dimensions rather than the one on length.
    const KesIcon::Ptr wide = KesIcon::icon(
        svgDataSpecifier({}, QStringLiteral("<rect width=\"100000\" height=\"10\"/>"), 100000, 10));
    EXPECT_EQ(wide->errorCode(), KesIconErrorDecode);
    EXPECT_LT(timer.elapsed(), 5000);

    // A PNG whose header claims a huge bitmap is refused before decoding.
    QImage big(5000, 4000, QImage::Format_Mono);
    // A new QImage holds uninitialised memory. Filling it with one value also lets the PNG
    // compress to very little, so the 20 million pixels are what gets it refused, not its size in
    // bytes.
    big.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(big.save(&buffer, "PNG"));
    // Both ways into the decoder are tried with the same bytes, since each has to hold the limit
    // by itself.
    EXPECT_TRUE(KesIconHelper::baseImageWithData(png, QStringLiteral("image/png")).isNull());
    EXPECT_TRUE(KesIconDecoding::bitmapWithData(png).isNull());
    // SVG whose size hides in units the quick look does not read is still held to the caps.
    EXPECT_TRUE(KesIconDecoding::imageWithData(
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100in\" height=\"1in\"/>",
                    QStringLiteral("image/svg+xml"))
                    .isNull());
    // An accepted SVG in inches keeps its 2:1 ratio at a height of 256, hence 512 by 256. At that
    // height the 100:1 drawing above would be 25600 pixels wide.
    EXPECT_EQ(KesIconDecoding::imageWithData(
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2in\" height=\"1in\"/>",
                  QStringLiteral("image/svg+xml"))
                  .size(),
              QSize(512, 256));
}

TEST_F(KesIconRenderingTest, PlacementScaleRotateFlipAndMove)
{
    const QString full = QStringLiteral("<rect width=\"100\" height=\"100\"/>");
    // Scale 5 is clamped to 10 %: a 10-px square in the middle of 100 px.
    const QImage small =
        KesIcon::icon(svgDataSpecifier(QStringLiteral("scale=5 "), full))->imageWithHeight(100);
    // The clamped square spans 45 to 55 on each axis, so the centre is inside it and x = 40 is
    // outside.
    EXPECT_EQ(alphaAt(small, 50, 50), 255);
    EXPECT_EQ(alphaAt(small, 40, 50), 0);
    // Scale 2000 zooms by 10 only: a left-half artwork fills the canvas with its middle edge...
    const QString leftHalf = QStringLiteral("<rect width=\"50\" height=\"100\"/>");
    // Scaling works about the canvas centre. The half that spans 0 to 50 grows to 500 pixels and
    // spans -450 to 50, so its right edge stays at x = 50.
    const QImage zoomed =
        KesIcon::icon(svgDataSpecifier(QStringLiteral("scale=2000 "), leftHalf))->imageWithHeight(100);
    EXPECT_EQ(alphaAt(zoomed, 10, 50), 255);
    EXPECT_EQ(alphaAt(zoomed, 90, 50), 0);
    // ...and moving it right by half the canvas brings in more of the zoomed content beyond the edge.
    const QImage moved = KesIcon::icon(svgDataSpecifier(QStringLiteral("scale=2000 move-x=50 "), leftHalf))
                             ->imageWithHeight(100);
    EXPECT_EQ(alphaAt(moved, 90, 50), 255);
    EXPECT_EQ(alphaAt(moved, 10, 50), 255);
    // Rotating by 90 turns counter-clockwise: the top-left quadrant goes to the bottom left.
    const QString topLeft = QStringLiteral("<rect width=\"50\" height=\"50\"/>");
    const QImage turned =
        KesIcon::icon(svgDataSpecifier(QStringLiteral("rotate=90 "), topLeft))->imageWithHeight(100);
    EXPECT_EQ(alphaAt(turned, 25, 75), 255);
    EXPECT_EQ(alphaAt(turned, 25, 25), 0);
    // The top right is where a clockwise turn would have put the quadrant.
    EXPECT_EQ(alphaAt(turned, 75, 25), 0);
    // Flipped then moved: the move is never mirrored.
    const QImage flipped =
        KesIcon::icon(svgDataSpecifier(QStringLiteral("flip-x move-x=25 "), leftHalf))->imageWithHeight(100);
    EXPECT_EQ(alphaAt(flipped, 90, 50), 255);
    EXPECT_EQ(alphaAt(flipped, 60, 50), 0);
}

TEST_F(KesIconRenderingTest, ShapesStrikesAndTint)
{
    const QString dot = QStringLiteral("<circle cx=\"50\" cy=\"50\" r=\"15\"/>");
    const QImage filled =
        KesIcon::icon(svgDataSpecifier(QStringLiteral("circle filled "), dot))->imageWithHeight(200);
    EXPECT_EQ(alphaAt(filled, 100, 100), 0) << "artwork cut out of the disc";
    // This point is 70 pixels above the centre, inside the disc of radius 100 and well beyond the
    // dot, whose radius is at most 30 pixels at this height.
    EXPECT_EQ(alphaAt(filled, 100, 30), 255);
    EXPECT_EQ(alphaAt(filled, 3, 3), 0) << "outside the disc";

    const QImage ring = KesIcon::icon(svgDataSpecifier(QStringLiteral("circle "), dot))->imageWithHeight(200);
    EXPECT_EQ(alphaAt(ring, 4, 100), 255) << "ring of 0.055 h = 11 px";
    EXPECT_EQ(alphaAt(ring, 15, 100), 0);
    EXPECT_EQ(alphaAt(ring, 100, 100), 255) << "artwork inside the ring";

    // Artwork that paints nothing leaves the plain filled square, so a hole found in it can come
    // only from the strike.
    const QString nothing = QStringLiteral("<rect width=\"1\" height=\"1\" fill=\"none\"/>");
    const QImage knocked = KesIcon::icon(svgDataSpecifier(QStringLiteral("square filled strike "), nothing))
                               ->imageWithHeight(200);
    // The slash runs from top left to bottom right. The point (106, 94) lies about 8.5 pixels from
    // its centre line, measured square to it, and has to be outside the cut.
    EXPECT_EQ(alphaAt(knocked, 100, 100), 0) << "transparent slash";
    EXPECT_EQ(alphaAt(knocked, 106, 94), 255) << "solid margin beside it";
    EXPECT_EQ(alphaAt(knocked, 100, 20), 255);

    const QString full = QStringLiteral("<rect width=\"100\" height=\"100\"/>");
    const QImage struck =
        KesIcon::icon(svgDataSpecifier(QStringLiteral("strike "), full))->imageWithHeight(200);
    // Without a filled shape the roles are reversed: the slash is solid and a clear gap parts it
    // from the artwork. The probes sit about 8.5 pixels from the centre line, in the gap, then
    // about 25 and 113 pixels away on either side, where the artwork is whole again.
    EXPECT_EQ(alphaAt(struck, 100, 100), 255) << "the slash";
    EXPECT_EQ(alphaAt(struck, 106, 94), 0) << "the gap beside it";
    EXPECT_EQ(alphaAt(struck, 118, 82), 255);
    EXPECT_EQ(alphaAt(struck, 20, 180), 255);

    const QString red =
        QStringLiteral("<rect width=\"100\" height=\"100\" fill=\"#ff0000\" fill-opacity=\"0.5\"/>");
    const QImage kept =
        KesIcon::icon(svgDataSpecifier(QStringLiteral("preserve-color "), red))->imageWithHeight(50);
    // Half-opaque red is about 128 when stored premultiplied, so the limit of 100 allows for
    // rounding while artwork that lost its red still fails.
    EXPECT_GT(qRed(kept.pixel(25, 25)), 100);
    EXPECT_EQ(qGreen(kept.pixel(25, 25)), 0);
    // With strike added and a colour passed in, the artwork is tinted although preserve-color is
    // set. The colour gives its hue only: multiplying in its alpha of 128 as well would leave
    // about 64 instead of 128.
    const QImage tinted = KesIcon::icon(svgDataSpecifier(QStringLiteral("preserve-color strike "), red))
                              ->imageWithHeight(50, QColor(0, 0, 255, 128), false, false);
    // The probe is in the upper right, about 21 pixels from the diagonal, so neither the slash nor
    // its gap touches it.
    const QRgb px = tinted.pixel(40, 10);
    EXPECT_EQ(qRed(px), 0);
    EXPECT_NEAR(qAlpha(px), 128, 2) << "the artwork's alpha, not the colour's";
    EXPECT_NEAR(qBlue(px), 128, 2) << "premultiplied full blue";

    const QString all = QStringLiteral("<rect width=\"512\" height=\"256\"/>");
    const QImage wide = KesIcon::icon(svgDataSpecifier(QStringLiteral("preserve-aspect "), all, 512, 256))
                            ->imageWithHeight(64);
    EXPECT_EQ(wide.size(), QSize(128, 64));
    const QImage boxed = KesIcon::icon(svgDataSpecifier({}, all, 512, 256))->imageWithHeight(64);
    // Without preserve-aspect the canvas stays square. The 2:1 artwork is fitted to 64 by 32 and
    // centred over y = 16 to 48, which leaves y = 5 clear.
    EXPECT_EQ(boxed.size(), QSize(64, 64));
    EXPECT_EQ(alphaAt(boxed, 32, 5), 0) << "letter-boxed";
    EXPECT_EQ(alphaAt(boxed, 32, 32), 255);
}

// Measuring the blocks and turning an index back into a cell both rely on this number, so they
// must keep sharing it.
constexpr int kBlocksPerSide = 8;

// How much ink (darkness) each of 8 by 8 blocks of each cell holds, 0 to 1.
QList<double> inkPerBlock(const QImage &sheet, int cell)
{
    constexpr int blocks = kBlocksPerSide;
    // Values are appended cell by cell in reading order, and within a cell block by block in
    // reading order. The caller depends on this to name the cell and block of a value.
    QList<double> ink;
    // The division drops any remainder, so a cell size that is not a multiple of 8 would leave its
    // right and bottom edges unmeasured. A cell of 72 gives blocks of 9 by 9 pixels.
    const int block = cell / blocks;
    for (int cy = 0; cy + cell <= sheet.height(); cy += cell)
        for (int cx = 0; cx + cell <= sheet.width(); cx += cell)
            for (int by = 0; by < blocks; ++by)
                for (int bx = 0; bx < blocks; ++bx) {
                    double sum = 0;
                    // White counts 0 and black 1. A block fully covered by the sheet's tint of
                    // grey 40 gives 1 - 40/255, about 0.84. qGray() ignores alpha, so the sheet
                    // needs an opaque background.
                    for (int y = 0; y < block; ++y)
                        for (int x = 0; x < block; ++x)
                            sum += 1.0 - qGray(sheet.pixel(cx + bx * block + x, cy + by * block + y)) / 255.0;
                    ink.append(sum / (block * block));
                }
    return ink;
}

TEST_F(KesIconRenderingTest, ContactSheet)
{
    // The server has to be filled and set as the service before the first iconify icon is
    // requested, and it lives to the end of the test because the slow request is made later.
    runtimetest::LoopbackHttpServer iconSets;
    icontest::serveIconSets(iconSets);
    icontest::useIconSetService(iconSets);
    const KesIcon::Ptr fetched = KesIcon::icon(QStringLiteral("iconify:test:star"));
    const KesIcon::Ptr coloured = KesIcon::icon(QStringLiteral("iconify:test:palette"));
    // Fetched icons are waited for here, so that the sheet shows their artwork and not a loading
    // state that depends on timing.
    ASSERT_TRUE(settled(fetched));
    ASSERT_TRUE(settled(coloured));
    ASSERT_EQ(fetched->status(), KesIconStatus::Ready);

    const QString dot = QStringLiteral("<circle cx=\"50\" cy=\"50\" r=\"30\" fill=\"#e03020\"/>");
    const QStringList specifiers = {
        QStringLiteral("symbol:star"),
        QStringLiteral("symbol:folder.fill"),
        QStringLiteral("symbol:gear"),
        QStringLiteral("symbol:status-icon"),
        QStringLiteral("symbol:custom.square.dotted.slash"),
        QStringLiteral("symbol:icloud.and.arrow.down"),
        QStringLiteral("text:A"),
        QStringLiteral("text:Ab"),
        QStringLiteral("monospaced text:abc"),
        QStringLiteral("text:😀"),
        QStringLiteral("circle symbol:star"),
        QStringLiteral("circle filled symbol:star"),
        QStringLiteral("square symbol:gear"),
        QStringLiteral("square filled symbol:gear"),
        QStringLiteral("search symbol:doc.on.doc"),
        QStringLiteral("search filled symbol:doc.on.doc"),
        QStringLiteral("strike symbol:star"),
        QStringLiteral("circle filled strike symbol:star"),
        QStringLiteral("rotate=45 symbol:plus"),
        QStringLiteral("flip-x symbol:hourglass"),
        QStringLiteral("scale=50 symbol:app"),
        QStringLiteral("move-x=20 move-y=20 symbol:app"),
        svgDataSpecifier({}, dot),
        svgDataSpecifier(QStringLiteral("circle "), dot),
        QStringLiteral(
            "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='10' height='10'%3E%3Crect "
            "width='10' height='5'/%3E%3C/svg%3E"),
        QStringLiteral("bundle:search"),
        QStringLiteral("iconify:test:star"),
        QStringLiteral("iconify:test:palette"),
        QStringLiteral("square filled iconify:test:star"),
        QStringLiteral("iconify:slow:x"), // still loading while the sheet is drawn
        QStringLiteral("symbol:no.such.symbol"),
        QStringLiteral("nope:failed")};
    constexpr int cell = 72;
    constexpr int columns = 8;
    // Rounded up, so a partly filled last row still gets space: 32 specifiers make (32 + 7) / 8 =
    // 4 rows, and a 33rd would make 5.
    const int rows = (static_cast<int>(specifiers.size()) + columns - 1) / columns;
    QImage sheet(columns * cell, rows * cell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < specifiers.size(); ++i) {
        SCOPED_TRACE(specifiers[i].left(60).toStdString());
        const KesIcon::Ptr icon = KesIcon::icon(specifiers[i]);
        const QImage image = icon->imageWithHeight(56, QColor(40, 40, 40), false, false);
        ASSERT_FALSE(image.isNull());
        // Each image is centred in its cell. One of 56 by 56 in a 72-pixel cell has an 8-pixel
        // margin all round.
        const QPoint origin((i % columns) * cell + (cell - image.width()) / 2,
                            (i / columns) * cell + (cell - image.height()) / 2);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        // The limits are 3136 / 30 = 104 solid pixels at the least and fewer than 3136 at the
        // most, which catches both an empty image and a completely filled square.
        EXPECT_GT(opaque, 56 * 56 / 30) << "each cell shows artwork (or its placeholder)";
        EXPECT_LT(opaque, 56 * 56) << "and is not a solid block";
        painter.drawImage(origin, image);
    }
    // Painting has to be finished before the sheet is saved and measured.
    painter.end();

    // The source directory is joined to the path at compile time, so the build must define
    // KES_SOURCE_DIR as a string literal.
    const QString committed =
        QStringLiteral(KES_SOURCE_DIR "/tests/Kes/popup/artefacts/icon-contact-sheet.png");
    const QString written = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
    // The result of mkpath() is not looked at here, as a directory that could not be made shows up
    // in the save that follows.
    QDir().mkpath(written);
    ASSERT_TRUE(sheet.save(written + QStringLiteral("/icon-contact-sheet.png")));
    // An unset or non-numeric variable reads as 0. The rewrite comes before the reference is
    // loaded, so an updating run compares the sheet with itself.
    if (qEnvironmentVariableIntValue("KES_UPDATE_ARTEFACTS") == 1) {
        ASSERT_TRUE(sheet.save(committed));
    }

    // Gross shape: every block of every cell holds about the ink it holds in the committed sheet. Small
    // differences of font rendering pass; a missing, moved, untinted or placeholder icon does not.
    const QImage reference(committed);
    // A file that is absent or unreadable loads as a null image of size 0 by 0 and stops here too.
    // Stopping is necessary: the loop below indexes both lists with one counter and needs them
    // equally long.
    ASSERT_EQ(reference.size(), sheet.size()) << "regenerate with KES_UPDATE_ARTEFACTS=1 and look at it";
    const QList<double> now = inkPerBlock(sheet, cell);
    const QList<double> then = inkPerBlock(reference, cell);
    constexpr int perCell = kBlocksPerSide * kBlocksPerSide;
    for (int i = 0; i < now.size(); ++i) {
        // Position 130, for example, is cell 130 / 64 = 2, the gear, and block 130 % 64 = 2. The
        // tolerance of 0.2 equals about 16 of a block's 81 pixels changing from white to black.
        // value() gives an empty name for an unused cell in the last row instead of reading past
        // the list.
        EXPECT_NEAR(now[i], then[i], 0.2)
            << specifiers.value(i / perCell).left(60).toStdString() << ", block " << i % perCell;
    }
}

} // namespace
