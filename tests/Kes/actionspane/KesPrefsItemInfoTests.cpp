/*
 * Checks the row object of the actions pane: the titles of renamed rows, the defaults for parts
 * that were not given, the update in place, rows built from a provider, and the rectangles around
 * a row's visible text. Rows mostly come from the row() helper, while the provider test goes
 * through itemInfoForProvider. No state is shared between the tests, so they can run in any order.
 */
#include "Kes/actionspane/KesPrefsItemInfo.h"
#include "Kes/actionspane/KesPrefsItemNames.h"

#include "Kes/actionspane/ActionsPaneTestSupport.h"

#include <QFontMetricsF>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each row made here has the identifier "id", so two of them differ only in names and kind. The
// null pointers matter: the test of missing icons and provenance depends on them.
KesPrefsItemInfoPtr row(const QString &providerName, const QString &displayName, const QString &nameOverride,
                        qint32 kind = 1)
{
    return std::make_shared<KesPrefsItemInfo>("id", kind, "app.kestrix.builtin.copy", providerName,
                                              displayName, nameOverride, nullptr, nullptr, QString(),
                                              QString(), nullptr, 0, true, false, false, true, true, true);
}

TEST(PrefsItemInfoTest, RenamedOnlyWithAnOverrideAndAnExtensionNameThatDiffers)
{
    struct Case {
        const char *name;
        QString providerName, displayName, nameOverride;
        bool renamed;
    };
    // A null and an empty override both mean "not renamed". The comparison with the extension name
    // is exact, so "copy" over "Copy" counts as a rename.
    const QList<Case> cases = {
        {"override that differs", "Copy", "Grab", "Grab", true},
        {"override equal to the extension name", "Copy", "Copy", "Copy", false},
        {"no override", "Copy", "Grab", QString(), false},
        {"empty override", "Copy", "Grab", "", false},
        {"no extension name (folder, unknown provider)", "", "Grab", "Grab", false},
        {"case counts", "Copy", "copy", "copy", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = row(c.providerName, c.displayName, c.nameOverride);
        EXPECT_EQ(KesItemIsRenamed(*item), c.renamed);
        const auto subtitle = KesBasedOnSubtitleForItemInfo(*item);
        EXPECT_EQ(subtitle.has_value(), c.renamed);
        const QFont font;
        // With the flag set, the first case gives "Grab → Copy". A row that is not renamed gives
        // its plain name with either flag.
        EXPECT_EQ(KesItemTitleWithProvider(*item, font, true).string(),
                  c.renamed ? c.displayName + QStringLiteral(" \u2192 ") + c.providerName : c.displayName);
        EXPECT_EQ(KesItemTitleWithProvider(*item, font, false).string(), c.displayName);
    }
}

TEST(PrefsItemInfoTest, BasedOnSubtitleSetsTheExtensionNameInBold)
{
    const auto subtitle = KesBasedOnSubtitleForItemInfo(*row("Copy", "Grab", "Grab"));
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(subtitle->string(), "Based on Copy");
    // Stops the test here if the runs are not two, because the lines below index into them.
    ASSERT_EQ(subtitle->runs().size(), 2);
    EXPECT_FALSE(subtitle->runs()[0].format.font().bold());
    EXPECT_EQ(subtitle->runs()[1].text, "Copy");
    EXPECT_TRUE(subtitle->runs()[1].format.font().bold());
}

TEST(PrefsItemInfoTest, MissingIconsAndProvenanceBecomeEmptyNeverNull)
{
    const auto item = row("Copy", "Copy", QString());
    ASSERT_TRUE(item->providerIcon());
    ASSERT_TRUE(item->displayIcon());
    EXPECT_TRUE(item->providerIcon()->isNoIcon());
    EXPECT_TRUE(item->displayIcon()->isNoIcon());
    EXPECT_EQ(item->providerProvenance().originKind, KesProviderOriginKind::Unknown);
    EXPECT_FALSE(item->providerProvenance().hasInstallationRecord);
    EXPECT_EQ(item->separatorStyle(), 0);
    EXPECT_EQ(item->insertionPoint(), 0);
    EXPECT_FALSE(item->providerHasViewableSource());
}

TEST(PrefsItemInfoTest, UpdateTakesEverythingAndKeepsTheObject)
{
    const auto item = row("Copy", "Copy", QString());
    // The letter Ä shows that the lowercase name is derived again from the new name, and not for
    // ASCII letters only.
    const auto newer = row("Copy", "GRAB Ä", "GRAB Ä", 2);
    // Separator style and insertion point start at 0, so values other than 0 reveal a field that
    // the update leaves out.
    newer->setSeparatorStyle(1);
    newer->setInsertionPoint(2);
    newer->setEnabled(false);
    newer->setDeletable(false);
    item->updateWithItemInfo(*newer);
    EXPECT_EQ(item->displayName(), "GRAB Ä");
    EXPECT_EQ(item->localizedLowercaseName(), "grab ä");
    EXPECT_EQ(item->nameOverride(), "GRAB Ä");
    EXPECT_EQ(item->kind(), 2);
    EXPECT_EQ(item->separatorStyle(), 1);
    EXPECT_EQ(item->insertionPoint(), 2);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(item->isDeletable());
}

TEST(PrefsItemInfoTest, ProviderRowsAreFixedActionsOfTheProvider)
{
    const auto provider = std::make_shared<PaneTestProvider>("com.example.tool", "Tool", true);
    const auto item = KesPrefsItemInfo::itemInfoForProvider(provider);
    // A provider row takes the provider's identifier for both of its identifiers, and the
    // provider's name for both names.
    EXPECT_EQ(item->layoutItemIdentifier(), "com.example.tool");
    EXPECT_EQ(item->providerIdentifier(), "com.example.tool");
    EXPECT_EQ(item->displayName(), "Tool");
    EXPECT_EQ(item->providerName(), "Tool");
    EXPECT_EQ(item->kind(), 1);
    EXPECT_TRUE(item->duplicationCommandsEnabled());
    EXPECT_FALSE(item->actionSettingsEnabled());
    EXPECT_FALSE(item->presentationCommandsEnabled());
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->isDeletable());
    EXPECT_FALSE(item->isDraggable());
    EXPECT_FALSE(item->providerHasViewableSource());
}

