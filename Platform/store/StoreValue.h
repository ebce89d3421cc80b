#pragma once

// How values of the store's attribute types are read from callers and ordered. The order is the one
// the SQLite store gives the same values (nil first, text by Unicode code point, numbers and dates by
// value, data bytewise), so that objects filtered and sorted in memory, such as unsaved ones, land
// exactly where a fetch from the file would put them.

#include "Platform/store/EntityDescription.h"

#include <QStringView>
#include <QVariant>

namespace platform {

/// The input in the attribute's value type, or an invalid QVariant for nil (an invalid input, a null
/// string, data or decimal, an invalid date). False when the input cannot stand for such a value (text
/// for a number, a fraction for an integer, a dictionary that is no property list).
bool coerceAttributeValue(AttributeType type, const QVariant &input, QVariant *output);

/// Orders two values already in the attribute's value type: <0, 0 or >0. Dictionaries are only equal
/// or not (unequal ones order by their binary property lists).
int compareAttributeValues(AttributeType type, const QVariant &a, const QVariant &b);

/// Orders to-one values (a ManagedObjectID or nil): nil first, stored rows by number, then unsaved
/// objects by their temporary number.
int compareObjectIDValues(const QVariant &a, const QVariant &b);

/// Orders UTF-16 text by Unicode code point (the order of the UTF-8 bytes).
int compareByCodePoint(QStringView a, QStringView b);

} // namespace platform
