/*
 * Turns a list of package files into a folder on disk in three stages. writeFiles first checks the
 * destination name and each file path, then writes a copy into a temporary sibling folder, and
 * last renames that copy into place, moving an existing folder aside beforehand. Staging uses the
 * reduced paths that the check collected, and the swap needs a finished copy, so the stages can't
 * be reordered.
 */
#include "Kes/actionspane/KesSourceViewerPackageWriter.h"

#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/shell/core/KesErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

constexpr QFile::Permissions kFolderPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::ExeOther;
constexpr QFile::Permissions kFilePermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// Always returns false, so a caller can report and leave in one statement; a null error pointer
// just drops the description.
bool fail(KesErrorPtr *error, const QString &description)
{
    if (error)
        *error = kes::detail::makeError(nullptr, KesGenericErrorCode, description);
    return false;
}

} // namespace

// The suffix is 11 characters with its dot, and the name must be longer: "a.kestrixext" passes,
// ".kestrixext" alone does not. The comparison is case-sensitive.
bool KesSourceViewerPackageWriter::isPackageFolderName(const QString &name)
{
    const QString suffix = QLatin1Char('.') + kPackageExtension;
    return name.size() > suffix.size() && name.endsWith(suffix) && !name.contains(QLatin1Char('/')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// Reduces the path by its components: "a//./b.js" becomes "a/b.js", while "a/../b.js" and "/a"
// give null. So does "./", since no component is left to name a file.
QString KesSourceViewerPackageWriter::safeRelativePath(const QString &packagePath)
{
    if (packagePath.isEmpty() || packagePath.startsWith(QLatin1Char('/')) || packagePath.contains(QChar(0)))
        return QString();
    const QStringList parts = packagePath.split(QLatin1Char('/'));
    QStringList kept;
    for (const QString &part : parts) {
        // Any climbing component is refused, also one that would land back inside.
        if (part == QLatin1String(".."))
            return QString();
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        kept.append(part);
    }
    return kept.isEmpty() ? QString() : kept.join(QLatin1Char('/'));
}

bool KesSourceViewerPackageWriter::writeFiles(const QList<KesPackageFilePtr> &files,
                                              const QString &destinationPath, KesErrorPtr *error)
{
    // cleanPath drops a trailing slash, which would otherwise make fileName() empty and fail the
    // name check.
    const QFileInfo destination(QDir::cleanPath(destinationPath));
    if (!isPackageFolderName(destination.fileName()))
        return fail(error,
                    KesLocalizedStrings::text(QStringLiteral("The name must end in \".kestrixext\".")));
    // isDir() follows links, so a link to a folder has to be ruled out separately.
    if (destination.exists() && (!destination.isDir() || destination.isSymLink()))
        return fail(error,
                    KesLocalizedStrings::text(QStringLiteral("\"%1\" exists and is not a package folder."))
                        .arg(destination.fileName()));
    // Every path is checked before anything is written or removed.
    QList<QString> relativePaths;
    for (const KesPackageFilePtr &file : files) {
        const QString relative = file ? safeRelativePath(file->path()) : QString();
        if (relative.isEmpty())
            return fail(error, KesLocalizedStrings::text(QStringLiteral("Unsafe file path in package: %1"))
                                   .arg(file ? file->path() : QString()));
        relativePaths.append(relative);
    }
    const QDir parent = destination.absoluteDir();
    if (!parent.exists())
        return fail(error, KesLocalizedStrings::text(QStringLiteral("The folder \"%1\" does not exist."))
                               .arg(parent.absolutePath()));

    // Created in the destination's own parent so that the final step can be a plain rename of the
    // folder. Until auto-removal is switched off, every early return deletes the partial copy.
    QTemporaryDir staging(
        parent.absoluteFilePath(QStringLiteral(".%1.export-XXXXXX").arg(destination.fileName())));
    if (!staging.isValid())
        return fail(error, staging.errorString());
    // A temporary folder starts out private to its owner, and this one becomes the package folder
    // itself.
    QFile::setPermissions(staging.path(), kFolderPermissions);
    const QDir stagingDir(staging.path());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString target = stagingDir.absoluteFilePath(relativePaths.at(i));
        const QString folder = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(folder))
            return fail(
                error,
                KesLocalizedStrings::text(QStringLiteral("Could not create the folder \"%1\".")).arg(folder));
        // Climbs from the file's folder to just below the staging folder: for "a/b/c.js" it sets
        // "b", then "a". mkpath alone would leave their permissions to the process defaults.
        for (QString step = folder; step.size() > staging.path().size();
             step = QFileInfo(step).absolutePath())
            QFile::setPermissions(step, kFolderPermissions);
        // The target name appears only on commit(), so the permissions are set after it. The file
        // pointers can be used unchecked here because the first loop refused null ones.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(files.at(i)->data()) != files.at(i)->data().size() ||
            !out.commit())
            return fail(error, out.errorString());
        if (!QFile::setPermissions(target,
                                   files.at(i)->isExecutable() ? kFolderPermissions : kFilePermissions))
            return fail(error,
                        KesLocalizedStrings::text(QStringLiteral("Could not set the permissions of \"%1\"."))
                            .arg(relativePaths.at(i)));
    }

    // The complete copy takes the old folder's place; the old one is removed only after that worked.
    QString displaced;
    if (destination.exists()) {
        QTemporaryDir holder(
            parent.absoluteFilePath(QStringLiteral(".%1.old-XXXXXX").arg(destination.fileName())));
        if (!holder.isValid())
            return fail(error, holder.errorString());
        // The holder goes out of scope at the end of this block, before the new folder is in
        // place; with auto-removal on, it would take the displaced folder with it.
        holder.setAutoRemove(false);
        displaced = holder.path() + QStringLiteral("/old");
        if (!QDir().rename(destination.absoluteFilePath(), displaced)) {
            // Nothing was moved in, and auto-removal is off, so the empty holder is removed by
            // hand.
            QDir(holder.path()).removeRecursively();
            return fail(error, KesLocalizedStrings::text(QStringLiteral("Could not replace \"%1\"."))
                                   .arg(destination.fileName()));
        }
    }
    if (!QDir().rename(staging.path(), destination.absoluteFilePath())) {
        if (!displaced.isEmpty()) {
            QDir().rename(displaced, destination.absoluteFilePath());
            QDir(QFileInfo(displaced).absolutePath()).removeRecursively();
        }
        return fail(error, KesLocalizedStrings::text(QStringLiteral("Could not replace \"%1\"."))
                               .arg(destination.fileName()));
    }
    // The staging path no longer exists after the rename; its contents now belong to the
    // destination.
    staging.setAutoRemove(false);
    if (!displaced.isEmpty())
        QDir(QFileInfo(displaced).absolutePath()).removeRecursively();
    return true;
}
