#pragma once

// Numbered sub-folders of a folder (named 1, 2, ...) and the making of the next one.

#include <QList>
#include <QString>
#include <QUrl>

class XVArchiveFolders {
public:
    /// The largest archive number, seventeen nines.
    static constexpr qulonglong LargestArchiveNumber = 99999999999999999ULL;
    /// Entries examined at most: enumeration stops after the one at this index.
    static constexpr int LastExaminedEntryIndex = 1000;

    /// The numbers naming direct sub-folders, ascending; a missing folder has none.
    static QList<qulonglong> numberedFoldersInFolder(const QUrl &folder);
    /// The next number as a string ("1" when there is none yet); null when the numbers are exhausted.
    static QString nextNumberForFolder(const QUrl &folder);
    /// The folder's URL with the next number appended, made (with missing parents) when create is true;
    /// an empty URL on failure.
    static QUrl nextSubfolderForFolder(const QUrl &folder, bool create);
};
