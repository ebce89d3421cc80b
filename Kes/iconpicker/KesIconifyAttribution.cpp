/*
 * Builds an attribution from one catalogue entry and takes a text only when the entry really holds
 * a string there, so malformed outside data gives empty fields rather than a failure.
 */
#include "Kes/iconpicker/KesIconifyAttribution.h"

namespace {

QString stringOf(const QVariantMap &map, const QString &key)
{
    // QVariant would convert other types: without the type check the number 5 would come out as
    // "5".
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

KesIconifyAttributionPtr KesIconifyAttribution::attributionFromInfo(const QVariantMap &info,
                                                                    const QString &prefix)
{
    auto attribution = std::make_shared<KesIconifyAttribution>();
    const QVariant name = info.value(QStringLiteral("name"));
    // A missing name, or one that is not a string, falls back to the prefix.
    attribution->setName = name.typeId() == QMetaType::QString ? name.toString() : prefix;
    const QVariant author = info.value(QStringLiteral("author"));
    if (author.typeId() == QMetaType::QVariantMap) {
        attribution->authorName = stringOf(author.toMap(), QStringLiteral("name"));
        attribution->authorURL = stringOf(author.toMap(), QStringLiteral("url"));
    }
    const QVariant license = info.value(QStringLiteral("license"));
    if (license.typeId() == QMetaType::QVariantMap) {
        attribution->licenseTitle = stringOf(license.toMap(), QStringLiteral("title"));
        attribution->licenseSPDX = stringOf(license.toMap(), QStringLiteral("spdx"));
    }
    return attribution;
}
