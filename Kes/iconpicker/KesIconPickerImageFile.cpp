/*
 * Turns an image file into a specifier string, either a PNG data URL or "svg:" text.
 * specifierForImageFile reads the file under a size limit and passes the bytes to
 * specifierForFileData, which picks the format from the content and not from the file name. PNGs
 * are decoded, redrawn at shrinking sizes until the encoded data fits, and written again by
 * encodePNG; SVG text is checked and escaped but not rendered, so posterize has no effect on it.
 * Problems come back as a Failure value.
 */
#include "Kes/iconpicker/KesIconPickerImageFile.h"

#include <QFile>
#include <QPainter>
#include <QStringDecoder>

#include <png.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString KesIconPickerImageFile::kPNGDataURLPrefix = QStringLiteral("data:image/png;base64,");

namespace {

constexpr unsigned char kPNGSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

using Result = KesIconPickerImageFile::Result;
using Failure = KesIconPickerImageFile::Failure;

Result failed(Failure failure)
{
    return Result{std::nullopt, failure};
}

// Reads at most the limit and one byte more, so a file that grew after the size check is refused too.
// O_NONBLOCK and the S_ISREG checks keep FIFOs and devices from blocking or being read at all.
Failure readRegularFile(const QString &path, QByteArray *bytes)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // The type is checked before opening, since merely opening a FIFO or a device can have
    // effects.
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return Failure::Unreadable;
    if (info.st_size > KesIconPickerImageFile::kMaxFileBytes)
        return Failure::TooLarge;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Failure::Unreadable;
    struct stat opened {};
    // Checked again on the descriptor, because the path may name another file by the time it is
    // opened.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return Failure::Unreadable;
    }
    if (opened.st_size > KesIconPickerImageFile::kMaxFileBytes) {
        ::close(fd);
        return Failure::TooLarge;
    }
    // The spare byte reveals an oversized file: one of exactly the limit leaves it unfilled, a
    // longer one fills it and is refused below.
    QByteArray data(KesIconPickerImageFile::kMaxFileBytes + 1, Qt::Uninitialized);
    qint64 total = 0;
    while (total < data.size()) {
        const ssize_t got = ::read(fd, data.data() + total, static_cast<size_t>(data.size() - total));
        // A signal interrupted the read before any data came; nothing is lost by trying again.
        // Short reads are normal too, and the loop carries on from total.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return Failure::Unreadable;
        }
        if (got == 0)
            break;
        total += got;
    }
    ::close(fd);
    if (total > KesIconPickerImageFile::kMaxFileBytes)
        return Failure::TooLarge;
    data.truncate(total);
    *bytes = data;
    return Failure::None;
}

// The text of an SVG file: a byte-order mark names its encoding, otherwise it must be valid UTF-8.
std::optional<QString> decodeText(const QByteArray &bytes)
{
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    // Stateless makes a sequence cut off at the end of the data an error, where the decoder would
    // otherwise wait for more input.
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8), QStringConverter::Flag::Stateless);
    // Decoding runs only on conversion to QString, so hasError means something only after this
    // line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    // A mark that is still there after decoding would otherwise stand before the markup and
    // survive trimming.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QByteArray encodePNG(const uchar *pixels, int width, int height, qsizetype stride, bool grey)
{
    png_image image;
    // libpng expects the structure zeroed, with the version set, before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = grey ? PNG_FORMAT_GA : PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // libpng counts the stride in components, not bytes. Both formats used here have one-byte
    // components, so Qt's bytes per line can be passed as they are.
    const auto rowStride = static_cast<png_int_32>(stride);
    // With no buffer, this call only reports the size needed; the second one writes the data and
    // updates size to the bytes used.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, rowStride, nullptr) || size == 0) {
        png_image_free(&image);
        return {};
    }
    QByteArray data(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (!png_image_write_to_memory(&image, data.data(), &size, 0, pixels, rowStride, nullptr)) {
        png_image_free(&image);
        return {};
    }
    data.truncate(static_cast<qsizetype>(size));
    return data;
}

} // namespace

bool KesIconPickerImageFile::hasPNGSignature(const QByteArray &bytes)
{
    // Asks for at least one byte after the 8 of the signature; the length test must come first, as
    // memcmp reads all 8.
    return bytes.size() >= 9 && std::memcmp(bytes.constData(), kPNGSignature, sizeof kPNGSignature) == 0;
}

int KesIconPickerImageFile::samplesPerPixelOfPNG(const QByteArray &bytes)
{
    // The colour type is the tenth byte of IHDR's data, at offset 25 of the file.
    if (!hasPNGSignature(bytes) || bytes.size() < 26)
        return 0;
    // The offset is 8 signature bytes, 4 of chunk length, 4 of chunk type, 4 each of width and
    // height, and 1 of bit depth: 25.
    switch (static_cast<unsigned char>(bytes.at(25))) {
    case 0:
        return 1; // grey
    case 4:
        return 2; // grey with alpha
    case 2:
    case 3:
        return 3; // RGB, and palettes, which are read as RGB
    case 6:
        return 4;
    default:
        return 0;
    }
}

