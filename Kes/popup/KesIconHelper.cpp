/*
 * Renders icons to PNG bytes and runs an outside command-line tool over such bytes. pngDataForIcon
 * draws the icon, sends it through bounceImage and encodes it in memory; optimizePng passes PNG
 * bytes to runTool, which finds the program through toolPath and judges the run by its exit
 * status. The resolved paths and the search folders are shared by the whole process behind one
 * mutex. Failures come back as a null image, empty bytes or no value.
 */
#include "Kes/popup/KesIconHelper.h"

#include "Kes/popup/KesIconDecoding.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVTask.h"
#include "XVKit/XVTaskUtils.h"

#include <QBuffer>
#include <QHash>
#include <QMutex>

namespace {

// The mutex guards both other fields; hold it for each read or write of them.
struct ToolPaths {
    QMutex mutex;
    std::optional<QStringList> folders;
    QHash<QString, std::optional<QString>> resolved;
};

ToolPaths &toolPaths()
{
    // Allocated once and never freed, so a thread still running at process exit can lock the
    // mutex.
    static auto *paths = new ToolPaths;
    return *paths;
}

std::optional<QString> toolPath(const QString &tool)
{
    ToolPaths &paths = toolPaths();
    // Held through the lookup too, so two threads asking for the same tool resolve it once.
    QMutexLocker lock(&paths.mutex);
    if (const auto it = paths.resolved.constFind(tool); it != paths.resolved.constEnd())
        return *it;
    // Kept also when not found: a missing tool is looked for once, not on every request.
    const std::optional<QString> path = paths.folders ? XVTaskUtils::resolveExecutable(tool, *paths.folders)
                                                      : XVTaskUtils::resolveExecutable(tool);
    paths.resolved.insert(tool, path);
    XVLogInfo(QStringLiteral("%@ path is %@"), tool, path.value_or(QStringLiteral("(none)")));
    return path;
}

void setError(QString *errorMessage, const QString &text)
{
    if (errorMessage)
        *errorMessage = text;
}

} // namespace

KesIcon::Ptr KesIconHelper::defaultFolderIcon()
{
    static const KesIcon::Ptr icon = KesIcon::icon(QStringLiteral("symbol:folder.fill"));
    return icon;
}

QImage KesIconHelper::bounceImage(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage baked = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Only the ratio changes, not the pixels: a 64-pixel image at ratio 2 measured 32 points and
    // now measures 64.
    baked.setDevicePixelRatio(1);
    return baked;
}

QImage KesIconHelper::baseImageWithData(const QByteArray &data, const QString &mediaType)
{
    return KesIconDecoding::imageWithData(data, mediaType);
}

QByteArray KesIconHelper::pngDataForIcon(const KesIcon &icon, double height, const QColor &color,
                                         QSize *outSize)
{
    // A height of 64 is kept; 0, a negative one or 300 falls back to the default.
    const double h = height > 0 && height < KesIcon::kDefaultHeight ? height : KesIcon::kDefaultHeight;
    const QImage image =
        bounceImage(icon.imageWithHeight(h, color.isValid() ? color : Qt::black, false, false));
    if (image.isNull())
        return {};
    // Written before encoding, so the size is set even when the save below fails and the result is
    // empty.
    if (outSize)
        *outSize = image.size();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return png;
}

std::optional<QByteArray> KesIconHelper::runTool(const QString &tool, const QByteArray &data,
                                                 const QStringList &args, const QSet<int> &successStatus,
                                                 QString *errorMessage)
{
    const std::optional<QString> path = toolPath(tool);
    if (!path) {
        setError(errorMessage, QStringLiteral("could not find %1, skipping").arg(tool));
        return std::nullopt;
    }
    XVTask task(QUrl::fromLocalFile(*path), args);
    std::optional<QByteArray> out;
    std::optional<QByteArray> err;
    KesErrorPtr error;
    if (!XVTaskUtils::runTask(task, data, out, err, kToolTimeoutSeconds, nullptr, error)) {
        setError(errorMessage, QStringLiteral("failed to run task"));
        return std::nullopt;
    }
    // A run ended by the time-out ends by a signal: never a success, whatever the number.
    const int status = task.terminationStatus();
    if (task.terminationReason() != XVTask::TerminationReason::Exit || !successStatus.contains(status)) {
        setError(errorMessage, QStringLiteral("%1 status %2").arg(tool).arg(status));
        return std::nullopt;
    }
    // An accepted status without output leaves errorMessage untouched, which lets callers tell a
    // skipped run from a failed one.
    if (!out || out->isEmpty())
        return std::nullopt;
    return out;
}

std::optional<QByteArray> KesIconHelper::optimizePng(const QByteArray &png, bool mono, QString *errorMessage)
{
    // The final "-" makes pngquant read standard input and write standard output. It exits with 98
    // when the result would be larger and 99 when the quality falls below 80, so both count as
    // success here.
    return runTool(QStringLiteral("pngquant"), png,
                   {mono ? QStringLiteral("16") : QStringLiteral("256"), QStringLiteral("--skip-if-larger"),
                    QStringLiteral("--quality"), QStringLiteral("80-100"), QStringLiteral("-")},
                   {0, 98, 99}, errorMessage);
}

void KesIconHelper::setToolSearchFoldersForTesting(const std::optional<QStringList> &folders)
{
    ToolPaths &paths = toolPaths();
    QMutexLocker lock(&paths.mutex);
    paths.folders = folders;
    // Without this, paths and misses found in the earlier folders would still be answered.
    paths.resolved.clear();
}
