#pragma once

// The element model's attributes of AT-SPI objects: the names an element offers (from its role and the
// interfaces it implements) and their values. AT-SPI thread only.

#include "Platform/accessibility/linux/AtspiThread.h"

#include <QStringList>
#include <QVariant>

#include <cstdint>

namespace platform::atspi {

QStringList namesOf(const AtspiElement &element);
QStringList parameterizedNamesOf(const AtspiElement &element);
std::int32_t readSystemWide(const QString &attribute, QVariant *value);
std::int32_t readObject(const AtspiElement &element, const QString &attribute, QVariant *value);
std::int32_t readParameterized(AtspiAccessible *obj, const QString &attribute, const QVariant &parameter,
                               QVariant *value);

} // namespace platform::atspi
