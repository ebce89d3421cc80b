#pragma once

// Turning icons and image data into pixels: decoding a base image from outside data (with caps on its
// size and pixels, KesIconDecoding), baking an image to one pixel per point, PNG data of an icon, the
// optional PNG optimiser "pngquant", and the shared default folder icon. Images are QImages, so all of
// this runs on the calling thread (the optimiser blocks it, so never call that on the main thread).

#include "Kes/popup/KesIcon.h"

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class KesIconHelper {
public:
    KesIconHelper() = delete;

    /// How long the optimiser may run for one PNG.
    static constexpr double kToolTimeoutSeconds = 0.5;

    /// "symbol:folder.fill", made once per process.
    static KesIcon::Ptr defaultFolderIcon();
    /// The image as a premultiplied bitmap of one pixel per point (device-pixel ratio 1).
    static QImage bounceImage(const QImage &image);
    /// KesIconDecoding::imageWithData: "image/svg+xml" at height 256, "image/png"; null otherwise.
    static QImage baseImageWithData(const QByteArray &data, const QString &mediaType);
    /// The PNG of the icon rendered at the height (above 0 and below 256, else 256) in the colour (invalid:
    /// black), with its pixel size; empty for an icon with nothing to draw. Callers check the status first.
    static QByteArray pngDataForIcon(const KesIcon &icon, double height, const QColor &color, QSize *outSize);

    /// Runs the tool (a name, resolved once per process in XVTaskUtils' folders) with the data on its
    /// standard input for at most kToolTimeoutSeconds. Its standard output when its exit status is one of
    /// the accepted ones (none when it wrote nothing); otherwise none with the error text.
    static std::optional<QByteArray> runTool(const QString &tool, const QByteArray &data,
                                             const QStringList &args, const QSet<int> &successStatus,
                                             QString *errorMessage);
    /// pngquant at 16 (mono) or 256 colours; none without an error text when it skipped the image.
    static std::optional<QByteArray> optimizePng(const QByteArray &png, bool mono, QString *errorMessage);
    /// Where tools are looked for (none: XVTaskUtils' folders); forgets the paths resolved so far.
    static void setToolSearchFoldersForTesting(const std::optional<QStringList> &folders);
};
