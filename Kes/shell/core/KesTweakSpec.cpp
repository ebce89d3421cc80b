#include "Kes/shell/core/KesTweakSpec.h"

KesTweakSpec::KesTweakSpec(QString key, KesTweakType type, QVariant defaultValue, const char *choices,
                           const Fields &fields)
    : m_key(std::move(key)), m_type(type), m_defaultValue(std::move(defaultValue)), m_listing(fields.listing),
      m_timing(fields.timing),
      m_summary(fields.summary ? QString::fromUtf8(fields.summary) : QString(QLatin1String(""))),
      m_min(fields.min), m_max(fields.max), m_bounded(fields.min < fields.max),
      m_unit(fields.unit ? QString::fromUtf8(fields.unit) : QString())
{
    if (choices)
        m_choices = QString::fromUtf8(choices).split(QLatin1Char('|'));
}
