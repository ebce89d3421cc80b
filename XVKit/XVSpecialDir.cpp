/*
 * Builds the URL of a folder below the user's data or cache root. The root is looked up first,
 * then each component is checked and appended, and the joined path is cleaned and, on request,
 * created on disk. A step that fails is logged and yields an empty URL, so callers have to test
 * for one.
 */
#include "XVKit/XVSpecialDir.h"

#include "XVKit/XVLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace {

// QStandardPaths follows the XDG variables (ignoring relative ones, as the XDG rules say) on every call.
QString rootPath(XVSearchPathDirectory kind)
{
    switch (kind) {
    case XVSearchPathDirectory::ApplicationSupport:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case XVSearchPathDirectory::Caches:
        return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    }
    // A kind without a case above ends here; the empty path makes specialDir fail.
    return {};
}

bool leavesItsParent(const QString &component)
{
    // Whole segments are compared, so "a..b" passes, while "a/../b" is refused even though it
    // would stay inside.
    const QStringList segments = component.split(QLatin1Char('/'));
    return segments.contains(QStringLiteral(".."));
}

} // namespace

QUrl XVSpecialDir::specialDir(XVSearchPathDirectory kind, const QStringList &components)
{
    return specialDir(kind, components, true);
}

QUrl XVSpecialDir::specialDir(XVSearchPathDirectory kind, const QStringList &components, bool create)
{
    QString path = rootPath(kind);
    if (path.isEmpty()) {
        XVLogError(QStringLiteral("No URL found for special dir %@"), static_cast<qint64>(kind));
        return {};
    }
    for (const QString &component : components) {
        if (component.isEmpty()) {
            XVLogError(QStringLiteral("Empty path component"));
            return {};
        }
        // Components can come from configuration and other programs' names: none may climb out.
        if (leavesItsParent(component)) {
            XVLogError(QStringLiteral("Path component %@ leaves its folder"), component);
            return {};
        }
        path += QLatin1Char('/') + component;
    }
    // Folds doubled slashes: a component "/x" gives "root//x", which becomes "root/x" and so stays
    // below the root.
    path = QDir::cleanPath(path);
    if (create) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                            error);
        if (error || !QFileInfo(path).isDir()) {
            const QString reason =
                error ? QString::fromStdString(error.message()) : QStringLiteral("Not a folder");
            XVLogError(QStringLiteral("Failed to create directory at %@: %@"), path, reason);
            return {};
        }
    }
    // With the closing slash, relative URLs resolve inside the folder instead of replacing its
    // last segment.
    return QUrl::fromLocalFile(path + QLatin1Char('/'));
}
