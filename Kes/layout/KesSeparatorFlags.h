#pragma once

// A separator row keeps its style and the new-action insertion point as words in its otherwise unused
// provider identifier field. The words sync with the store, so they are exact and case-sensitive; words
// this version does not know are kept when the string is rebuilt.

#include <QString>
#include <QStringList>

enum class KesSeparatorStyle : qint32 {
    SectionBreak = 0,
    PageBreak = 1,
};

enum class KesInsertionPoint : qint32 {
    None = 0,
    Above = 1, ///< new actions go just above the separator
    Below = 2, ///< new actions go just below it
};

inline const QString KesSeparatorPageBreakWord = QStringLiteral("app.kestrix.separator.pagebreak");
inline const QString KesSeparatorInsertAboveWord = QStringLiteral("app.kestrix.separator.insert-above");
inline const QString KesSeparatorInsertBelowWord = QStringLiteral("app.kestrix.separator.insert-below");

/// The words split at single spaces, empty pieces dropped.
QStringList KesSeparatorFlagWords(const QString &flags);
KesSeparatorStyle KesSeparatorStyleFromFlags(const QString &flags);
/// Above wins when both words stand in the string.
KesInsertionPoint KesInsertionPointFromFlags(const QString &flags);
/// The known words first (page break, then insertion point), then the other words of the old string in
/// their order without repeats; null when nothing is left. Values outside the enums add no word.
QString KesSeparatorFlagsWithStyle(const QString &oldFlags, qint32 style, qint32 insertionPoint);
