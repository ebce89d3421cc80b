#pragma once

// What the shell asks of the extensions installer: files and URLs opened with the program and drops
// install extensions through it. The installer reports success and failure through its own delegate.

#include <QByteArray>
#include <QString>
#include <QUrl>

class KesExtensionsInstalling {
public:
    virtual ~KesExtensionsInstalling() = default;

    virtual bool installExtensionFromFolderURL(const QUrl &folderURL) = 0;
    virtual bool installExtensionFromTextURL(const QUrl &fileURL) = 0;
    virtual bool installExtensionFromZipURL(const QUrl &fileURL) = 0;
    virtual bool installExtensionFromZipData(const QByteArray &zipData) = 0;
    virtual bool installExtensionFromSnippetText(const QString &text) = 0;
};
