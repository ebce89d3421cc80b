#pragma once

// One clipboard item (all its types with their data) kept as plain files in a folder of its own, and a new
// item made from such a folder later, optionally with only some of the types. Each type is the file
// "<index>-<type>.<extension>"; the type part is percent-escaped where the type holds characters a file
// name must not (a MIME type's "/", "%", control characters), since other programs choose the types.

#include "Platform/pasteboard/PasteboardItem.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class XVPasteboardItemArchive;
using XVPasteboardItemArchivePtr = std::shared_ptr<XVPasteboardItemArchive>;

class XVPasteboardItemArchive {
public:
    /// Takes the type and the list of every type found in the folder.
    using TypeFilter = std::function<bool(const QString &type, const QStringList &allTypes)>;

    /// "txt" for plain text, else the type's preferred extension when it has one without a dot, else the
    /// fallback.
    static QString extensionForType(const QString &type, const QString &dummy);
    /// The file name of the type at the index.
    static QString fileNameForType(const QString &type, qsizetype index, const QString &extension);

    /// Saves the item into the folder, which must be writable and empty; none on failure (logged).
    static XVPasteboardItemArchivePtr initWithItem(const platform::PasteboardItem &item, const QUrl &folder);
    /// An archive of a folder saved earlier; none when the folder is not readable (logged).
    static XVPasteboardItemArchivePtr initWithItemInFolder(const QUrl &folder);

    /// Writes each type's data atomically; stops at the first failed write (logged) with false.
    static bool saveItem(const platform::PasteboardItem &item, const QUrl &folder);
    /// A new item of the folder's types that the filter accepts, in saved order; none when none is.
    static std::optional<platform::PasteboardItem> loadItemFromFolder(const QUrl &folder,
                                                                      const TypeFilter &filter);

    std::optional<platform::PasteboardItem> itemWithTypesFilteredByBlock(const TypeFilter &filter) const;
    /// Every type.
    std::optional<platform::PasteboardItem> item() const;
    /// Moves the folder; keeps the old one when that fails (logged).
    void relocateToFolder(const QUrl &url);
    /// Deletes the folder and everything in it, and forgets it.
    void obliterate();

    /// Empty after obliterate().
    QUrl folder() const { return m_folder; }

private:
    explicit XVPasteboardItemArchive(QUrl folder) : m_folder(std::move(folder)) {}
    QUrl m_folder;
};
