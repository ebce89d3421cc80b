#include "XVKit/XVCursorFingerprint.h"

#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVSuperFastHash.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

/// A grid of marked pixels, row by row.
struct Grid {
    int width = 0;
    int height = 0;
    std::vector<bool> cells;
    bool at(int x, int y) const { return cells[static_cast<size_t>(y) * width + x]; }
};

bool isCursorLayout(const QImage &image)
{
    return !image.isNull() && image.format() == QImage::Format_ARGB32_Premultiplied &&
           image.width() >= XVCursorFingerprint::kMinSide && image.width() <= XVCursorFingerprint::kMaxSide &&
           image.height() >= XVCursorFingerprint::kMinSide &&
           image.height() <= XVCursorFingerprint::kMaxSide && image.bytesPerLine() == 4 * image.width();
}

/// The image's pixels as bytes alpha, red, green, blue, whatever the machine's byte order.
QByteArray layoutBytes(const QImage &image)
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 p = row[x];
            bytes.append(static_cast<char>(p >> 24));
            bytes.append(static_cast<char>((p >> 16) & 0xff));
            bytes.append(static_cast<char>((p >> 8) & 0xff));
            bytes.append(static_cast<char>(p & 0xff));
        }
    }
    return bytes;
}

/// Removes the unmarked rows at the top and bottom and transposes. False when no pixel is marked.
bool trimRowsAndTranspose(Grid &grid)
{
    int top = 0, bottom = grid.height - 1;
    auto rowMarked = [&](int y) {
        for (int x = 0; x < grid.width; ++x)
            if (grid.at(x, y))
                return true;
        return false;
    };
    while (top < grid.height && !rowMarked(top))
        ++top;
    if (top == grid.height)
        return false;
    while (!rowMarked(bottom))
        --bottom;
    Grid transposed;
    transposed.width = bottom - top + 1;
    transposed.height = grid.width;
    transposed.cells.resize(static_cast<size_t>(transposed.width) * transposed.height);
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < grid.width; ++x)
            transposed.cells[static_cast<size_t>(x) * transposed.width + (y - top)] = grid.at(x, y);
    grid = std::move(transposed);
    return true;
}

QByteArray pack(const Grid &grid)
{
    QByteArray bitmap(2 + (grid.width * grid.height + 7) / 8, '\0');
    bitmap[0] = static_cast<char>(grid.width);
    bitmap[1] = static_cast<char>(grid.height);
    for (int j = 0; j < grid.width * grid.height; ++j)
        if (grid.cells[static_cast<size_t>(j)])
            bitmap[2 + j / 8] = static_cast<char>(static_cast<uchar>(bitmap[2 + j / 8]) | (1u << (j % 8)));
    return bitmap;
}

bool bitAt(const QByteArray &bitmap, int j)
{
    return (static_cast<uchar>(bitmap[2 + j / 8]) >> (j % 8)) & 1u;
}

bool equalForms(const std::optional<QByteArray> &a, const std::optional<QByteArray> &b)
{
    return a && b && *a == *b;
}

QHash<quint32, XVCursorFingerprint> &cache()
{
    static auto *fingerprints = new QHash<quint32, XVCursorFingerprint>(); // never emptied; main thread only
    return *fingerprints;
}

} // namespace

std::optional<XVCursorFingerprint>
XVCursorFingerprint::fingerprintWithCursor(const platform::CursorImage &cursor)
{
    return initWithCursor(cursor);
}

std::optional<XVCursorFingerprint> XVCursorFingerprint::initWithCursor(const platform::CursorImage &cursor)
{
    const QImage image = cursor.representations.value(0);
    if (!isCursorLayout(image))
        return std::nullopt;
    const QByteArray bytes = layoutBytes(image);
    const quint32 key = XVSuperFastHash(
        bytes.constData(), static_cast<quint32>(std::min<qsizetype>(bytes.size(), kMaxHashedBytes)));
    const auto cached = cache().constFind(key);
    if (cached != cache().cend())
        return *cached;
    std::optional<XVCursorFingerprint> fingerprint =
        initWithOutline(packedBitmapForImage(image, true), packedBitmapForImage(image, false));
    if (fingerprint)
        cache().insert(key, *fingerprint);
    return fingerprint;
}

std::optional<XVCursorFingerprint>
XVCursorFingerprint::initWithOutline(const std::optional<QByteArray> &outline,
                                     const std::optional<QByteArray> &flat)
{
    if (!outline && !flat)
        return std::nullopt;
    return XVCursorFingerprint(outline, flat);
}

