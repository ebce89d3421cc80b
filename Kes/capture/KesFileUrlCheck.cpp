/*
 * Decides whether a file URL may be opened, by first resolving it to the real file and then
 * testing that file. Both public methods go through targetPath(), whose empty answer stands for a
 * URL that is not local or a file that is missing. opensAsDocument() then asks about folder,
 * execute bit and MIME type in that order, and the first test that applies settles it.
 */
#include "Kes/capture/KesFileUrlCheck.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

namespace {

// Types (and their descendants) that start a program when opened.
const char *const kRunnableTypes[] = {
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-object",
    "application/x-core",
    "application/x-desktop",
    "application/x-shellscript",
    "application/x-csh",
    "application/x-perl",
    "application/x-ruby",
    "application/x-php",
    "application/x-python-bytecode",
    "text/x-python",
    "text/x-python3",
    "application/javascript",
    "application/java-archive",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/vnd.microsoft.portable-executable",
    "application/x-ms-shortcut",
    "application/x-appimage",
    "application/vnd.appimage",
    "application/vnd.flatpak.ref",
    "application/x-deb",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
    "application/x-msi",
};

QString targetPath(const QUrl &fileUrl)
{
    if (!fileUrl.isLocalFile())
        return {};
    const QFileInfo info(fileUrl.toLocalFile());
    const QString canonical = info.canonicalFilePath(); // symbolic links followed; empty when missing
    return canonical;
}

} // namespace

QString KesFileUrlCheck::mimeTypeOfTarget(const QUrl &fileUrl)
{
    const QString path = targetPath(fileUrl);
    if (path.isEmpty() || QFileInfo(path).isDir())
        return {};
    // MatchDefault yields one combined answer, while opensAsDocument() tests the type by name and
    // the type by content separately, so the name given here can differ from the type that refused
    // the file.
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchDefault).name();
}

bool KesFileUrlCheck::opensAsDocument(const QUrl &fileUrl)
{
    if (!fileUrl.isLocalFile())
        return true;
    const QString path = targetPath(fileUrl);
    if (path.isEmpty())
        return true; // nothing there to run; the system handler reports the missing file
    const QFileInfo info(path);
    // Must come before the execute test: a folder's execute bit means it may be entered, so
    // ordinary folders would be refused.
    if (info.isDir())
        return true;
    if (info.isExecutable())
        return false;
    const QMimeDatabase database;
    // Both the name and the content: a script renamed to ".txt" still starts with its interpreter line.
    const QMimeType byName = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const QMimeType byContent = database.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    for (const QMimeType &type : {byName, byContent}) {
        for (const char *runnable : kRunnableTypes) {
            // inherits() also accepts the type itself and its aliases, so the table needs only the
            // base types.
            if (type.inherits(QString::fromLatin1(runnable)))
                return false;
        }
    }
    return true;
}
