/*
 * Decides whether the running program's tree can be replaced by the user, and does the replacing
 * by swapping directories. A new tree is staged in a sibling folder and exchanged with the
 * installed one in a single rename; the old tree then sits at the staged path until it is removed.
 */
#include "Kes/updates/KesInstallLocation.h"

#include "Kes/shell/core/KesErrors.h"
#include "Kes/updates/KesUpdatesController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

KesErrorPtr installError(const QString &description)
{
    return KesError::make(KesUpdaterErrorDomain, 4, {{KesLocalizedDescriptionKey, description}});
}

} // namespace

KesInstallLocation::KesInstallLocation(QString prefix) : m_prefix(QDir::cleanPath(std::move(prefix))) {}

// For /opt/kestrix/bin/kestrix this gives /opt/kestrix. The link follows the running binary
// through a rename, so after exchange() it names the old tree; take the prefix before that.
QString KesInstallLocation::runningPrefix()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QDir::cleanPath(QFileInfo(exe).absolutePath() + QStringLiteral("/.."));
}

KesInstallLocation::Mode KesInstallLocation::mode(const QString &sandboxMarkerPath) const
{
    if (QFileInfo::exists(sandboxMarkerPath) || !qEnvironmentVariableIsEmpty("SNAP"))
        return Mode::Informational;
    const QByteArray prefix = QFile::encodeName(m_prefix);
    const QByteArray parent = QFile::encodeName(QFileInfo(m_prefix).path());
    // The parent must be writable too, because the staging folder is made there and the swap
    // changes its entries.
    if (::access(prefix.constData(), W_OK) != 0 || ::access(parent.constData(), W_OK) != 0)
        return Mode::Informational;
    // Write access alone says little for root; a tree someone else owns (the package manager's, root's)
    // is not the user's to replace.
    struct stat info {};
    if (::stat(prefix.constData(), &info) != 0 || info.st_uid != ::geteuid())
        return Mode::Informational;
    return Mode::Swappable;
}

QString KesInstallLocation::stagingPrefix() const
{
    const QFileInfo info(m_prefix);
    // /opt/kestrix gives /opt/.kestrix.update- here. Staying beside the tree matters because a
    // rename cannot cross file systems.
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".update-");
}

QString KesInstallLocation::makeStagingFolder(KesErrorPtr *error) const
{
    // mkdtemp overwrites the six X characters in this buffer, which then holds the real name.
    QByteArray pattern = QFile::encodeName(stagingPrefix() + QStringLiteral("XXXXXX"));
    // mkdtemp makes the folder 0700: nobody else can put a link or a file into the tree being staged.
    if (!::mkdtemp(pattern.data())) {
        KesSetErrorOut(error, installError(QStringLiteral("Cannot create the update's staging folder: ") +
                                           QString::fromLocal8Bit(std::strerror(errno))));
        return QString();
    }
    return QFile::decodeName(pattern);
}

bool KesInstallLocation::exchange(const QString &stagedTree, KesErrorPtr *error) const
{
    // RENAME_EXCHANGE needs both paths to exist and swaps them atomically, so the prefix is never
    // missing in between.
    if (::renameat2(AT_FDCWD, QFile::encodeName(stagedTree).constData(), AT_FDCWD,
                    QFile::encodeName(m_prefix).constData(), RENAME_EXCHANGE) != 0) {
        KesSetErrorOut(error, installError(QStringLiteral("Cannot put the update in place: ") +
                                           QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}

void KesInstallLocation::removeLeftoverStagingFolders() const
{
    const QFileInfo staging(stagingPrefix());
    const QDir parent(staging.path());
    // The leading dot makes these folders hidden, hence the Hidden filter. Every match is removed,
    // so this must not run while an update is being staged.
    for (const QString &name : parent.entryList({staging.fileName() + QStringLiteral("*")},
                                                QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        removeTree(parent.filePath(name));
}

bool KesInstallLocation::removeTree(const QString &path)
{
    // The staging folder's own mode is 0700 and the old tree's folders may be read-only: open them first.
    QDir dir(path);
    if (!dir.exists())
        return true;
    return dir.removeRecursively();
}
