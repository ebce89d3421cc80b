// The extension info sheet: which sections a provider gets, when its header commands are enabled, and
// what each instance row's button does.

#include "Kes/actionspane/KesPrefsProviderInfoSheetViewController.h"

#include "Kes/actions/provider/KesActionProviderIdentifiers.h"
#include "Kes/actionspane/KesPrefsProviderInfoActionButton.h"

#include "TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// The tests vary only the identifier, the name and whether the instance has settings. That last
// flag decides what the button in its row does.
KesPrefsItemInfoPtr instance(const QString &id, const QString &name, bool settings)
{
    return std::make_shared<KesPrefsItemInfo>(id, 1, "com.example.x", "X", name, QString(), nullptr, nullptr,
                                              QString(), QString(), nullptr, 0, true, true, settings, true,
                                              true, true);
}

// Reads the titles from the accessible names. "Instances" is added last wherever its widget sits,
// so the result shows that the section exists but not its place.
QStringList sections(const KesPrefsProviderInfoSheetViewController &sheet)
{
    QStringList titles;
    for (const QWidget *section : sheet.findChildren<QWidget *>("KesSheetInfoSection"))
        titles.append(section->accessibleName());
    if (sheet.findChild<QWidget *>("KesProviderInfoInstances"))
        titles.append("Instances");
    return titles;
}

// Marks disabled entries with " (off)" and leaves separators out, so one list comparison checks
// the texts, their order and their state together.
QStringList enabledItems(QMenu &menu)
{
    QStringList items;
    for (const QAction *action : menu.actions())
        if (!action->isSeparator())
            items.append(action->text() + (action->isEnabled() ? "" : " (off)"));
    return items;
}

// Configures one sheet twice, first with a built-in and then with an installed extension, so it
// also checks that a second call replaces the first build and does not add to it.
TEST(KesPrefsProviderInfoSheet, ABuiltInHasNoCapabilitiesAndNoProviderMeansNoSource)
{
    KesPrefsProviderInfoSheetViewController sheet;
    const auto builtIn = std::make_shared<KesPrefsProviderInfo>(
        KesActionProviderIdentifiers::builtInIdentifierForName("copy"), "Copy", nullptr, std::nullopt, false);
    sheet.configureForProviderInfo(
        builtIn, nullptr, {}, nullptr, nullptr, [](const KesPrefsProviderInfoPtr &) {}, nullptr);
    EXPECT_EQ(sections(sheet), QStringList({"General", "Installation", "Instances"}));
    ASSERT_TRUE(sheet.headerCommandButtonWrapper());
    // No instance yet: a first one may be made even without multiple instances; no provider, no source.
    EXPECT_EQ(enabledItems(*sheet.headerCommandMenu()),
              QStringList({"New Instance", "View Source (off)", "View Web Page (off)"}));

    KesProviderProvenance unsignedRecord;
    unsignedRecord.originKind = KesProviderOriginKind::UserGenerated;
    const auto installed =
        std::make_shared<KesPrefsProviderInfo>("com.example.x", "X", nullptr, unsignedRecord, false);
    // One instance exists and multiple instances are not allowed, so "New Instance" turns off.
    // Capabilities appear although the provider is null, because the identifier is not a built-in
    // one.
    sheet.configureForProviderInfo(
        installed, nullptr, {instance("L1", "One", false)}, nullptr, nullptr,
        [](const KesPrefsProviderInfoPtr &) {}, nullptr);
    // The old build goes on a later turn.
    kestest::pumpFor(20);
    // Plain event processing can leave deferred deletes waiting, so they are flushed here. Until
    // the old widgets are gone, findChildren would return both builds and the titles would be
    // listed twice.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sections(sheet), QStringList({"General", "Installation", "Capabilities", "Instances"}));
    EXPECT_EQ(enabledItems(*sheet.headerCommandMenu()),
              QStringList({"New Instance (off)", "View Source (off)", "View Web Page (off)"}));
}

TEST(KesPrefsProviderInfoSheet, InstanceRowsOpenSettingsOrRevealAndAnEmptyNameHasNoHeader)
{
    KesPrefsProviderInfoSheetViewController sheet;
    // The handlers write here by reference, each with its own prefix, so a single list shows which
    // handler ran, for which instance and in what order.
    QStringList calls;
    const auto info =
        std::make_shared<KesPrefsProviderInfo>("com.example.x", QString(), nullptr, std::nullopt, true);
    // The first handler reveals an instance and the second opens its settings. Swapping them would
    // still compile, as both take the same argument; the prefixes would expose it.
    sheet.configureForProviderInfo(
        info, nullptr, {instance("L1", "One", true), instance("L2", "Two", false)},
        [&calls](const KesPrefsItemInfoPtr &item) { calls.append("reveal " + item->layoutItemIdentifier()); },
        [&calls](const KesPrefsItemInfoPtr &item) {
            calls.append("settings " + item->layoutItemIdentifier());
        },
        nullptr, nullptr);
    EXPECT_FALSE(sheet.headerCommandButtonWrapper());
    const auto buttons = sheet.findChildren<KesPrefsProviderInfoActionButton *>();
    // Asserted and not merely expected, because the lines below index into the list.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->toolTip(), "Settings for \"One\"");
    EXPECT_EQ(buttons[1]->toolTip(), "Show \"Two\" in the actions list");
    buttons[0]->click();
    buttons[1]->click();
    // L1 has settings, so its button opens them; L2 has none, so its button shows it in the
    // actions list instead. The tooltips above follow the same choice.
    EXPECT_EQ(calls, QStringList({"settings L1", "reveal L2"}));
}

} // namespace
