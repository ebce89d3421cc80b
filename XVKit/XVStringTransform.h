#pragma once

// Methods on strings, written as static functions that take the receiving text first: key-path prefixes,
// query strings, prefixes, trimming, character and word counts (with Chinese and Japanese text in mind),
// hexadecimal values, link and date recognition, case folding and menu-styled text. Lengths and indexes
// count UTF-16 units; a null QString stands for "no string", also as a result.

#include "XVKit/XVAttributedString.h"
#include "XVKit/XVCharacterSet.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <optional>

class XVStringTransform {
public:
    XVStringTransform() = delete;

    /// "defaults." + string.
    static QString withDefaultsPrefix(const QString &string);
    /// "values." + string: the key path of a defaults key on the defaults controller.
    static QString withValuesPrefix(const QString &string);

    /// "+" read as a space, then percent escapes decoded as UTF-8; null when an escape is malformed or the
    /// bytes are not UTF-8.
    static QString urlDecode(const QString &string);
    /// The name/value pairs of a URL query string ("a=1&b"), percent escapes decoded ("+" stays "+"); an
    /// item without "=" maps to "", a repeated name keeps its last value. Empty when the text cannot be a
    /// query.
    static QVariantMap parseQuery(const QString &string);
    /// Whether a query value means "on": "" (a flag without a value) or "1". A null string (the item is
    /// missing) is off.
    static bool queryBoolValue(const QString &string);

    /// The rest after the prefix when the text starts with it, else null.
    static QString removePrefix(const QString &string, const QString &prefix);
    /// The rest after the prefix when the text starts with it, else the text.
    static QString stringByRemovingPrefix(const QString &string, const QString &prefix);

    /// Every UTF-16 unit in the set replaced by the replacement.
    static QString stringByReplacingCharactersInSet(const QString &string, const XVCharacterSet &set,
                                                    const QString &replacement);
    static QString stringByRemovingCharactersInSet(const QString &string, const XVCharacterSet &set);

    /// The texts between newline characters, empty ones kept ("a\r\nb" gives "a", "", "b").
    static QStringList lines(const QString &string);
    static QString stringByTrimmingWhitespace(const QString &string);
    static QString stringByTrimmingWhitespaceAndNewlines(const QString &string);

    /// The number of user-perceived characters (grapheme clusters). Text below U+0300 throughout is
    /// counted by its length less its CR LF pairs, which is exact for it and skips the segmentation.
    static qsizetype characterCount(const QString &string);
    /// Whether more than a tenth of the text's length (in units, rounded down) are Chinese or Japanese
    /// code points (kana, CJK ideographs and their extensions, half- and full-width forms).
    static bool stringIsChineseOrJapanese(const QString &string);
    /// The number of words between white space and newlines, or with countLetters the sum of their lengths
    /// (how Chinese and Japanese text, which has no spaces, is counted).
    static qsizetype wordCount(const QString &string, bool countLetters);

    /// The hexadecimal number at the start, after white space and an optional "0x" or "0X"; 0 when there
    /// is none, 0xFFFFFFFF when it does not fit.
    static std::uint32_t hexIntegerValue(const QString &string);
    /// hexIntegerValue() / 255.0: a colour component from two hexadecimal digits.
    static double hexColorValue(const QString &string);

    /// The absolute URL when the trimmed text is one link and nothing else (see XVLinkDetector).
    static std::optional<QUrl> URLValue(const QString &string);
    /// The instant of an RFC 3339 time stamp ("2024-05-01T12:30:00+02:00", "…12:30:00.250Z", or without
    /// an offset, read as UTC), in UTC. Safe from any thread.
    static std::optional<QDateTime> RFC3339DateValue(const QString &string);

    /// Canonical decomposition (NFD), then case folding: for case-insensitive comparison that still tells
    /// accented letters from plain ones.
    static QString foldedString(const QString &string);

    /// The text in the menu font, italic or bold.
    static XVAttributedString italicMenuString(const QString &string);
    static XVAttributedString boldMenuString(const QString &string);
};
