// SVG and PNG files turned into specifiers: the 10,000-character boundary, the 1 MiB size refused before
// any byte is read, files that are not regular, the text rules, the ladder of PNG sides, and the grey and
// posterized output; then the Custom tab taking a file, with its alerts and undo.

#include "Kes/iconpicker/KesIconPickerImageFile.h"
#include "Kes/iconpicker/KesIconPickerSpecifierTextView.h"
#include "Kes/iconpicker/KesIconPickerViewController.h"
#include "Kes/popup/IconTestSupport.h"
#include "XVKit/XVDefaults.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using Failure = KesIconPickerImageFile::Failure;

namespace {

// Decodes UTF-8, so the two bytes \xC3\xA9 in a literal become one character. The length checks
// below count such characters, not bytes.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Encodes in memory. The buffer writes straight into the array that is returned, and it has to be
// opened for writing before the image can be saved to it.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The fixed seed gives the same pixels on every run, which the exact sizes expected of the ladder
// rest on. Setting the top byte makes each pixel opaque, so the noise is in the three colours
// alone.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

// The constructor leaves the pixels uninitialised, so the fill is what makes the corners
// transparent. Antialiasing gives the rim partial alpha, and the posterizing test needs those
// in-between values.
QImage disc(int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(0, 0, width, height));
    return image;
}

// The prefix is 22 characters long, hence the cut at 22. Text with another prefix gives an empty
// array, which decodes to a null image, so the size checks of the callers fail instead of passing
// by chance.
QByteArray pngFromSpecifier(const QString &specifier)
{
    if (!specifier.startsWith(s("data:image/png;base64,")))
        return {};
    return QByteArray::fromBase64(specifier.mid(22).toLatin1());
}

// An SVG text of exactly `length` characters.
QString svgText(qsizetype length)
{
    // The filler sits inside an XML comment, so the text stays a well-formed picture at any
    // length. The head has 64 characters and the tail 39, so a length of 9996 takes 9893 fillers;
    // the length must be at least 103. All of it is ASCII, so characters and UTF-8 bytes are equal
    // in number.
    const QString head = s("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><!--");
    const QString tail = s("--><rect width=\"10\" height=\"10\"/></svg>");
    return head + QString(length - head.size() - tail.size(), QLatin1Char('x')) + tail;
}

