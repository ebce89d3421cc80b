#pragma once

// Old-style text property lists, which libplist 2.2 cannot read:
//   dictionaries  { key = value; other = "two words"; }   (every entry ends with ";")
//   arrays        ( a, b, c )                             (a trailing "," is allowed)
//   strings       unquoted from [A-Za-z0-9_$+/:.-], or in "double" or 'single' quotes with the escapes
//                 \a \b \f \n \r \t \v, \UXXXX (one to four hex digits, a UTF-16 unit), \ooo (one to
//                 three octal digits, read as a Latin-1 character) and \<any other> for that character
//   data          <0fbd 7769>                             (hex digits, white space between them)
//   comments      // to the end of the line, /* ... */
// Values come back as QString, QByteArray, QVariantList and QVariantMap: the format has no numbers, dates
// or booleans, so "12" and YES stay strings. A later duplicate key replaces the earlier entry.

#include "Platform/foundation/KesError.h"

#include <QByteArray>
#include <QVariant>

namespace platform {

class OpenStepPropertyList {
public:
    OpenStepPropertyList() = delete;

    /// Parses the text, UTF-8 (a byte-order mark is skipped) or UTF-16 with a byte-order mark. Exactly one
    /// value, with only white space and comments around it. An invalid value and an error naming the line
    /// on malformed text.
    static QVariant fromText(const QByteArray &text, KesErrorPtr *error = nullptr);
};

} // namespace platform
