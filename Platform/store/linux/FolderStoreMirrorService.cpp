/*
 * Answers requests about the sync folder the provider names: it makes mirrors, grades the folder
 * for the sync switch and clears the mirror's files from it. The provider is asked anew for each
 * request, and a missing provider or an empty path both count as no folder. Removal works on a
 * thread of its own and reports through its completion.
 */
#include "Platform/store/linux/FolderStoreMirrorService.h"

#include "Platform/store/linux/SyncChangeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>

namespace platform {

FolderStoreMirrorService::FolderStoreMirrorService(FolderProvider folder,
                                                   FolderStoreMirror::Settings settings)
    : m_folder(std::move(folder)), m_settings(std::move(settings))
{}

std::shared_ptr<StoreMirror> FolderStoreMirrorService::makeMirror(const StoreMirrorOptions &options)
{
    return std::make_shared<FolderStoreMirror>(m_folder ? m_folder() : QString(), options, m_settings);
}

FolderStoreMirrorService::FolderStatus FolderStoreMirrorService::folderStatus() const
{
    const QString folder = m_folder ? m_folder() : QString();
    // Tested first, since isDir() is false for an empty path too and would turn NotSet into
    // Unavailable.
    if (folder.isEmpty())
        return NotSet;
    if (!QFileInfo(folder).isDir())
        return Unavailable;
    // The same rule the mirror applies before it reads or writes anything there.
    return SyncChangeFileCodec::checkFolderIsPrivate(folder, false, nullptr) ? Available : NotPrivate;
}

void FolderStoreMirrorService::deleteZone(const QString &, const QString &,
                                          std::function<void(KesErrorPtr error)> completion)
{
    const QString folder = m_folder ? m_folder() : QString();
    // The path is fixed before the thread starts, so a folder chosen meanwhile does not redirect
    // the removal. The completion runs on this new thread.
    std::thread([folder, completion = std::move(completion)] {
        KesErrorPtr error;
        if (folder.isEmpty()) {
            error = KesError::make(StoreMirror::errorDomain, StoreMirror::FolderNotSet,
                                   {{KesLocalizedDescriptionKey, QStringLiteral("No sync folder is set.")}});
        } else {
            const QDir dir(QDir(folder).filePath(FolderStoreMirror::kSubfolderName));
            // Only the mirror's own names: whatever else the folder holds is the user's.
            for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
                // remove() stands before the test of error, so a failure does not end the removal:
                // if the first of three files cannot be removed, the other two still go and the
                // error names the first.
                if ((SyncChangeFileCodec::parseChangeFileName(name, nullptr, nullptr) ||
                     SyncChangeFileCodec::parsePeerFileName(name, nullptr)) &&
                    !QFile::remove(dir.filePath(name)) && !error)
                    error = KesError::make(StoreMirror::errorDomain, StoreMirror::InputOutputFailure,
                                           {{KesLocalizedDescriptionKey,
                                             QStringLiteral("Cannot remove %1.").arg(dir.filePath(name))}});
            }
        }
        if (completion)
            completion(error);
    }).detach();
}

} // namespace platform
