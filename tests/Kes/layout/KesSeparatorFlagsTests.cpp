/*
 * Checks both directions of the separator's flag string: reading a style and an insertion point
 * out of its words, and rebuilding the string from numeric values while keeping words it does not
 * know. Both tests walk a table of cases, and neither needs a store.
 */
#include "Kes/layout/KesSeparatorFlags.h"

#include <gtest/gtest.h>

namespace {

const QString kPage = QStringLiteral("app.kestrix.separator.pagebreak");
const QString kAbove = QStringLiteral("app.kestrix.separator.insert-above");
const QString kBelow = QStringLiteral("app.kestrix.separator.insert-below");

TEST(KesSeparatorFlags, ReadsStyleAndInsertionPointFromTheWords)
{
    // Words match whole and with their case: the upper-case page break and the one with an extra
    // "x" count as unknown. Above wins over below in either order, and repeated spaces do not
    // matter.
    const struct {
        QString flags;
        KesSeparatorStyle style;
        KesInsertionPoint point;
    } cases[] = {
        {QString(), KesSeparatorStyle::SectionBreak, KesInsertionPoint::None},
        {"", KesSeparatorStyle::SectionBreak, KesInsertionPoint::None},
        {kPage, KesSeparatorStyle::PageBreak, KesInsertionPoint::None},
        {kAbove + " " + kBelow, KesSeparatorStyle::SectionBreak, KesInsertionPoint::Above},
        {kBelow + " " + kAbove, KesSeparatorStyle::SectionBreak, KesInsertionPoint::Above},
        {"x  " + kBelow + "   " + kPage + " ", KesSeparatorStyle::PageBreak, KesInsertionPoint::Below},
        {kPage.toUpper() + " APP.KESTRIX.SEPARATOR.INSERT-BELOW", KesSeparatorStyle::SectionBreak,
         KesInsertionPoint::None},
        {kPage + "x", KesSeparatorStyle::SectionBreak, KesInsertionPoint::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags.toStdString());
        EXPECT_EQ(KesSeparatorStyleFromFlags(c.flags), c.style);
        EXPECT_EQ(KesInsertionPointFromFlags(c.flags), c.point);
    }
    EXPECT_EQ(KesSeparatorFlagWords("  a  b "), (QStringList{"a", "b"})) << "no empty words";
    EXPECT_TRUE(KesSeparatorFlagWords(QString()).isEmpty());
}

TEST(KesSeparatorFlags, RebuildsWithKnownWordsFirstAndKeepsOthers)
{
    // Known words are dropped from the old string and written anew, page break first; the rest
    // follow in order, each once. So "x", below, "y", "x" with style 1 and point 0 becomes page
    // break, "x", "y".
    const struct {
        QString old;
        qint32 style;
        qint32 point;
        QString expected; // null: no flags
    } cases[] = {
        {QString(), 0, 0, QString()},
        {QString(), 1, 2, kPage + " " + kBelow},
        {QString(), 0, 1, kAbove},
        {"x " + kBelow + " y x", 1, 0, kPage + " x y"},
        {kPage + " " + kAbove, 0, 0, QString()},
        {kAbove, 7, 9, QString()}, // other values add nothing
        {"keep  " + kPage, 0, 2, kBelow + " keep"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.old.toStdString() + " / " + std::to_string(c.style) + " / " + std::to_string(c.point));
        const QString rebuilt = KesSeparatorFlagsWithStyle(c.old, c.style, c.point);
        EXPECT_EQ(rebuilt, c.expected);
        // A null QString compares equal to an empty one, so the check above cannot tell them
        // apart. No flags must come back as null.
        EXPECT_EQ(rebuilt.isNull(), c.expected.isNull());
    }
}

} // namespace
