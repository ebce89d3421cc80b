#pragma once

// Property lists (XML and binary) through libplist, as values of the QVariant family:
// bool <-> Bool, integer <-> qint64, real <-> double, string <-> QString, date <-> QDateTime (UTC),
// data <-> QByteArray, array <-> QVariantList, dictionary <-> QVariantMap.
// Writing also accepts int, uint, quint64 (up to INT64_MAX) and the other integer widths, float, QStringList
// and QVariantHash. Dates must lie within libplist's 32-bit seconds (December 1932 to January 2069) and
// strings must not contain NUL; XML keeps dates to the second, binary to the millisecond.

#include "Platform/foundation/KesError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace platform {

class PropertyList {
public:
    enum class Format { Xml, Binary };

    /// Parses XML or binary property-list data (told apart by the "bplist00" magic). An invalid value and
    /// an error on malformed data.
    static QVariant fromData(const QByteArray &data, KesErrorPtr *error = nullptr);
    /// Serialises a value; an empty result and an error when the value (or a nested one) is no
    /// property-list type, or a dictionary key is not a string.
    static QByteArray toData(const QVariant &value, Format format, KesErrorPtr *error = nullptr);
    /// Reads and parses a file.
    static QVariant readFile(const QString &path, KesErrorPtr *error = nullptr);
    /// Whether the value, and everything inside it, can be written as a property list.
    static bool isPropertyListValue(const QVariant &value);
};

} // namespace platform