TEST(PrefsItemInfoTest, VisibleTextRectangles)
{
    QLabel label;
    label.resize(200, 20);
    // Depends on the label's size, not on its text, so it holds until the resize further down;
    // after that contentsRect() is read anew.
    const QRect drawing = label.contentsRect();
    // Rounds up as the expected widths need whole pixels: an advance of 27.2 counts as 28.
    const auto width = [&](const QString &text) {
        return int(std::ceil(QFontMetricsF(label.font()).horizontalAdvance(text)));
    };

    label.setText(QString());
    EXPECT_EQ(KesTextFieldVisibleTextRect(&label), QRect(drawing.x(), drawing.y(), 24, drawing.height()));
    label.setText("Copy");
    EXPECT_EQ(KesTextFieldVisibleTextRect(&label).width(), width("Copy"));

    // A renamed row measures its own name only, not the extension's after it.
    const auto renamed = row("Copy", "Grab", "Grab");
    label.setText(QStringLiteral("Grab \u2192 Copy"));
    EXPECT_EQ(KesItemNameTextRect(&label, *renamed).width(), width("Grab"));
    // The label still shows "Grab → Copy" here. A row that is not renamed has no suffix to leave
    // out, so the whole text is measured.
    EXPECT_EQ(KesItemNameTextRect(&label, *row("Copy", "Copy", QString())).width(), width(label.text()));

    label.setLayoutDirection(Qt::RightToLeft);
    const QRect trailing = KesItemNameTextRect(&label, *renamed);
    // In a right-to-left label the name starts at the right edge, so the rectangle is anchored
    // there.
    EXPECT_EQ(trailing.right(), drawing.right());

    // Narrower than the text: the drawing rectangle bounds it, and an empty text's 24 points too.
    label.setLayoutDirection(Qt::LeftToRight);
    label.resize(10, 20);
    label.setText("A long name");
    EXPECT_EQ(KesTextFieldVisibleTextRect(&label).width(), label.contentsRect().width());
    label.setText(QString());
    EXPECT_EQ(KesTextFieldVisibleTextRect(&label).width(), label.contentsRect().width());
}

} // namespace
