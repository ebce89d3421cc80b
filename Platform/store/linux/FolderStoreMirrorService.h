#pragma once

// The mirror service of this system: mirrors through the folder the user chose (a folder their
// folder-sync program shares between machines), read when a mirror is made, so a changed choice takes
// effect when the store reopens.

#include "Platform/store/StoreMirrorService.h"
#include "Platform/store/linux/FolderStoreMirror.h"

#include <functional>

namespace platform {

class FolderStoreMirrorService : public StoreMirrorService {
public:
    /// What the status of the sync folder says to the sync switch: 1 available, 2 writable by other users
    /// (the mirror refuses it), 3 none set, 4 missing or not mounted.
    enum FolderStatus { Available = 1, NotPrivate = 2, NotSet = 3, Unavailable = 4 };

    using FolderProvider = std::function<QString()>;

    explicit FolderStoreMirrorService(FolderProvider folder, FolderStoreMirror::Settings settings = {});

    std::shared_ptr<StoreMirror> makeMirror(const StoreMirrorOptions &options) override;
    /// Removes every sync file of the folder (every machine's); the stores are not touched.
    void deleteZone(const QString &containerIdentifier, const QString &zoneName,
                    std::function<void(KesErrorPtr error)> completion) override;

    FolderStatus folderStatus() const;

private:
    FolderProvider m_folder;
    FolderStoreMirror::Settings m_settings;
};

} // namespace platform
