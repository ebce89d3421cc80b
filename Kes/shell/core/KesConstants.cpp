#include "Kes/shell/core/KesConstants.h"

#include "Platform/foundation/VariantKinds.h"
#include "Kes/shell/core/KesConfig.h"
#include "XVKit/XVConfig.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

const QString kSectionName = QStringLiteral("Constants");

struct State {
    std::once_flag registered;
    std::mutex mutex;
    QVariantMap constants;
};

State &state()
{
    static auto *s = new State(); // read from any thread until exit
    return *s;
}

// The section is read at first use and again after every configuration change.
State &registeredState()
{
    State &s = state();
    std::call_once(s.registered, [&s] {
        KesConfig::loadWithBlock([&s] {
            QVariantMap section = XVConfigUtils::dictionaryWithConfigName(kSectionName);
            std::lock_guard lock(s.mutex);
            s.constants = std::move(section);
        });
    });
    return s;
}

QVariant entry(const QString &name)
{
    State &s = registeredState();
    std::lock_guard lock(s.mutex);
    return s.constants.value(name);
}

bool isFloatingPoint(const QVariant &value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// Truncates toward zero and clamps to [lo, hi]; NaN reads as 0.
template <typename T> T clampedInteger(double value)
{
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    if (truncated <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (truncated >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(truncated);
}

} // namespace

QVariantMap KesConstants::constants()
{
    State &s = registeredState();
    std::lock_guard lock(s.mutex);
    return s.constants;
}

QString KesConstants::stringNamed(const QString &name)
{
    const QVariant value = entry(name);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

std::optional<QDateTime> KesConstants::dateNamed(const QString &name)
{
    const QVariant value = entry(name);
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return value.toDateTime();
}

QVariant KesConstants::numberNamed(const QString &name)
{
    const QVariant value = entry(name);
    return platform::isNumberOrBoolValue(value) ? value : QVariant();
}

qint64 KesConstants::integerNamed(const QString &name)
{
    const QVariant value = numberNamed(name);
    if (!value.isValid())
        return 0;
    if (isFloatingPoint(value))
        return clampedInteger<qint64>(value.toDouble());
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt)
        return static_cast<qint64>(
            std::min<quint64>(value.toULongLong(), std::numeric_limits<qint64>::max()));
    return value.toLongLong();
}

quint64 KesConstants::unsignedIntegerNamed(const QString &name)
{
    const QVariant value = numberNamed(name);
    if (!value.isValid())
        return 0;
    if (isFloatingPoint(value))
        return clampedInteger<quint64>(value.toDouble());
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt)
        return value.toULongLong();
    const qint64 signedValue = value.toLongLong();
    return signedValue < 0 ? 0 : static_cast<quint64>(signedValue);
}

double KesConstants::doubleNamed(const QString &name)
{
    const QVariant value = numberNamed(name);
    return value.isValid() ? value.toDouble() : 0.0;
}

qreal KesConstants::cgfloatNamed(const QString &name)
{
    return static_cast<qreal>(doubleNamed(name));
}

double KesConstants::timeIntervalNamed(const QString &name)
{
    return doubleNamed(name);
}
