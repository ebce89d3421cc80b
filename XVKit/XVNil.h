#pragma once

// What counts as "no object" for the types that stand in for optional object references: a null QString
// or QByteArray, an invalid QVariant (not the null-object placeholder, a QVariant holding
// std::nullptr_t, which is a value), an empty std::shared_ptr or std::optional. Other value types have no
// nil form.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace xvkit {

template <typename T> bool isNil(const T &)
{
    return false;
}
inline bool isNil(const QString &value)
{
    return value.isNull();
}
inline bool isNil(const QByteArray &value)
{
    return value.isNull();
}
inline bool isNil(const QVariant &value)
{
    return !value.isValid();
}
template <typename T> bool isNil(const std::shared_ptr<T> &value)
{
    return !value;
}
template <typename T> bool isNil(const std::optional<T> &value)
{
    return !value.has_value();
}

} // namespace xvkit
