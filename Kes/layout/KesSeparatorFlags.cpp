/*
 * Reads and rebuilds the flag string of a separator. The readers and the writer split it through
 * the same function, so they agree on what a word is. The result is normalised: single spaces,
 * known words in front.
 */
#include "Kes/layout/KesSeparatorFlags.h"

QStringList KesSeparatorFlagWords(const QString &flags)
{
    if (flags.isEmpty())
        return {};
    return flags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

KesSeparatorStyle KesSeparatorStyleFromFlags(const QString &flags)
{
    // Compares whole words, so a longer word that merely contains the page break word leaves the
    // style at SectionBreak.
    return KesSeparatorFlagWords(flags).contains(KesSeparatorPageBreakWord) ? KesSeparatorStyle::PageBreak
                                                                            : KesSeparatorStyle::SectionBreak;
}

KesInsertionPoint KesInsertionPointFromFlags(const QString &flags)
{
    const QStringList words = KesSeparatorFlagWords(flags);
    if (words.contains(KesSeparatorInsertAboveWord))
        return KesInsertionPoint::Above;
    if (words.contains(KesSeparatorInsertBelowWord))
        return KesInsertionPoint::Below;
    return KesInsertionPoint::None;
}

QString KesSeparatorFlagsWithStyle(const QString &oldFlags, qint32 style, qint32 insertionPoint)
{
    QStringList words;
    if (style == static_cast<qint32>(KesSeparatorStyle::PageBreak))
        words.append(KesSeparatorPageBreakWord);
    if (insertionPoint == static_cast<qint32>(KesInsertionPoint::Above))
        words.append(KesSeparatorInsertAboveWord);
    else if (insertionPoint == static_cast<qint32>(KesInsertionPoint::Below))
        words.append(KesSeparatorInsertBelowWord);
    // Known words of the old string are dropped because the arguments have already decided them.
    // With PageBreak, Above and an old string of "x", the insert-below word and "x", the result is
    // the page break word, the insert-above word and one "x".
    for (const QString &word : KesSeparatorFlagWords(oldFlags)) {
        if (word == KesSeparatorPageBreakWord || word == KesSeparatorInsertAboveWord ||
            word == KesSeparatorInsertBelowWord || words.contains(word))
            continue;
        words.append(word);
    }
    if (words.isEmpty())
        return QString();
    return words.join(QLatin1Char(' '));
}
