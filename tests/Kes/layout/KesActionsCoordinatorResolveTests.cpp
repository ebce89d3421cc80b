// The coordinator's join of stored rows with the providers: the snapshot of the settings list and the
// resolved items of the popup, the rules for names, modes and colours, the dedup of canonical actions,
// and the order in which registries are asked.

#include "Kes/layout/KesActionsCoordinator.h"
#include "Kes/extensions/KesResolvedFolderItem.h"
#include "Kes/extensions/KesResolvedSeparatorItem.h"
#include "Kes/layout/KesSeparatorFlags.h"
#include "Kes/shell/core/KesErrors.h"
#include "KesFakeProviders.h"
#include "KesLayoutTestSupport.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>

namespace {

// Fills a layout store with rows, joins them with two fake registries through the coordinator, and
// compares the results. The same rows are read in two ways: the settings snapshot keeps disabled
// rows, unavailable actions and empty folders, while the resolved popup items leave them out. Both
// trees are flattened into text, so one string checks order, names, modes, colours and nesting
// together. Rows are saved before the coordinator is asked, and the later tests look up single
// items and apply edits through it.
QString snapshotText(const QList<KesLayoutSnapshotItemPtr> &items)
{
    QStringList parts;
    for (const KesLayoutSnapshotItemPtr &item : items) {
        // A folder with one disabled action reads: F1 "F1" m1 { A1 "Copy" m1 disabled }. Marks are
        // added only when they apply, so a plain row ends after its mode.
        QString text = QStringLiteral("%1 \"%2\" m%3")
                           .arg(item->identifier(), item->displayName())
                           .arg(item->presentationMode());
        // Tests for null, not for empty: an empty colour that is not null would show up as a bare
        // "c=".
        if (!item->colorKey().isNull())
            text += " c=" + item->colorKey();
        if (item->separatorStyle())
            text += " page";
        if (item->insertionPoint())
            text += QStringLiteral(" i%1").arg(item->insertionPoint());
        if (!item->isTemplateAvailable())
            text += " unavailable";
        if (!item->isEnabled())
            text += " disabled";
        if (!item->children().isEmpty())
            text += " { " + snapshotText(item->children()) + " }";
        parts.append(text);
    }
    return parts.join("; ");
}

// Uses the format of snapshotText so that the two expected strings of a case can be compared by
// eye. Separator style and children are reached through casts to the derived items. Insertion
// points are not printed, and a folder prints its braces even when it has no children.
QString resolvedText(const QList<KesResolvedLayoutItemPtr> &items)
{
    QStringList parts;
    for (const KesResolvedLayoutItemPtr &item : items) {
        QString text = QStringLiteral("%1 \"%2\" m%3")
                           .arg(item->layoutItemIdentifier(), item->displayName())
                           .arg(item->presentationMode());
        if (!item->colorKey().isNull())
            text += " c=" + item->colorKey();
        if (const auto separator = std::dynamic_pointer_cast<KesResolvedSeparatorItem>(item);
            separator && separator->separatorStyle())
            text += " page";
        if (const auto folder = std::dynamic_pointer_cast<KesResolvedFolderItem>(item))
            text += " { " + resolvedText(folder->children()) + " }";
        parts.append(text);
    }
    return parts.join("; ");
}

class KesActionsCoordinatorResolveTest : public KesLayoutStoreTest {
protected:
    void SetUp() override
    {
        KesLayoutStoreTest::SetUp();
        // Only the search provider declares a mode and a colour, so an expected "m2" or "c=blue"
        // on an action without a valid value of its own comes from the provider.
        m_search->presentationMode = 2;
        m_search->color = "blue";
        m_search->digest = "d1gest";
        // The null entry between the two registries must be skipped without disturbing their
        // order.
        m_coordinator = std::make_shared<KesActionsCoordinator>(
            m_store, QList<KesActionProviderRegistryPtr>{m_builtIns, nullptr, m_installed});
    }
    // The cases reuse identifiers such as A1 and F1, so the rows of the previous case must be
    // deleted and saved before the next layout is built.
    void clearStore()
    {
        for (const Item &row : m_store->liveLayoutItems())
            m_context->deleteObject(row);
        save();
    }

