#pragma once

// What the shell asks of the extensions installer: files and URLs opened with the program and drops
// install extensions through it. The installer reports success and failure through its own delegate.
// Each call answers true when the extension is installed when it returns; an install that waits for the
// user's answer to a question answers false and finishes later.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class KesExtensionsInstalling {
public:
    virtual ~KesExtensionsInstalling() = default;

    virtual bool installExtensionFromFolderURL(const QUrl &folderURL) = 0;
    virtual bool installExtensionFromTextURL(const QUrl &fileURL) = 0;
    /// completion (may be empty) runs once on the main thread when the install ended, true when the
    /// extension was installed.
    virtual bool installExtensionFromZipURL(const QUrl &fileURL,
                                            std::function<void(bool installed)> completion) = 0;
    virtual bool installExtensionFromZipData(const QByteArray &zipData) = 0;
    virtual bool installExtensionFromSnippetText(const QString &text) = 0;
};
