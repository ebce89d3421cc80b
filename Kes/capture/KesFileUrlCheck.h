#pragma once

// The one rule for file URLs that come from outside (selected text, script calls): documents open with
// their application, but nothing that runs is ever started by opening it. The target is judged after
// following symbolic links, by its MIME type (programs, libraries, scripts, desktop entries, Java
// archives, installers) and by its execute bit, so a renamed or linked program is caught as well.

#include <QString>
#include <QUrl>

class KesFileUrlCheck {
public:
    KesFileUrlCheck() = delete;

    /// True when the local file may be opened with its default application; false for anything that
    /// would run (reveal it in the file manager instead). Folders and missing files count as documents.
    static bool opensAsDocument(const QUrl &fileUrl);
    /// The MIME type the decision was made on, for logs and tests; empty for a folder or missing file.
    static QString mimeTypeOfTarget(const QUrl &fileUrl);
};