    std::shared_ptr<FakeProvider> m_copy =
        std::make_shared<FakeProvider>("app.kestrix.builtin.copy", "Copy", symbolIcon("doc.on.doc"));
    std::shared_ptr<FakeProvider> m_search =
        std::make_shared<FakeProvider>("app.kestrix.builtin.search", "Search", symbolIcon("magnifyingglass"));
    // Shares its identifier with m_copy but has another name, so the result shows which registry
    // answered.
    std::shared_ptr<FakeProvider> m_installedCopy =
        std::make_shared<FakeProvider>("app.kestrix.builtin.copy", "Copy (installed)");
    std::shared_ptr<FakeProvider> m_tool = std::make_shared<FakeProvider>("com.example.tool", "Tool");
    // Members are initialised in the order of their declaration, and the registries copy the
    // provider pointers, so both registries must stay below the providers.
    std::shared_ptr<FakeRegistry> m_builtIns =
        std::make_shared<FakeRegistry>(QList<KesActionProviderPtr>{m_copy, m_search});
    std::shared_ptr<FakeRegistry> m_installed =
        std::make_shared<FakeRegistry>(QList<KesActionProviderPtr>{m_installedCopy, m_tool});
    std::shared_ptr<KesActionsCoordinator> m_coordinator;
};

TEST_F(KesActionsCoordinatorResolveTest, SnapshotAndResolvedItemsFollowTheRules)
{
    const QString copy = "app.kestrix.builtin.copy";
    const QString search = "app.kestrix.builtin.search";
    const struct {
        const char *name;
        // Runs inside the loop, after the store has been cleared, and not when the table is built.
        std::function<void()> layout;
        bool colors;
        const char *snapshot;
        const char *resolved;
    } cases[] = {
        {"a folder whose only child is disabled",
         [&] { addAction("A1", copy, "1000", addFolder("F1", "1000"))->setEnabled(false); }, false,
         "F1 \"F1\" m1 { A1 \"Copy\" m1 disabled }", ""},
        {"actions whose provider is not installed",
         [&] {
             // The shown name falls back in steps: the row's own name (A3), then the provider
             // identifier (A2), then a fixed text (A1). None of the three reaches the popup.
             addAction("A1", "", "1000");
             addAction("A2", "com.example.gone", "2000");
             Item named = addAction("A3", "com.example.gone", "3000");
             named->setName("Mine");
             named->setCanonical(false); // two canonical rows of one provider would be merged
         },
         false,
         "A1 \"Unavailable Action\" m1 unavailable; A2 \"com.example.gone\" m1 unavailable; A3 \"Mine\" m1 "
         "unavailable",
         ""},
        {"presentation modes",
         [&] {
             // Mode 3 is not taken for an action, so A1 shows 1, while the separator does show 3.
             // A2 stores no mode and gets the provider's 2; the tool declares 0 and gets 1. The
             // folder's 2 stays with the folder: its child A4 still shows 1.
             addAction("A1", copy, "1000")->setPresentationMode(3);
             addSeparator("S1", QString(), "2000");
             addAction("A2", search, "3000");
             addAction("A3", "com.example.tool", "4000");
             Item folder = addFolder("F1", "5000");
             folder->setPresentationMode(2);
             // Not canonical, because A3 is already the canonical row of this provider and the two
             // would be merged.
             addAction("A4", "com.example.tool", "1000", folder)->setCanonical(false);
         },
         false,
         "A1 \"Copy\" m1; S1 \"\" m3; A2 \"Search\" m2; A3 \"Tool\" m1; F1 \"F1\" m2 { A4 \"Tool\" m1 }",
         "A1 \"Copy\" m1; S1 \"\" m3; A2 \"Search\" m2; A3 \"Tool\" m1; F1 \"F1\" m2 { A4 \"Tool\" m1 }"},
        {"colour features off", [&] { addAction("A1", copy, "1000")->setColor("red"); }, false,
         "A1 \"Copy\" m1", "A1 \"Copy\" m1"},
        {"colour features on",
         [&] {
             // Keys are matched exactly: "red" is kept, while "Red" is not a key and A2 falls back
             // to the provider's blue. "gray" shows no colour, and the copy provider declares
             // none. F1 keeps its green in the snapshot but is missing from the popup because it
             // is empty.
             addAction("A1", copy, "1000")->setColor("red");
             addAction("A2", search, "2000")->setColor("Red");
             Item gray = addAction("A3", copy, "3000");
             gray->setColor("gray");
             gray->setCanonical(false);
             addFolder("F1", "4000")->setColor("green");
         },
         true, "A1 \"Copy\" m1 c=red; A2 \"Search\" m2 c=blue; A3 \"Copy\" m1; F1 \"F1\" m1 c=green",
         "A1 \"Copy\" m1 c=red; A2 \"Search\" m2 c=blue; A3 \"Copy\" m1"},
        {"duplicate canonical actions with equal values",
         [&] {
             // A2 stands earlier in the layout, yet A1 is the row that stays: with equal values
             // the position does not decide, and here the lower identifier wins.
             addAction("A2", copy, "1000");
             addAction("A1", copy, "2000");
             addAction("A3", search, "3000");
         },
         false, "A1 \"Copy\" m1; A3 \"Search\" m2", "A1 \"Copy\" m1; A3 \"Search\" m2"},
        {"the first separator with an insertion point holds it",
         [&] {
             // Both separators ask to hold the insertion point. S1 comes first and gets it, shown
             // as i1; S2 loses only that and keeps its page style.
             addSeparator("S1", KesSeparatorInsertAboveWord, "1000");
             addSeparator("S2", KesSeparatorPageBreakWord + " " + KesSeparatorInsertBelowWord, "2000");
         },
         false, "S1 \"\" m3 i1; S2 \"\" m3 page", "S1 \"\" m3; S2 \"\" m3 page"},
        {"a trashed row and what is below a trashed folder",
         [&] {
             trash(addAction("A1", copy, "1000"));
             Item folder = addFolder("F1", "2000");
             // A2 is never trashed itself; it disappears because its folder is. A3 is all that
             // remains in both results.
             addAction("A2", search, "1000", folder);
             trash(folder);
             addAction("A3", "com.example.tool", "3000");
         },
         false, "A3 \"Tool\" m1", "A3 \"Tool\" m1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clearStore();
        // Set in every round, since the value would otherwise carry over from the case before.
        XVDefaults::defaults().setObject(c.colors, "EnableColorFeatures");
        c.layout();
        save();
        EXPECT_EQ(snapshotText(m_coordinator->layoutSnapshot()->rootItems()), QString::fromUtf8(c.snapshot));
        EXPECT_EQ(resolvedText(m_coordinator->resolvedRootLayoutItems()), QString::fromUtf8(c.resolved));
    }
}

TEST_F(KesActionsCoordinatorResolveTest, RegistriesAreAskedInOrder)
{
    EXPECT_EQ(m_coordinator->providerRegistries().size(), 2) << "a null registry is left out";
    // Two registries with two providers each give 4. Listing does not merge equal identifiers,
    // whereas the lookup below returns the first match.
    EXPECT_EQ(m_coordinator->allProviders().size(), 4) << "a provider two registries know is listed twice";
    // Pointers are compared, because the identifier alone cannot tell m_copy from m_installedCopy.
    EXPECT_EQ(m_coordinator->providerWithIdentifier("app.kestrix.builtin.copy"), m_copy) << "built in first";
    EXPECT_EQ(m_coordinator->providerWithIdentifier("com.example.tool"), m_tool);
    EXPECT_EQ(m_coordinator->providerWithIdentifier("com.example.none"), nullptr);
    EXPECT_EQ(m_coordinator->providerWithIdentifier(""), nullptr);
}

TEST_F(KesActionsCoordinatorResolveTest, AResolvedActionCarriesItsRowAndProvider)
{
    // The build's resources, so that the row's icon specifier parses.
    platform::ScopedMainBundle resources{std::make_shared<platform::FakeBundle>(
        QVariantMap{{QStringLiteral("HVAppInfoProviderClass"), KesAppInfo::className()}},
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestrix"))};
    Item renamed = addAction("A1", "app.kestrix.builtin.search", "1000");
    renamed->setName("Web");
    renamed->setIcon("symbol:globe");
    Item trashed = addAction("A2", "app.kestrix.builtin.copy", "2000");
    trashed->setEnabled(false);
    trash(trashed);
    addFolder("F1", "3000");
    save();

    const KesResolvedActionItemPtr item = m_coordinator->resolvedActionItemWithLayoutItemIdentifier("A1");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->layoutItemIdentifier(), "A1");
    EXPECT_EQ(item->providerIdentifier(), "app.kestrix.builtin.search");
    EXPECT_EQ(item->provider(), m_search);
    EXPECT_EQ(item->displayName(), "Web");
    EXPECT_EQ(item->nameOverride(), "Web");
    EXPECT_EQ(item->iconSpecifierOverride(), "symbol:globe");
    ASSERT_TRUE(item->displayIcon());
    EXPECT_EQ(item->displayIcon()->specifier(), "symbol:globe");
    // The row stores no mode, so this is the 2 that the search provider declares.
    EXPECT_EQ(item->presentationMode(), 2);
    EXPECT_TRUE(item->arePresentationCommandsEnabled());
    ASSERT_TRUE(item->optionsStore());
    // The item's options work in the same context as the layout rows.
    EXPECT_EQ(item->optionsStore()->managedObjectContext(), m_context);

    const KesResolvedActionItemPtr disabled = m_coordinator->resolvedActionItemWithLayoutItemIdentifier("A2");
    ASSERT_TRUE(disabled) << "resolved whatever its enabled and trashed state";
    EXPECT_EQ(disabled->displayIcon(), m_copy->icon()) << "no icon of its own: the provider's";
    EXPECT_FALSE(m_coordinator->resolvedActionItemWithLayoutItemIdentifier("F1")) << "not an action";
    EXPECT_FALSE(m_coordinator->resolvedActionItemWithLayoutItemIdentifier("none"));

    const KesLayoutSnapshotItemPtr snapshotItem = m_coordinator->layoutSnapshot()->itemWithIdentifier("A1");
    ASSERT_TRUE(snapshotItem);
    // The digest set on the provider in SetUp is carried into the snapshot, next to the raw name
    // and icon stored in the row.
    EXPECT_EQ(snapshotItem->providerContentDigest(), "d1gest");
    EXPECT_EQ(snapshotItem->rawName(), "Web");
    EXPECT_EQ(snapshotItem->rawIcon(), "symbol:globe");
}

// As the layout editor's host the coordinator applies edits and answers its own snapshot; a provider that
// is neither built in nor an installed extension is refused, and an action already in the layout is not
// added twice.
TEST_F(KesActionsCoordinatorResolveTest, AppliesEditsAndAddsInstalledActionsOnce)
{
    addAction("A1", "app.kestrix.builtin.search", "1000");
    addSeparator("S1", KesSeparatorFlagsWithStyle(QString(), 0, 2), "2000");
    addAction("A2", "app.kestrix.builtin.search", "3000");
    save();

    KesErrorPtr error;
    // The spaces around the name are trimmed, so the folder is found as "Work". The result brings
    // its own snapshot and the new identifier, which is enough to find the new row.
    const KesLayoutEditResultPtr folder = m_coordinator->applyLayoutEdit(
        KesLayoutEdit::createFolderWithName(" Work ", QString(), KesLayoutEdit::kEndIndex), &error);
    ASSERT_TRUE(folder) << KesErrorChainDescription(error).toStdString();
    ASSERT_TRUE(folder->snapshot());
    const KesLayoutSnapshotItemPtr made =
        folder->snapshot()->itemWithIdentifier(folder->createdItemIdentifier());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->displayName(), "Work");

    // The built-in copy action goes just below the separator that holds the insertion point.
    bool created = false;
    const KesLayoutEditResultPtr added = m_coordinator->ensureActionLayoutItemForProviderIdentifier(
        "app.kestrix.builtin.copy", &created, &error);
    ASSERT_TRUE(added) << KesErrorChainDescription(error).toStdString();
    EXPECT_TRUE(created);
    const Item row = m_store->layoutItemWithIdentifier(added->createdItemIdentifier());
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->canonical());
    QStringList order;
    for (const KesLayoutSnapshotItemPtr &item : added->snapshot()->rootItems())
        order.append(item->identifier());
    // The folder made above went to the end, so a row that was merely appended would not directly
    // follow S1. If both identifiers were missing, -1 would not equal 0 and the check would still
    // fail.
    EXPECT_EQ(order.indexOf(row->identifier()), order.indexOf("S1") + 1) << order.join(" ").toStdString();
    // The quotes are part of the searched text, so "Copy (installed)" would not be counted.
    EXPECT_EQ(resolvedText(m_coordinator->resolvedRootLayoutItems()).count("\"Copy\""), 1);

    // created is still true from the first call, so the false expected below must be written by
    // this one. The call succeeds and returns the snapshot, but with a null created identifier and
    // an unchanged number of root items.
    const KesLayoutEditResultPtr again = m_coordinator->ensureActionLayoutItemForProviderIdentifier(
        "app.kestrix.builtin.copy", &created, &error);
    ASSERT_TRUE(again);
    EXPECT_FALSE(created);
    EXPECT_TRUE(again->createdItemIdentifier().isNull());
    EXPECT_EQ(again->snapshot()->rootItems().size(), added->snapshot()->rootItems().size());

    // Cleared so that the message compared below can only come from the refused call.
    error.reset();
    // The tool is listed in a registry and can be found by its identifier, but that alone does not
    // allow it to be added.
    EXPECT_FALSE(
        m_coordinator->ensureActionLayoutItemForProviderIdentifier("com.example.tool", &created, &error));
    EXPECT_EQ(KesErrorChainDescription(error),
              "Action template com.example.tool cannot be stored in the layout.");
    EXPECT_FALSE(m_coordinator->isInstalledExtension(m_tool))
        << "only extension objects are installed extensions";

    // Colour keys are the palette's.
    ASSERT_TRUE(m_coordinator->applyLayoutEdit(KesLayoutEdit::setColor("blue", "A1"), &error));
    EXPECT_EQ(m_store->layoutItemWithIdentifier("A1")->color(), "blue");
    // An unknown key is not an error: the edit succeeds and clears the stored "blue" to null,
    // instead of keeping it.
    ASSERT_TRUE(m_coordinator->applyLayoutEdit(KesLayoutEdit::setColor("Blue", "A1"), &error));
    EXPECT_TRUE(m_store->layoutItemWithIdentifier("A1")->color().isNull());
}

} // namespace
