/*
 * Checks that recordCursor skips missing facts and cursors that carry a name, and files the others
 * by fingerprint.
 */
#include "Kes/capture/KesActivity.h"

#include <gtest/gtest.h>

TEST(KesActivity, RecordsOnlyUnclassifiedCursors)
{
    KesActivity activity;
    activity.recordCursor(std::nullopt, QStringLiteral("org.example.A"));
    activity.recordCursor(KesActivity::CursorFacts{QStringLiteral("fp-arrow"), QStringLiteral("arrow")},
                          QStringLiteral("org.example.A"));
    EXPECT_TRUE(activity.cursors().isEmpty());

    activity.recordCursor(KesActivity::CursorFacts{QStringLiteral("fp-odd"), {}},
                          QStringLiteral("org.example.A"));
    activity.recordCursor(KesActivity::CursorFacts{QStringLiteral("fp-other"), {}}, QString());
    // Records "fp-odd" a second time: the map keeps one entry for each fingerprint, and the later
    // application replaces the earlier one. The null application id above is stored as "<null>".
    activity.recordCursor(KesActivity::CursorFacts{QStringLiteral("fp-odd"), {}},
                          QStringLiteral("org.example.B"));
    EXPECT_EQ(activity.cursors(),
              (QMap<QString, QString>{{"fp-odd", "org.example.B"}, {"fp-other", "<null>"}}));
}
