#pragma once

// A configuration target that is a dictionary: each loaded value under its property name.

#include "Kes/extensions/KesConfigTarget.h"

#include <QVariantMap>

class KesConfigDictionaryTarget : public KesConfigTarget {
public:
    void setConfigValue(const QString &property, const QVariant &value) override;

    const QVariantMap &values() const { return m_values; }
    QVariant value(const QString &property) const { return m_values.value(property); }
    bool contains(const QString &property) const { return m_values.contains(property); }

private:
    QVariantMap m_values;
};