QByteArray KesIconPickerImageFile::pngDataByDrawingImageRep(const QImage &image, int sourceSamplesPerPixel,
                                                            int maxDimension, bool posterize)
{
    const int larger = std::max(image.width(), image.height());
    if (image.isNull() || larger <= 0 || maxDimension <= 0)
        return {};
    // Posterized output is grey whatever the source. Sample counts 0 to 2 also give grey, so an
    // unrecognized colour type does too.
    const bool grey = posterize || sourceSamplesPerPixel < 3;
    // The larger side becomes maxDimension exactly: 400 by 100 at 128 gives 128 by 32. A 1000 by 1
    // image would round to height 0, hence the minimum of 1.
    const double scale = static_cast<double>(maxDimension) / larger;
    const int width = std::max(1, static_cast<int>(std::lround(image.width() * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(image.height() * scale)));

    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return {};
    // A new QImage's pixels are uninitialized, and transparent parts of the source would let them
    // show through.
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the canvas is converted.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, width, height), image);
    }
    // Undoes the premultiplied alpha and puts the bytes in R, G, B, A order on every platform, as
    // PNG_FORMAT_RGBA expects.
    QImage rgba = canvas.convertToFormat(QImage::Format_RGBA8888);
    QImage out = rgba;
    if (grey) {
        // Two bytes per pixel, grey then alpha, rows packed.
        out = QImage(width, height, QImage::Format_Grayscale16); // storage of 2 bytes a pixel
        if (out.isNull())
            return {};
        for (int y = 0; y < height; ++y) {
            const uchar *from = rgba.constScanLine(y);
            uchar *to = out.scanLine(y);
            for (int x = 0; x < width; ++x) {
                // qGray weighs the channels 11, 16 and 5 out of 32, so pure red, 255, becomes 87.
                // Alpha is carried over unchanged.
                to[2 * x] = static_cast<uchar>(qGray(from[4 * x], from[4 * x + 1], from[4 * x + 2]));
                to[2 * x + 1] = from[4 * x + 3];
            }
        }
    }
    if (posterize) {
        // Counts pixel bytes only, since QImage pads rows to 4 bytes: a grey row of width 3 uses 6
        // bytes out of 8.
        const int rowBytes = width * (grey ? 2 : 4);
        for (int y = 0; y < height; ++y) {
            // Rounds to the nearest multiple of 17, leaving 16 levels: 100 becomes 102, while 0
            // and 255 stay. Alpha is rounded as well.
            uchar *row = out.scanLine(y);
            for (int i = 0; i < rowBytes; ++i)
                row[i] = static_cast<uchar>(((row[i] + 8) / 17) * 17);
        }
    }
    return encodePNG(out.constBits(), width, height, out.bytesPerLine(), grey);
}

std::optional<QByteArray>
KesIconPickerImageFile::specifierSizedPNGData(const QImage &image, int sourceSamplesPerPixel, bool posterize)
{
    const int larger = std::max(image.width(), image.height());
    // Images are never enlarged here; a null image gives side 0 and no data.
    int side = std::min(larger, kLargestSide);
    if (side <= 0)
        return std::nullopt;
    // A tiny image is drawn once at its own size: there is nothing smaller worth trying.
    if (side < kSmallestSide) {
        const QByteArray data = pngDataByDrawingImageRep(image, sourceSamplesPerPixel, side, posterize);
        if (!data.isEmpty() && data.size() <= kMaxPNGBytes)
            return data;
        return std::nullopt;
    }
    for (;;) {
        const QByteArray data = pngDataByDrawingImageRep(image, sourceSamplesPerPixel, side, posterize);
        if (!data.isEmpty() && data.size() <= kMaxPNGBytes)
            return data;
        if (side <= 10)
            return std::nullopt;
        // Shrinks by a quarter, rounding down: 128 would go through 96, 72, 54, 40, 30, 22, 16, 12
        // and 9. A side of 10 or less is still tried, but is the last.
        side = 3 * side / 4;
    }
}

KesIconPickerImageFile::Result KesIconPickerImageFile::specifierForFileData(const QByteArray &bytes,
                                                                            bool posterize)
{
    // Once the signature matches, a PNG that does not decode is unreadable; it is not tried as
    // SVG.
    if (hasPNGSignature(bytes)) {
        const QImage image = QImage::fromData(bytes, "PNG");
        if (image.isNull())
            return failed(Failure::Unreadable);
        const std::optional<QByteArray> png =
            specifierSizedPNGData(image, samplesPerPixelOfPNG(bytes), posterize);
        if (!png)
            return failed(Failure::TooLarge);
        const QString specifier = kPNGDataURLPrefix + QString::fromLatin1(png->toBase64());
        // Base64 turns 3 bytes into 4 characters, so data within the PNG limit still needs this
        // check on the string.
        if (specifier.size() > kMaxSpecifierLength)
            return failed(Failure::TooLarge);
        return Result{specifier, Failure::None};
    }
    const std::optional<QString> text = decodeText(bytes);
    if (!text)
        return failed(Failure::Unreadable);
    QString svg = text->trimmed();
    // Only looks for an opening tag somewhere in the text, after any XML prologue or comment; the
    // markup is not parsed.
    if (svg.isEmpty() || !svg.contains(QLatin1String("<svg"), Qt::CaseInsensitive))
        return failed(Failure::Unreadable);
    // "50%" becomes "50%25", which percent-decoding turns back into "50%". Each escape adds two
    // characters, so the length is checked afterwards.
    const QString specifier = QStringLiteral("svg:") + svg.replace(QLatin1Char('%'), QLatin1String("%25"));
    if (specifier.size() > kMaxSpecifierLength)
        return failed(Failure::TooLarge);
    return Result{specifier, Failure::None};
}

KesIconPickerImageFile::Result KesIconPickerImageFile::specifierForImageFile(const QString &path,
                                                                             bool posterize)
{
    QByteArray bytes;
    // bytes is filled only on success, so the failure is tested before it is used.
    const Failure failure = readRegularFile(path, &bytes);
    if (failure != Failure::None)
        return failed(failure);
    return specifierForFileData(bytes, posterize);
}
