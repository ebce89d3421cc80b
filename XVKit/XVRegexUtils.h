#pragma once

// Regular-expression methods on strings, written as functions that take the receiving text first.
// Patterns are compiled on every call with Unicode properties on, so \s, \w and \d take in every script.
// An invalid or null pattern is logged ("Error parsing regex: …") and treated as matching nothing. A group
// that took no part in a match reads as "".

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

/// Keys of the maps from xv_componentsAndRangesMatchedByRegex; "range" holds "location" and "length".
inline const QString XVRegexMatchKey = QStringLiteral("match");
inline const QString XVRegexRangeKey = QStringLiteral("range");
inline const QString XVRegexLocationKey = QStringLiteral("location");
inline const QString XVRegexLengthKey = QStringLiteral("length");

/// Whether the text has at least one match.
bool xv_isMatchedByRegex(const QString &string, const QString &pattern);
/// The texts of all matches, in order.
QStringList xv_componentsMatchedByRegex(const QString &string, const QString &pattern);
/// Per match: the whole match, then each capture group.
QList<QStringList> xv_arrayOfCaptureComponentsMatchedByRegex(const QString &string, const QString &pattern);
/// For the first match: the whole match, then each capture group; empty without a match.
QStringList xv_captureComponentsMatchedByRegex(const QString &string, const QString &pattern);
/// Per match: {"match": text, "range": {"location": start, "length": length}}, in UTF-16 units.
QVariantList xv_componentsAndRangesMatchedByRegex(const QString &string, const QString &pattern);
/// For the first match, each given name of a named group that took part mapped to its text; names of
/// groups that did not take part, or that the pattern does not have, are left out. Empty without a match.
std::optional<QVariantMap> xv_groupsMatchedByRegex(const QString &string, const QString &pattern,
                                                   const QStringList &names);
/// Whether the text itself compiles as a pattern. Not logged: an invalid answer is what it asks about.
bool xv_isRegexValid(const QString &string);
/// A hook for tracing pattern use; does nothing.
void logOperation(const QString &pattern);
