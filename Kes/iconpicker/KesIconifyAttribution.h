#pragma once

// Who made one icon set of the icon-set service and under which licence, as its catalogue entry says.
// The texts come from outside: whoever shows them treats them as plain text.

#include <QString>
#include <QVariantMap>

#include <memory>

class KesIconifyAttribution;
using KesIconifyAttributionPtr = std::shared_ptr<const KesIconifyAttribution>;

class KesIconifyAttribution {
public:
    /// From a catalogue entry: the set's "name" (else the prefix), its "author" and "license" texts.
    static KesIconifyAttributionPtr attributionFromInfo(const QVariantMap &info, const QString &prefix);

    QString setName;
    QString authorName;
    /// Kept, though nothing shows it.
    QString authorURL;
    QString licenseTitle;
    QString licenseSPDX;
};
