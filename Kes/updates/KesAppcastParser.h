#pragma once

// Reads the update feed: an RSS document whose items carry the program's own elements in the namespace
// KesAppcastNamespace ("kes:version", "kes:displayVersion", "kes:channel", "kes:informationOnly",
// "kes:infoLink"), an "hv:effectiveDate", a "description" in HTML and one "enclosure" with "url",
// "length" and "kes:signature" (base64 Ed25519 of the whole archive). The feed is not signed: the items
// say what to fetch, never what to trust.

#include "Kes/updates/KesAppcastItem.h"
#include "Platform/foundation/KesError.h"

#include <QByteArray>
#include <QList>
#include <QSet>

inline const QString KesAppcastNamespace = QStringLiteral("https://kestrix.app/xml/appcast");

class KesAppcastParser {
public:
    KesAppcastParser() = delete;

    /// Every item in document order; empty with the error when the document is not a feed.
    static QList<KesAppcastItemPtr> itemsFromData(const QByteArray &data, KesErrorPtr *error = nullptr);
    /// The item with the greatest version number above the running one, of the default channel or an
    /// allowed one; null when there is none.
    static KesAppcastItemPtr bestItem(const QList<KesAppcastItemPtr> &items,
                                      const QSet<QString> &allowedChannels, qint64 runningBuildNumber);
};
