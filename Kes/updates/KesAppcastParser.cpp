/*
 * Turns the feed's XML into items in one forward pass, then picks the one worth offering. The pass
 * fills a single item under construction, which a start tag opens and an end tag moves to the
 * list; a parse error anywhere discards the whole list. The choice is a separate step that works
 * on the finished list and the running build number.
 */
#include "Kes/updates/KesAppcastParser.h"

#include "Kes/shell/core/KesErrors.h"
#include "Kes/updates/KesUpdatesController.h"

#include <QXmlStreamReader>

namespace {

KesErrorPtr feedError(const QString &description)
{
    return KesError::make(KesUpdaterErrorDomain, 1000, {{KesLocalizedDescriptionKey, description}});
}

} // namespace

QList<KesAppcastItemPtr> KesAppcastParser::itemsFromData(const QByteArray &data, KesErrorPtr *error)
{
    QXmlStreamReader reader(data);
    QList<KesAppcastItemPtr> items;
    std::shared_ptr<KesAppcastItem> current;
    bool sawFeed = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView name = reader.name();
            const bool own = reader.namespaceUri() == KesAppcastNamespace;
            if (name == u"rss" && reader.namespaceUri().isEmpty()) {
                sawFeed = true;
            } else if (name == u"item" && !own) {
                current = std::make_shared<KesAppcastItem>();
            } else if (!current) {
                // Outside an item nothing is read, so the feed's own title or description cannot
                // end up in an item.
                continue;
            } else if (own && name == u"version") {
                current->versionString = reader.readElementText().trimmed();
            } else if (own && name == u"displayVersion") {
                current->displayVersionString = reader.readElementText().trimmed();
            } else if (own && name == u"channel") {
                current->channel = reader.readElementText().trimmed();
            } else if (own && name == u"informationOnly") {
                // Presence alone sets the flag; the element's content is skipped unread.
                current->informationOnlyUpdate = true;
                reader.skipCurrentElement();
            } else if (own && name == u"infoLink") {
                current->infoUrl = QUrl(reader.readElementText().trimmed());
            } else if (name == u"effectiveDate") {
                current->propertiesDictionary.insert(QStringLiteral("hv:effectiveDate"),
                                                     reader.readElementText().trimmed());
            } else if (name == u"description" && reader.namespaceUri().isEmpty()) {
                // readElementText() fails on a child element by default, and that error rejects
                // the whole feed, so the HTML has to arrive escaped or as CDATA.
                current->itemDescription = reader.readElementText();
            } else if (name == u"enclosure" && reader.namespaceUri().isEmpty()) {
                const QXmlStreamAttributes attributes = reader.attributes();
                current->archiveUrl = QUrl(attributes.value(QStringLiteral("url")).toString());
                // A missing or non-numeric length becomes 0.
                current->archiveLength = attributes.value(QStringLiteral("length")).toLongLong();
                current->archiveSignature = QByteArray::fromBase64(
                    attributes.value(KesAppcastNamespace, QStringLiteral("signature")).toLatin1());
            }
        } else if (reader.isEndElement() && reader.name() == u"item" && current) {
            // Elements may come in any order, so only at the end of the item is it known that no
            // display version was given.
            if (current->displayVersionString.isEmpty())
                current->displayVersionString = current->versionString;
            items.append(std::move(current));
            current.reset();
        }
    }
    // A well-formed feed without items returns an empty list and no error, so emptiness alone does
    // not signal failure.
    if (reader.hasError() || !sawFeed) {
        KesSetErrorOut(error,
                       feedError(reader.hasError()
                                     ? QStringLiteral("The update feed is not valid: ") + reader.errorString()
                                     : QStringLiteral("The update feed is not valid: no feed found.")));
        return {};
    }
    return items;
}

KesAppcastItemPtr KesAppcastParser::bestItem(const QList<KesAppcastItemPtr> &items,
                                             const QSet<QString> &allowedChannels, qint64 runningBuildNumber)
{
    KesAppcastItemPtr best;
    // Starting from the running build makes the strict comparison below reject equal and older
    // versions: with 120 running and items 118, 125 and 125, the first 125 is returned.
    qint64 bestVersion = runningBuildNumber;
    for (const KesAppcastItemPtr &item : items) {
        if (!item->channel.isEmpty() && !allowedChannels.contains(item->channel))
            continue;
        const qint64 version = KesUpdatesController::versionNumberFromAppcastItem(item);
        if (version > bestVersion) {
            best = item;
            bestVersion = version;
        }
    }
    return best;
}
