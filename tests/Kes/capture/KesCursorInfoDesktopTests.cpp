// The cursors of a real application, read live through XFixes, against the table built from the test
// desktop's cursor theme.

#include "Kes/capture/KesCursorInfo.h"

#include "Platform/cursor/CursorSource.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

QString currentDescription()
{
    return KesCursorInfo::currentCursorInfo()->description();
}

/// Moves the pointer to a point of the window and waits until the cursor there is classified as expected.
void expectCursorAt(quint32 window, int x, int y, const QString &expected)
{
    ASSERT_TRUE(kestest::xdotool(
        {"mousemove", "--window", QString::number(window), QString::number(x), QString::number(y)}));
    QString seen;
    const bool classified = kestest::pumpUntil(
        [&] {
            seen = currentDescription();
            return seen == expected;
        },
        10000);
    std::optional<platform::CursorImage> cursor = platform::CursorSource::shared()->currentCursor();
    std::optional<XVCursorFingerprint> fingerprint =
        cursor ? XVCursorFingerprint::fingerprintWithCursor(*cursor) : std::nullopt;
    EXPECT_TRUE(classified) << "at " << x << "," << y << " expected " << expected.toStdString() << ", saw "
                            << seen.toStdString() << " (cursor \""
                            << (cursor ? cursor->name.toStdString() : "none") << "\")\n"
                            << (fingerprint ? fingerprint->asciiArt().toStdString() : std::string());
}

TEST(KesCursorInfoDesktop, ClassifiesTheTestAppsBeamAndArrowReadLive)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    platform::CursorSource::setShared(nullptr);
    KesCursorInfo::resetForTesting();

    // The table holds the theme's cursors under the standard classifications.
    QSet<QString> classifications;
    for (const auto &[fingerprint, classification] : KesCursorInfo::classificationTable())
        classifications.insert(classification);
    EXPECT_TRUE(classifications.contains("arrow"));
    EXPECT_TRUE(classifications.contains("beam"));
    EXPECT_TRUE(classifications.contains("resize"));

    const QList<QPair<XVCursorFingerprint, QString>> standardTable = KesCursorInfo::classificationTable();

    kestest::TestApp app;
    ASSERT_TRUE(app.isReady());
    // The text edit fills the lower part of the window; the menu bar runs along its top edge.
    expectCursorAt(app.windowId(), 320, 300, "beam");
    expectCursorAt(app.windowId(), 500, 8, "arrow");
    expectCursorAt(app.windowId(), 320, 300, "beam");

    // The live image and the theme's image are converted alike, so the match is exact, not fuzzy.
    const std::optional<platform::CursorImage> live = platform::CursorSource::shared()->currentCursor();
    ASSERT_TRUE(live);
    const std::optional<XVCursorFingerprint> fingerprint = XVCursorFingerprint::fingerprintWithCursor(*live);
    ASSERT_TRUE(fingerprint);
    EXPECT_TRUE(standardTable.contains({*fingerprint, QStringLiteral("beam")}));
}

} // namespace
