#pragma once

// Plain functions over strings and loosely typed values: cutting, cleaning and escaping text, record
// identifiers (ULIDs) and UUIDs, type checks for values read from property lists and JSON, and styled
// text for labels. Lengths and indexes count UTF-16 units. A null QString stands for "no string".

#include "XVKit/XVAttributedString.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <compare>
#include <optional>

/// Orders the texts with runs of digits compared by their numeric value ("page 9" before "page 10").
std::weak_ordering XVCompareNumeric(const QString &a, const QString &b);

/// The first maxLength units of the text followed by the suffix ("…" when the suffix is null), when the
/// text is longer than maxLength; otherwise the text itself. A null text gives "". The cut never splits a
/// surrogate pair: a pair that would be cut in half is left out whole.
QString XVTruncateString(const QString &text, uint maxLength, const QString &suffix = QString());

/// Every run of white space (the Unicode-aware regular expression "\s+") replaced by one space, at the
/// ends too.
QString XVCollapseWhitespace(const QString &text);

/// Every newline character (see XVCharacterSet::newlines) replaced by "…", one for one, then truncated to
/// maxLength with the suffix "…".
QString XVSingleLinePreview(const QString &text, uint maxLength);

/// Percent escapes (of UTF-8 bytes, upper-case hexadecimal) for every character that RFC 2396 does not
/// allow in a URL and for every character of extraCharacters. Letters, digits, the marks -_.!~*'() and
/// the reserved characters ;/?:@&=+$, stay as they are. A null text gives a null string.
QString XVPercentEscape(const QString &text, const QString &extraCharacters);
/// XVPercentEscape with the reserved characters escaped too: for one value of a query string.
QString XVPercentEscapeQueryValue(const QString &text);

/// A new random UUID as 8-4-4-4-12 upper-case hexadecimal digits.
QString XVCreateUUIDString();
/// A new ULID from the process-wide XVULIDGenerator; null when the system random source failed.
QString XVCreateULID();
/// The date in the time part of a ULID, or empty (see XVULIDGenerator::dateOf).
std::optional<QDateTime> XVULIDDate(const QString &ulid);

/// Whether the type identifier ("public.html", or a MIME type) conforms to "public.plain-text".
bool XVTypeConformsToPlainText(const QString &typeIdentifier);

/// The elements of a list (QVariantList or QStringList), a one-element list for a string, else empty.
QVariantList XVArrayFromStringOrArray(const QVariant &value);
/// The value when it holds a number (any integer or floating-point type, or a boolean, which property
/// lists store as numbers), else the integer 0.
QVariant XVNumberOrZero(const QVariant &value);
/// The value when it holds a string, else "".
QString XVStringOrEmpty(const QVariant &value);
/// The value when it holds a list (QVariantList or QStringList), else an empty list.
QVariantList XVArrayOrEmpty(const QVariant &value);
/// The value when it holds a map (QVariantMap or QVariantHash), else an empty map.
QVariantMap XVDictionaryOrEmpty(const QVariant &value);
/// The value when it holds a string, else the null placeholder that collections hold in place of a
/// missing value: QVariant::fromValue(nullptr).
QVariant XVStringOrNull(const QVariant &value);

/// Appends the text (nothing for a null text) in the colour (the palette's window text colour when the
/// colour is invalid) and the application font at the size in points (the application font's size when
/// 0) and weight (a QFont::Weight value; 0 for QFont::Normal). Appends to *attributed when given and
/// returns the result; with a null pointer it starts from an empty string.
XVAttributedString XVAppendStyledText(XVAttributedString *attributed, const QString &text,
                                      const QColor &color, qreal fontSize, int fontWeight);

/// Builds styled text from a format whose placeholders are "%@" (the next argument), "%n$@" (argument n,
/// counted from 1, which does not move the next-argument index) and "%%" (a percent sign). An argument
/// past the end inserts "". Argument i takes perArgumentFormats[i] when that exists and is not empty,
/// otherwise the base format, as does the text between placeholders.
XVAttributedString XVAttributedStringWithFormat(const QString &format, const QTextCharFormat &baseFormat,
                                                const QList<QTextCharFormat> &perArgumentFormats,
                                                const QStringList &arguments);
