#pragma once

// Methods on URLs, colours and dates, written as static functions that take the receiver first: file tests
// and file operations on file URLs, query strings of web URLs, a colour from hexadecimal text, and day
// arithmetic and date texts. Each subject has a source file of its own (XVExtensionsFiles.cpp,
// XVExtensionsWebURLs.cpp, XVExtensionsColors.cpp, XVExtensionsDates.cpp).
//
// File URLs: "reachable" means the URL is a file URL (QUrl::isLocalFile) and its item exists. Symbolic
// links are followed by the tests and resource values (directory, executable, size, identity), so a link
// to a folder is a folder and a dangling link is not reachable; the operations that remove or copy items
// act on a link itself, never on what it points to.

#include "Platform/foundation/KesError.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

/// The domain of errors that carry an errno value as their code.
inline const QString XVPOSIXErrorDomain = QStringLiteral("KesPOSIXErrorDomain");

class XVExtensions {
public:
    XVExtensions() = delete;

    // File URLs.

    static bool isReachableFileOrDirectoryURL(const QUrl &url);
    /// Reachable and not a folder.
    static bool isReachableFileOnlyURL(const QUrl &url);
    static bool isReachableDirectoryOnlyURL(const QUrl &url);
    /// Reachable, not a folder, and executable by this process.
    static bool isReachableExecutableFileURL(const QUrl &url);
    /// The size in bytes of a reachable item that is not a folder.
    static std::optional<qint64> fileSize(const QUrl &url);
    /// Whether the other URL lies below this one: its path, with "." and ".." removed and symbolic links
    /// resolved (as far as the items exist), begins with this URL's path, treated the same way, and "/".
    /// No URL contains itself, and the root contains nothing. Case-sensitive.
    static bool containsURL(const QUrl &url, const QUrl &other);
    /// Whether both URLs name the same file or folder (the same device and inode); false when either
    /// cannot be read.
    static bool refersToSameObjectAsURL(const QUrl &url, const QUrl &other);
    /// Whether the item lies in the "files" folder of a trash as freedesktop.org lays trashes out:
    /// the home trash ($XDG_DATA_HOME/Trash) or the trash at the top of the item's volume
    /// ($topdir/.Trash/$uid when .Trash is a sticky folder and no link, or $topdir/.Trash-$uid).
    static bool isTrashedFile(const QUrl &url);
    /// The folder holding the item, which must exist; nil at the root, for a missing item and for a URL
    /// that is not a file URL.
    static std::optional<QUrl> parentURL(const QUrl &url);
    /// The URL's cleaned file-path form, then each parent in turn up to the root. Empty for a URL that is
    /// not a file URL.
    static QList<QUrl> allParentURLs(const QUrl &url);
    /// Removes a reachable item (a folder with its contents), then its parent folder when that is left
    /// empty (hidden files count). Failures are ignored.
    static void removeFileAndParentIfEmpty(const QUrl &url);
    /// Copies the file or folder to the destination, replacing what is there. The copy is made under a
    /// temporary name beside the destination and then renamed over it, so a failed copy leaves the old
    /// destination as it was. True without copying when both name the same item. False without an error
    /// when the destination is not a file URL; false with an error (XVPOSIXErrorDomain) when the copy
    /// fails, including a destination inside the folder being copied.
    static bool clobberingCopyToURL(const QUrl &url, const QUrl &destination, KesErrorPtr *error = nullptr);
    /// The contents of a file URL's item as UTF-8 text; null when reading or decoding fails.
    static QString utf8StringContents(const QUrl &url);

    // Web URLs.

    /// XVStringTransform::parseQuery of the query; empty without a query.
    static QVariantMap queryDictionary(const QUrl &url);
    /// The URL with one query item appended, after the existing ones, per entry of the map whose value is
    /// a string, in key order. "&", "=", "#" and what a query cannot hold are percent-encoded; "+" stays.
    /// Nil when the parameters are not a QVariantMap or the URL is not valid.
    static std::optional<QUrl> URLByAppendingQueryParameters(const QUrl &url, const QVariant &parameters);
    /// Whether the scheme is "http" or "https". QUrl stores schemes in lower case, so "HTTP:" counts too.
    static bool isWebURL(const QUrl &url);

    // Colours.

    /// The colour of six or eight hexadecimal digits (red, green, blue and optional alpha), either case,
    /// after trimming "#" and spaces from both ends; nil for any other text.
    static std::optional<QColor> colorWithHexString(const QString &text);

    // Dates.

    /// 00:00:00 UTC of the date's UTC day, moved by the given number of days.
    static QDateTime startOfGMTDayWithOffset(const QDateTime &date, qint64 offsetDays);
    /// The date's UTC day as "yyyy-MM-dd".
    static QString isoDateString(const QDateTime &date);
    /// The date's day in the default locale and the local time zone, in a medium style without the
    /// weekday and with abbreviated month names ("Jan 5, 2024" in US English).
    static QString mediumDateString(const QDateTime &date);
};