std::optional<XVCursorFingerprint> XVCursorFingerprint::initWithString(const QString &text)
{
    if (text.size() < 3 || !text.startsWith(QLatin1Char(':')))
        return std::nullopt;
    const bool flat = text.endsWith(QLatin1String("1:"));
    if (!flat && !text.endsWith(QLatin1String("0:")))
        return std::nullopt;
    const std::optional<QByteArray> bitmap =
        XVDataEncoding::xv_dataWithBase64String(text.mid(1, text.size() - 3));
    if (!bitmap || !isValidPackedBitmap(*bitmap))
        return std::nullopt;
    return flat ? initWithOutline(std::nullopt, bitmap) : initWithOutline(bitmap, std::nullopt);
}

QString XVCursorFingerprint::standardString() const
{
    const bool flat = m_flat.has_value();
    const QByteArray &bitmap = flat ? *m_flat : *m_outline;
    return QLatin1Char(':') + XVDataEncoding::xv_trimmedBase64String(bitmap) +
           (flat ? QLatin1String("1:") : QLatin1String("0:"));
}

QString XVCursorFingerprint::asciiArt() const
{
    const QByteArray &bitmap = m_flat ? *m_flat : *m_outline;
    if (!isValidPackedBitmap(bitmap))
        return {};
    const int width = static_cast<uchar>(bitmap[0]), height = static_cast<uchar>(bitmap[1]);
    QString art;
    art.reserve((width + 1) * height);
    for (int j = 0; j < width * height; ++j) {
        art += bitAt(bitmap, j) ? QLatin1Char('X') : QLatin1Char('.');
        if ((j + 1) % width == 0)
            art += QLatin1Char('\n');
    }
    return art;
}

bool XVCursorFingerprint::fuzzyMatchFingerprint(const XVCursorFingerprint &other) const
{
    return equalForms(m_flat, other.m_flat) || equalForms(m_outline, other.m_outline) ||
           packedBitmapsMatchWithTolerance(m_flat, other.m_flat) ||
           packedBitmapsMatchWithTolerance(m_outline, other.m_outline);
}

bool XVCursorFingerprint::isEqualToFingerprint(const XVCursorFingerprint &other) const
{
    return m_flat == other.m_flat && m_outline == other.m_outline;
}

size_t XVCursorFingerprint::hash() const
{
    return (m_flat ? qHash(*m_flat) : 0) | (m_outline ? qHash(*m_outline) : 0);
}

bool XVCursorFingerprint::isValidPackedBitmap(const QByteArray &bitmap)
{
    if (bitmap.size() < 2)
        return false;
    const int width = static_cast<uchar>(bitmap[0]), height = static_cast<uchar>(bitmap[1]);
    return bitmap.size() == 2 + (width * height + 7) / 8;
}

std::optional<QByteArray> XVCursorFingerprint::packedBitmapForImage(const QImage &image, bool outline)
{
    if (!isCursorLayout(image))
        return std::nullopt;
    Grid grid;
    grid.width = image.width();
    grid.height = image.height();
    grid.cells.resize(static_cast<size_t>(grid.width) * grid.height);
    std::optional<bool> wantedDark;
    for (int y = 0; y < grid.height; ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < grid.width; ++x) {
            const quint32 p = row[x];
            if (static_cast<int>(p >> 24) < kOpacityThreshold)
                continue;
            bool marked = true;
            if (outline) {
                const int sum = static_cast<int>(((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff));
                const bool dark = sum < kDarkSumLimit;
                if (!wantedDark)
                    wantedDark = dark;
                marked = dark == *wantedDark;
            }
            grid.cells[static_cast<size_t>(y) * grid.width + x] = marked;
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (!trimRowsAndTranspose(grid)) {
            Grid empty;
            empty.height = grid.width;
            return pack(empty);
        }
    }
    return pack(grid);
}

bool XVCursorFingerprint::packedBitmapsMatchWithTolerance(const std::optional<QByteArray> &a,
                                                          const std::optional<QByteArray> &b)
{
    if (!a || !b || !isValidPackedBitmap(*a) || !isValidPackedBitmap(*b))
        return false;
    if (a->at(0) != b->at(0) || a->at(1) != b->at(1))
        return false;
    const int pixels = static_cast<uchar>(a->at(0)) * static_cast<uchar>(a->at(1));
    int setA = 0, setB = 0, different = 0;
    for (int j = 0; j < pixels; ++j) {
        const bool inA = bitAt(*a, j), inB = bitAt(*b, j);
        setA += inA;
        setB += inB;
        different += inA != inB;
    }
    const int allowance = std::max(4, static_cast<int>(std::max(setA, setB) * 0.25));
    return different <= allowance;
}

void XVCursorFingerprint::clearCacheForTesting()
{
    cache().clear();
}
