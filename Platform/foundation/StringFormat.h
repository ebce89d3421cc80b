#pragma once

// Expands format strings in the manner of the original platform's string class, which every message of
// the program is written in: %@ (any value), %d %i %u %ld %lu %lld %llu %x %X %o %f %e %g (with flags,
// width and precision such as %.2f or %05d), %s, %c, %C, %% and positional arguments (%1$@, %2$d).
// A missing argument reads as nil ("(null)" for %@, 0 for numbers); a value of another kind is
// converted (%d of a string parses it).

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <string>
#include <type_traits>
#include <utility>

namespace platform {

QString formatString(const QString &format, const QVariantList &args);

/// The %@ text of a value: "(null)" for a null or invalid value, strings as they stand, numbers in their
/// shortest form, booleans as 1 or 0, lists as "(\n    a,\n    b\n)", maps as "{\n    k = v;\n}", data as
/// "{length = N, bytes = 0x...}", dates as "yyyy-MM-dd HH:mm:ss +0000", errors by their description,
/// and types with a registered QString converter through it; anything else by its type name.
QString describeValue(const QVariant &value);

namespace detail {
template <typename T> QVariant toFormatArg(T &&value)
{
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, QVariant>)
        return value;
    else if constexpr (std::is_same_v<D, const char *> || std::is_same_v<D, char *>) {
        const char *text = value; // a literal decays here, so the null test below is meaningful
        return text ? QVariant(QString::fromUtf8(text)) : QVariant();
    } else if constexpr (std::is_same_v<D, std::string>)
        return QVariant(QString::fromStdString(value));
    else if constexpr (std::is_same_v<D, std::nullptr_t>)
        return QVariant();
    else if constexpr (std::is_enum_v<D>)
        return QVariant::fromValue(static_cast<qint64>(value));
    else if constexpr (std::is_same_v<D, long> || std::is_same_v<D, long long>)
        return QVariant::fromValue(static_cast<qint64>(value));
    else if constexpr (std::is_same_v<D, unsigned long> || std::is_same_v<D, unsigned long long>)
        return QVariant::fromValue(static_cast<quint64>(value));
    else
        return QVariant::fromValue(std::forward<T>(value));
}
} // namespace detail

template <typename... Args> QString format(const QString &fmt, Args &&...args)
{
    return formatString(fmt, QVariantList{detail::toFormatArg(std::forward<Args>(args))...});
}

} // namespace platform
