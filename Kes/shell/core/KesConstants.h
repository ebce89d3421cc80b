#pragma once

// Typed access to the configuration section "Constants" (with the defaults store's "Constants"
// dictionary laid over it): time-outs, delays, distances and length limits read by name. The section is
// read when the class is first used and again after every configuration change; a change of the defaults
// store's "Constants" alone shows at the next configuration change. Readable from any thread.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class KesConstants {
public:
    KesConstants() = delete;

    /// The current section.
    static QVariantMap constants();

    /// The entry when it is a string, else null.
    static QString stringNamed(const QString &name);
    /// The entry when it is a date, else none.
    static std::optional<QDateTime> dateNamed(const QString &name);
    /// The entry when it is a number (booleans count, as property lists store them as numbers), else an
    /// invalid QVariant.
    static QVariant numberNamed(const QString &name);
    /// The number's integer value, truncated and clamped to the type's range; 0 when missing or no number.
    static qint64 integerNamed(const QString &name);
    /// The same for an unsigned count; a negative number reads as 0, not as a huge limit.
    static quint64 unsignedIntegerNamed(const QString &name);
    static double doubleNamed(const QString &name);
    static qreal cgfloatNamed(const QString &name);
    /// The number in seconds.
    static double timeIntervalNamed(const QString &name);
};
