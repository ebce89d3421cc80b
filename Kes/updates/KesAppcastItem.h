#pragma once

// One item of the update feed: what the controller shows and records, and what the updater needs to fetch
// and check the archive. A plain value; the feed that carries it is not signed, so nothing here is trusted
// before the archive's signature and its own version are checked.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class KesAppcastItem {
public:
    QString versionString;
    QString displayVersionString;
    /// HTML release notes; empty when the item has none.
    QString itemDescription;
    /// Extra elements by their qualified name ("hv:effectiveDate"), as strings.
    QVariantMap propertiesDictionary;
    /// Empty for the default channel.
    QString channel;
    bool informationOnlyUpdate = false;
    QUrl infoUrl;
    QUrl archiveUrl;
    qint64 archiveLength = 0;
    /// Raw Ed25519 signature of the whole archive.
    QByteArray archiveSignature;
};

using KesAppcastItemPtr = std::shared_ptr<const KesAppcastItem>;