class KesIconPickerImageFileTest : public icontest::IconFixture {
protected:
    // Opening for writing truncates, so the loops can reuse one name for case after case. The file
    // is closed on return, which flushes the bytes before a caller reads the path. The check is
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Each test gets its own fixture and so its own folder, which is deleted with everything in it
    // when the fixture goes.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(KesIconPickerImageFileTest, SVGTextUpToTheSpecifierLimit)
{
    // Blanks around the text are trimmed before it is measured.
    const KesIconPickerImageFile::Result fits = KesIconPickerImageFile::specifierForImageFile(
        write(s("fits.svg"), ("\n  " + svgText(9996) + "\n\n").toUtf8()), false);
    // ASSERT, not EXPECT: the next lines dereference the optional.
    ASSERT_TRUE(fits.specifier);
    // The prefix "svg:" counts towards the limit: 4 + 9996 = 10,000, the last length that fits.
    EXPECT_EQ(fits.specifier->size(), 10000);
    EXPECT_EQ(*fits.specifier, s("svg:") + svgText(9996));

    // One character more makes 4 + 9997 = 10,001. The text is a good picture, so the failure must
    // be about size and not about reading.
    const KesIconPickerImageFile::Result over =
        KesIconPickerImageFile::specifierForImageFile(write(s("over.svg"), svgText(9997).toUtf8()), false);
    EXPECT_FALSE(over.specifier);
    EXPECT_EQ(over.failure, Failure::TooLarge);
}

TEST_F(KesIconPickerImageFileTest, SVGTextRules)
{
    const struct {
        const char *name;
        // A byte array built from a plain literal ends at the first zero byte, so the UTF-16 row
        // passes its length: a mark of 2 bytes and six characters of 2 bytes make 14.
        QByteArray bytes;
        // A row without a specifier also expects the failure to be Unreadable. In the first row
        // each percent sign comes out as %25, the escape for the sign itself, while the rest of
        // the text is unchanged.
        std::optional<QString> specifier;
    } cases[] = {
        {"percent signs", "<svg width=\"100%\">50%</svg>", s("svg:<svg width=\"100%25\">50%25</svg>")},
        {"capital tag", "  <SVG></SVG>  ", s("svg:<SVG></SVG>")},
        {"UTF-8 mark", "\xEF\xBB\xBF<svg>\xC3\xA9</svg>", s("svg:<svg>\xC3\xA9</svg>")},
        {"UTF-16 mark", QByteArray("\xFF\xFE<\0s\0v\0g\0/\0>\0", 14), s("svg:<svg/>")},
        {"no tag", "<html>not a picture</html>", std::nullopt},
        {"only blanks", " \n\t ", std::nullopt},
        {"empty", "", std::nullopt},
        {"invalid UTF-8", "<svg>\xFF\xFE\xC0</svg>", std::nullopt},
        {"PNG signature, broken body", QByteArray("\x89PNG\r\n\x1A\nbroken", 14), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row goes through the same .svg name, the one with a PNG signature included, so the
        // rows differ in their bytes alone.
        const KesIconPickerImageFile::Result result =
            KesIconPickerImageFile::specifierForImageFile(write(s("case.svg"), c.bytes), false);
        EXPECT_EQ(result.specifier, c.specifier);
        // Success must also report None, so a caller can rely on the failure value as well as on
        // the optional.
        EXPECT_EQ(result.failure, c.specifier ? Failure::None : Failure::Unreadable);
    }
}

TEST_F(KesIconPickerImageFileTest, SizeIsRefusedBeforeReadingAndOnlyRegularFilesAreRead)
{
    // At the limit the file is read (and found not to be a picture); one byte more and it is refused on
    // its size alone, so it never comes to the reading that would have called it unreadable.
    EXPECT_EQ(
        KesIconPickerImageFile::specifierForImageFile(write(s("limit.txt"), QByteArray(1048576, 'a')), false)
            .failure,
        Failure::Unreadable);
    // 1048577 is 1024 × 1024 + 1. The content is the same as in the case before, so the changed
    // failure can only come from the size.
    EXPECT_EQ(
        KesIconPickerImageFile::specifierForImageFile(write(s("big.txt"), QByteArray(1048577, 'a')), false)
            .failure,
        Failure::TooLarge);

    // A FIFO would block a read until a writer came; a folder or a missing file cannot be read.
    const QString fifo = m_dir.filePath(s("pipe.svg"));
    // The call takes the native file name, hence the encoding. ASSERT stops the test if the pipe
    // was not made, since the next check would then only repeat the missing-file case.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(KesIconPickerImageFile::specifierForImageFile(fifo, false).failure, Failure::Unreadable);
    EXPECT_EQ(KesIconPickerImageFile::specifierForImageFile(m_dir.path(), false).failure,
              Failure::Unreadable);
    EXPECT_EQ(KesIconPickerImageFile::specifierForImageFile(m_dir.filePath(s("none.svg")), false).failure,
              Failure::Unreadable);
    // A device like this reports a size of 0, so the size limit would let it through, and its data
    // never ends. Only the check for a regular file stops the read.
    EXPECT_EQ(KesIconPickerImageFile::specifierForImageFile(s("/dev/zero"), false).failure,
              Failure::Unreadable);
}

TEST_F(KesIconPickerImageFileTest, PNGSidesLadderDownUntilTheDataFits)
{
    // A simple picture fits at the largest side at once: 1024 × 512 becomes 256 × 128.
    const KesIconPickerImageFile::Result wide = KesIconPickerImageFile::specifierForImageFile(
        write(s("wide.png"), pngOf(disc(1024, 512, Qt::red))), false);
    ASSERT_TRUE(wide.specifier);
    const QImage wideImage = QImage::fromData(pngFromSpecifier(*wide.specifier), "PNG");
    // The longer side is brought to 256 and the other follows in proportion: 512 × 256 / 1024 =
    // 128.
    EXPECT_EQ(wideImage.size(), QSize(256, 128));

    // Noise hardly compresses: 256, 192, 144, 108, 81 and 60 are all over 7,482 bytes; 45 fits.
    const QImage photo = noise(400, 400);
    // Each side is three quarters of the one before, rounded down: 81 gives 60.75, so 60, and 60
    // gives 45.
    for (const int side : {256, 192, 144, 108, 81, 60}) {
        SCOPED_TRACE(side);
        // 7,482 bytes is the most that fits. Base64 turns 3 bytes into 4 characters, so 7,482
        // bytes take 9,976, and with the 22 of the prefix 9,998. One byte more starts a new group
        // and makes 10,002, over the 10,000 allowed.
        EXPECT_GT(KesIconPickerImageFile::pngDataByDrawingImageRep(photo, 4, side, false).size(), 7482);
    }
    const std::optional<QByteArray> fitted = KesIconPickerImageFile::specifierSizedPNGData(photo, 4, false);
    ASSERT_TRUE(fitted);
    EXPECT_LE(fitted->size(), 7482);
    // With the loop above, this shows that the first side that fits is taken: 60 is still too
    // large and 45 is the next step.
    EXPECT_EQ(QImage::fromData(*fitted, "PNG").size(), QSize(45, 45));
    const KesIconPickerImageFile::Result photoResult =
        KesIconPickerImageFile::specifierForImageFile(write(s("photo.png"), pngOf(photo)), false);
    ASSERT_TRUE(photoResult.specifier);
    EXPECT_LE(photoResult.specifier->size(), 10000);
    // PNG is lossless, so the image read back from the file has the same pixels as the one in
    // memory. Both routes must therefore end in identical bytes.
    EXPECT_EQ(pngFromSpecifier(*photoResult.specifier), *fitted);

    // An image under 8 pixels is taken at its own size.
    const KesIconPickerImageFile::Result tiny = KesIconPickerImageFile::specifierForImageFile(
        write(s("tiny.png"), pngOf(disc(5, 3, Qt::blue))), false);
    ASSERT_TRUE(tiny.specifier);
    EXPECT_EQ(QImage::fromData(pngFromSpecifier(*tiny.specifier), "PNG").size(), QSize(5, 3));
}

TEST_F(KesIconPickerImageFileTest, GreyAndPosterizedOutput)
{
    const QByteArray colour = pngOf(disc(64, 64, QColor(200, 40, 90)));
    // This format has one channel and no alpha, so the written PNG carries a single sample per
    // pixel.
    QImage greyImage = disc(64, 64, QColor(120, 120, 120)).convertToFormat(QImage::Format_Grayscale8);
    const QByteArray grey = pngOf(greyImage);
    // These check the inputs, not the conversion. If the encoder wrote other formats, the table
    // below would no longer test what its names say.
    ASSERT_EQ(KesIconPickerImageFile::samplesPerPixelOfPNG(colour), 4);
    ASSERT_EQ(KesIconPickerImageFile::samplesPerPixelOfPNG(grey), 1);

    // The colour type is byte 25 of a PNG: 4 is grey with alpha (2 samples), 6 is RGBA (4 samples).
    const struct {
        const char *name;
        QByteArray source;
        bool posterize;
        // The grey row starts from one sample and still expects type 4, so the output gains an
        // alpha channel. The first row shows that posterizing also drops the colour.
        char colourType;
    } cases[] = {
        {"colour, posterized", colour, true, 4},
        {"colour", colour, false, 6},
        {"grey", grey, false, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KesIconPickerImageFile::Result result =
            KesIconPickerImageFile::specifierForImageFile(write(s("image.png"), c.source), c.posterize);
        ASSERT_TRUE(result.specifier);
        const QByteArray png = pngFromSpecifier(*result.specifier);
        // The header fields are at fixed places: 8 bytes of signature, 4 of length, 4 of chunk
        // type and 8 of width and height put the sample depth at 24 and the colour type at 25. The
        // size is checked first because reading past the end is not allowed.
        ASSERT_GT(png.size(), 25);
        EXPECT_EQ(png.at(25), c.colourType);
        EXPECT_EQ(png.at(24), 8); // bits per sample
    }

    // Posterized, every sample, alpha included, is one of the 16 levels 0, 17, ... 255.
    const QByteArray posterized =
        KesIconPickerImageFile::pngDataByDrawingImageRep(QImage::fromData(colour, "PNG"), 4, 64, true);
    // A grey PNG expands to equal red, green and blue here. The format is not premultiplied, so
    // the colour samples are read as stored and not scaled by alpha.
    const QImage decoded = QImage::fromData(posterized, "PNG").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(decoded.size(), QSize(64, 64));
    QSet<int> levels;
    for (int y = 0; y < decoded.height(); ++y) {
        for (int x = 0; x < decoded.width(); ++x) {
            const QRgb pixel = decoded.pixel(x, y);
            for (const int sample : {qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)}) {
                // Sixteen levels spread evenly over 0 to 255 lie 255 / 15 = 17 apart, so every
                // allowed sample is a multiple of 17.
                ASSERT_EQ(sample % 17, 0) << x << "," << y;
                levels << sample;
            }
            ASSERT_EQ(qRed(pixel), qBlue(pixel));
        }
    }
    EXPECT_TRUE(levels.contains(0));
    EXPECT_TRUE(levels.contains(255));
    // A disc with a hard edge could give three levels at most: 0, its grey and 255. A fourth shows
    // that the partly transparent rim survived the rounding.
    EXPECT_GT(levels.size(), 3); // the disc's grey and its soft edge
}

TEST_F(KesIconPickerImageFileTest, OnlyASingleSVGOrPNGFileIsAnImageDrag)
{
    // No file is created for these URLs, so the answer has to come from the URLs themselves and
    // not from the disk.
    const auto drag = [](const QList<QUrl> &urls) {
        QMimeData data;
        data.setUrls(urls);
        return KesIconPickerSpecifierTextView::imageFileURLFromDrag(&data).has_value();
    };
    EXPECT_TRUE(drag({QUrl::fromLocalFile(s("/tmp/a.svg"))}));
    // The suffix is matched without regard to case.
    EXPECT_TRUE(drag({QUrl::fromLocalFile(s("/tmp/a.PNG"))}));
    EXPECT_FALSE(drag({QUrl::fromLocalFile(s("/tmp/a.txt"))}));
    EXPECT_FALSE(drag({QUrl::fromLocalFile(s("/tmp/a.svg")), QUrl::fromLocalFile(s("/tmp/b.svg"))}));
    EXPECT_FALSE(drag({QUrl(s("https://example.com/a.svg"))}));
    // A path given as plain text is no file drag, even though it names an SVG.
    QMimeData text;
    text.setText(s("/tmp/a.svg"));
    EXPECT_FALSE(KesIconPickerSpecifierTextView::imageFileURLFromDrag(&text));
}

TEST_F(KesIconPickerImageFileTest, CustomTabTakesAFileAsOneUndoableEditOrShowsWhy)
{
    QWidget window;
    auto *picker = new KesIconPickerViewController([] {}, &window);
    window.show();
    picker->selectTabFromUser(2);
    // Setting the whole text this way clears the undo history, so the later insertion is the only
    // step that can be undone.
    picker->customTextView()->setPlainText(s("sf:star"));
    ASSERT_EQ(picker->state()->customSpecifier, s("sf:star"));

    const QString svg =
        write(s("ring.svg"), "<svg viewBox=\"0 0 2 2\"><circle r=\"1\" cx=\"1\" cy=\"1\"/></svg>");
    EXPECT_TRUE(picker->insertSpecifierForImageFile(svg));
    EXPECT_EQ(picker->customTextView()->toPlainText(),
              s("svg:<svg viewBox=\"0 0 2 2\"><circle r=\"1\" cx=\"1\" cy=\"1\"/></svg>"));
    EXPECT_EQ(picker->state()->customSpecifier, picker->customTextView()->toPlainText());
    // A single undo must bring back the old text. Were the replacement recorded as two edits, one
    // undo would stop halfway. The state has to follow the undo as well as the insertion.
    picker->customTextView()->undo();
    EXPECT_EQ(picker->customTextView()->toPlainText(), s("sf:star"));
    EXPECT_EQ(picker->state()->customSpecifier, s("sf:star"));

    const struct {
        const char *name;
        QByteArray bytes;
        const char *message;
        const char *informative;
    } failures[] = {
        {"note.txt", "just words", "The file could not be read as an SVG or PNG image.", ""},
        {"huge.svg", svgText(9997).toUtf8(), "The file is too large to use as an icon specifier.",
         "The maximum size is about 10 kB for an SVG file or 1 MB for a PNG file."},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        EXPECT_FALSE(picker->insertSpecifierForImageFile(write(s(f.name), f.bytes)));
        // The alert is looked up by object name among the window's children after the call has
        // returned. That it is still visible shows that the call does not wait for the user.
        QMessageBox *alert = window.findChild<QMessageBox *>(s("KesIconPickerAlert"));
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), s(f.message));
        EXPECT_EQ(alert->informativeText(), s(f.informative));
        EXPECT_TRUE(alert->isVisible());
        // Without this the next round could find the old alert and compare its texts with the
        // wrong row.
        delete alert;
        // A refused file leaves both the text and the state as they were.
        EXPECT_EQ(picker->customTextView()->toPlainText(), s("sf:star"));
        EXPECT_EQ(picker->state()->customSpecifier, s("sf:star"));
    }
}
