/*
 * Stores each loaded value by property name; a repeated property keeps the last.
 */
#include "Kes/extensions/KesConfigDictionaryTarget.h"

void KesConfigDictionaryTarget::setConfigValue(const QString &property, const QVariant &value)
{
    m_values.insert(property, value);
}
