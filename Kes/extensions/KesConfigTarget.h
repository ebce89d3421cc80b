#pragma once

// Where the configuration loader stores what a manifest row loaded: a named property of an object (the
// descriptor, an option) or a key of a dictionary (KesConfigDictionaryTarget).

#include <QString>
#include <QVariant>

class KesConfigTarget {
public:
    virtual ~KesConfigTarget();
    /// Stores the loaded value under the row's property.
    virtual void setConfigValue(const QString &property, const QVariant &value) = 0;
};
