#pragma once

// Turns a dropped or chosen SVG or PNG file into an icon specifier of its own: "svg:" with the SVG text,
// or a PNG data URL re-encoded small enough for the specifier length limit. Files are read only when they
// are regular files of at most 1 MiB, so a dropped FIFO or device never blocks the main thread.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class KesIconPickerImageFile {
public:
    enum class Failure { None, Unreadable, TooLarge };

    struct Result {
        std::optional<QString> specifier;
        Failure failure = Failure::None;
    };

    static constexpr qint64 kMaxFileBytes = 1'048'576;
    static constexpr qsizetype kMaxSpecifierLength = 10'000;
    static constexpr qsizetype kMaxSVGTextLength = kMaxSpecifierLength - 4; // after "svg:"
    static constexpr int kLargestSide = 256;
    static constexpr int kSmallestSide = 8;
    static const QString kPNGDataURLPrefix;
    /// The largest PNG whose Base64 text still fits the specifier after the prefix.
    static constexpr qsizetype kMaxPNGBytes = ((kMaxSpecifierLength - 22) / 4) * 3;

    /// The file's specifier, or why there is none; `posterize` is the "IconPickerMonoPosterize" setting.
    static Result specifierForImageFile(const QString &path, bool posterize);
    /// The specifier of a file's bytes (already read within the size limit).
    static Result specifierForFileData(const QByteArray &bytes, bool posterize);
    /// PNG data of the image that fits the limit, trying smaller sides from 256 down; none when nothing fits.
    static std::optional<QByteArray> specifierSizedPNGData(const QImage &image, int sourceSamplesPerPixel,
                                                           bool posterize);
    /// The image drawn with its larger side `maxDimension`, encoded as PNG: grey with alpha when posterized
    /// or when the source had fewer than 3 samples per pixel, RGBA otherwise.
    static QByteArray pngDataByDrawingImageRep(const QImage &image, int sourceSamplesPerPixel,
                                               int maxDimension, bool posterize);
    /// Samples per pixel of a PNG by its header's colour type (0 when it is no PNG).
    static int samplesPerPixelOfPNG(const QByteArray &bytes);
    static bool hasPNGSignature(const QByteArray &bytes);
};
