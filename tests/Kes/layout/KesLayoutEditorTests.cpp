// Layout edits on a real store: the edit factories, each kind's change and inverse, the horizon, moves
// within and between folders, generated distinct names, the insertion point, installing an action,
// every refusal with the store left as it was, and walks that meet a parent loop.

#include "KesLayoutEditTestSupport.h"

#include "Kes/extensions/KesExtensionOption.h"
#include "Kes/layout/KesLayoutEditor.h"
#include "Kes/layout/KesLayoutRepairs.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVStringUtils.h"
#include "support/Watchdog.h"

namespace {

using kestest::describe;
using Edit = KesLayoutEdit;

// Identifiers decide how the layout rules treat a provider. SetUp registers the first four with
// the host. kGone is left out on purpose, so a row or an edit that names it runs into the "is
// unavailable" refusal.
const QString kCopy = QStringLiteral("app.kestrix.builtin.copy");
const QString kSearch = QStringLiteral("app.kestrix.builtin.search");
const QString kUpper = QStringLiteral("com.example.upper");
const QString kLoose = QStringLiteral("com.example.loose");
const QString kGone = QStringLiteral("app.kestrix.builtin.gone");
// As a child index this means behind the last sibling, so a test need not know how many rows the
// parent holds.
constexpr quint64 kEnd = KesLayoutEdit::kEndIndex;

// Fixture that runs a KesLayoutEditor against the store of the base fixture, with a test host
// standing in for the application and a fixed clock. Tests add rows, call save(), apply edits, and
// then compare rows, child order or the digest of the database.
class LayoutEditorTest : public KesLayoutStoreTest {
protected:
    void SetUp() override
    {
        // The base fixture has to come first, because the host and the editor are both built from
        // m_store.
        KesLayoutStoreTest::SetUp();
        m_host = std::make_unique<kestest::TestLayoutHost>(m_store);
        m_host->addProvider(kCopy, "Copy");
        m_host->addProvider(kSearch, "Search");
        // The trailing true is what makes this provider storable: kLoose is registered without it,
        // and creating an action for kLoose is refused.
        m_host->addProvider(kUpper, "Upper Case", true);
        m_host->addProvider(kLoose, "Loose"); // neither built in nor an installed extension
        m_editor = std::make_unique<KesLayoutEditor>(m_store, *m_host);
        // The editor asks this function for the time, so trash dates equal m_now exactly and can
        // be compared without tolerance.
        m_editor->setClock([this] { return m_now; });
    }
    void TearDown() override
    {
        // Tear-down runs in reverse of SetUp: the editor was given a reference to the host, and
        // both were given the store, so each goes before what it was built on.
        m_editor.reset();
        m_host.reset();
        KesLayoutStoreTest::TearDown();
    }

    // What one edit gave back: a result with an empty error, or a null result with the text of the
    // whole error chain.
    struct Outcome {
        KesLayoutEditResultPtr result;
        QString error;
    };
    // Applies an edit that may be refused. Tests that expect a refusal read the error text from
    // the outcome. The default cut-off is an invalid date, which means that nothing in the trash
    // may be brought back.
    Outcome apply(const KesLayoutEditPtr &edit, const QDateTime &cutoff = QDateTime())
    {
        KesErrorPtr error;
        KesLayoutEditResultPtr result = m_editor->applyLayoutEdit(edit, cutoff, &error);
        // Holds the editor to its contract on each call: either a result or an error, never both
        // and never neither.
        EXPECT_EQ(result == nullptr, error != nullptr);
        return {result, error ? KesErrorChainDescription(error) : QString()};
    }
    // For edits that should succeed. A refusal is recorded as a failure with its text, but the
    // test runs on with a null result, so callers assert the pointer before they rely on it where
    // a refusal is plausible.
    KesLayoutEditResultPtr applied(const KesLayoutEditPtr &edit, const QDateTime &cutoff = QDateTime())
    {
        Outcome outcome = apply(edit, cutoff);
        EXPECT_TRUE(outcome.result) << outcome.error.toStdString() << " for "
                                    << edit->debugDescription().toStdString();
        return outcome.result;
    }
    // Applies the inverse carried by an earlier result, which must be present. Undoing a delete is
    // a restore from the trash, so it needs horizon() as the cut-off; undoing a move, rename or
    // colour works with the default.
    KesLayoutEditResultPtr undo(const KesLayoutEditResultPtr &result, const QDateTime &cutoff = QDateTime())
    {
        EXPECT_TRUE(result && result->inverseEdit());
        // The inverse is copied into a new edit, so the result under test keeps its own untouched.
        return applied(std::make_shared<KesLayoutEdit>(*result->inverseEdit()), cutoff);
    }
    // Text form of the host's snapshot, so that two whole layouts can be compared in one
    // expectation.
    QString snapshotText() const { return describe(*m_host->layoutSnapshot()); }
    QStringList childIds(const Item &parent = nullptr) const
    {
        return identifiers(m_store->layoutItemsWithParent(parent));
    }
    // Digest taken from the store file by its path and keyed by name. Equal digests before and
    // after an edit show that nothing was written, which a look at single rows could not prove.
    QMap<QString, QByteArray> database() const { return kestest::databaseDigest(storePath()); }
    QDateTime daysAgo(int days) const { return m_now.addDays(-days); }
    // Cut-off used by the tests: rows trashed 30 days ago or later can come back.
    QDateTime horizon() const { return daysAgo(30); }

    // Fixed and in UTC, so day arithmetic gives the same result in each time zone and across clock
    // changes.
    QDateTime m_now = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    std::unique_ptr<kestest::TestLayoutHost> m_host;
    std::unique_ptr<KesLayoutEditor> m_editor;
};

// Needs no store: it checks the plain edit objects that the factories build, before an editor sees
// them.
TEST(KesLayoutEditTest, FactoriesFillTheirKindsFields)
{
    const auto separator = Edit::createSeparatorInParent("f", 2);
    EXPECT_EQ(separator->kind(), qint64(KesLayoutEditKind::CreateSeparator));
    EXPECT_EQ(separator->separatorStyle(), 0);
    EXPECT_EQ(separator->parentItemIdentifier(), "f");
    EXPECT_EQ(separator->childIndex(), 2u);
    EXPECT_EQ(Edit::createSeparatorWithStyle(1, QString(), 0)->separatorStyle(), 1);

    // Both factories yield the same kind. The two flags tell them apart: the canonical action
    // takes no generated name, while a further instance is not canonical and asks for one.
    const auto canonical = Edit::createActionWithProviderIdentifier(kCopy, QString(), 0);
    const auto instance = Edit::createActionInstanceWithProviderIdentifier(kCopy, QString(), 0);
    for (const auto &edit : {canonical, instance}) {
        EXPECT_EQ(edit->kind(), qint64(KesLayoutEditKind::CreateAction));
        EXPECT_TRUE(edit->enabled());
        EXPECT_EQ(edit->providerIdentifier(), kCopy);
    }
    EXPECT_TRUE(canonical->canonical());
    EXPECT_FALSE(canonical->generatedName());
    EXPECT_FALSE(instance->canonical());
    EXPECT_TRUE(instance->generatedName());

    // A duplicate is flagged like a further instance, and it names its source row instead of a
    // provider.
    const auto duplicate = Edit::duplicateActionWithIdentifier("a", "f", 1);
    EXPECT_EQ(duplicate->kind(), qint64(KesLayoutEditKind::DuplicateAction));
    EXPECT_TRUE(duplicate->generatedName());
    EXPECT_TRUE(duplicate->enabled());
    EXPECT_FALSE(duplicate->canonical());

    QString name = QStringLiteral("Work");
    const auto folder = Edit::createFolderWithName(name, QString(), kEnd);
    // Changes the caller's string after the edit was built; the edit must still say "Work".
    name.append(QStringLiteral(" stuff"));
    EXPECT_EQ(folder->name(), "Work") << "the edit keeps its own copy";
    EXPECT_TRUE(folder->enabled());
    // A null parent identifier stands for the root level. The editor tests pass QString() for the
    // same purpose.
    EXPECT_TRUE(folder->parentItemIdentifier().isNull());

    // One row per update kind, each aimed at item "x", so a factory that sets the wrong kind or
    // drops the identifier shows up.
    const struct {
        KesLayoutEditPtr edit;
        KesLayoutEditKind kind;
    } updates[] = {
        {Edit::setName("n", "x"), KesLayoutEditKind::SetName},
        {Edit::setIcon("i", "x"), KesLayoutEditKind::SetIcon},
        {Edit::setColor("red", "x"), KesLayoutEditKind::SetColor},
        {Edit::setPresentationMode(2, "x"), KesLayoutEditKind::SetPresentationMode},
        {Edit::setEnabled(true, "x"), KesLayoutEditKind::SetEnabled},
        {Edit::setSeparatorStyle(1, "x"), KesLayoutEditKind::SetSeparatorStyle},
        {Edit::setInsertionPoint(2, "x"), KesLayoutEditKind::SetInsertionPoint},
    };
    for (const auto &update : updates) {
        EXPECT_EQ(update.edit->kind(), qint64(update.kind));
        EXPECT_EQ(update.edit->itemIdentifier(), "x");
    }
    EXPECT_EQ(Edit::setColor("red", "x")->color(), "red");
    EXPECT_EQ(Edit::setInsertionPoint(2, "x")->insertionPoint(), 2);
}

// A kind the editor does not know is answered as a success without effect, so callers must be
// ready for a result that has no inverse.
TEST_F(LayoutEditorTest, AnUnknownKindSavesNothingAndAnswersTheSnapshot)
{
    addAction("a", kCopy, "1000");
    save();
    const auto before = database();
    // Both values lie outside the known kinds. The edit starts as a valid delete of "a", so an
    // editor that went by the other fields and not by the kind would remove the row and fail the
    // test.
    for (qint64 kind : {qint64(14), qint64(-1)}) {
        auto edit = Edit::deleteItemWithIdentifier("a");
        edit->setKind(kind);
        const auto result = applied(edit);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->inverseEdit());
        EXPECT_TRUE(result->affectedItemIdentifiers().isEmpty());
        EXPECT_TRUE(result->createdItemIdentifier().isNull());
        ASSERT_TRUE(result->snapshot());
        EXPECT_TRUE(result->snapshot()->itemWithIdentifier("a"));
    }
    EXPECT_EQ(database(), before);
    // A null edit is different from an unknown kind: it is refused with an error.
    EXPECT_EQ(apply(nullptr).error, "Missing layout edit.");
}

// A delete moves rows to the trash and leaves them in the store, which is why the inverse needs no
// more than their identifiers and their place.
TEST_F(LayoutEditorTest, DeletingAFolderTrashesItsSubtreeAndTheInverseBringsItBackInPlace)
{
    addAction("r", kCopy, "500");
    Item folder = addFolder("f", "1000");
    addAction("a", kCopy, "2000", folder);
    addAction("b", kSearch, "1000", folder);
    // Its own earlier trash date is what must survive. If the delete listed this row, the undo
    // would bring back something the user had removed before.
    trash(addAction("t", kSearch, "3000", folder), daysAgo(1)); // already in the trash: stays out of it
    save();
    const QString before = snapshotText();

    const auto deleted = applied(Edit::deleteItemWithIdentifier("f"));
    ASSERT_TRUE(deleted);
    // The folder comes first, then its children by sort key: "b" at 1000 is listed before "a" at
    // 2000, although "a" was added first.
    EXPECT_EQ(deleted->affectedItemIdentifiers(), (QStringList{"f", "b", "a"}));
    EXPECT_EQ(childIds(), QStringList{"r"});
    // Children get a trash date of their own, taken from the editor's clock, and do not merely
    // vanish with their folder.
    EXPECT_EQ(m_store->layoutItemWithIdentifier("a")->trashedAt(), m_now);
    // One call covers the whole subtree. Stopping sign-ins for the folder alone would leave those
    // of its actions running.
    EXPECT_EQ(m_host->m_cancelledAuth, QList<QStringList>{(QStringList{"f", "b", "a"})});
    ASSERT_TRUE(deleted->inverseEdit());
    EXPECT_EQ(deleted->inverseEdit()->kind(), qint64(KesLayoutEditKind::Restore));
    // The inverse lists exactly the rows this delete trashed, and so the restore can pass over
    // "t".
    EXPECT_EQ(deleted->inverseEdit()->itemIdentifiers(), deleted->affectedItemIdentifiers());

    // The cut-off is required here; without one, even a row trashed a moment ago is refused.
    const auto restored = undo(deleted, horizon());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->affectedItemIdentifiers(), (QStringList{"f", "b", "a"}));
    EXPECT_EQ(snapshotText(), before);
    // The old key came back as it was; the restore did not deal out a new one.
    EXPECT_EQ(m_store->layoutItemWithIdentifier("a")->sortKey(), key("2000"));
    EXPECT_TRUE(m_store->layoutItemWithIdentifier("t")->trashedAt().isValid());
    EXPECT_EQ(restored->inverseEdit()->kind(), qint64(KesLayoutEditKind::Delete));
    EXPECT_EQ(m_host->m_cancelledAuth.size(), 1) << "only a delete stops sign-ins";
}

// Restores and moves into trashed folders reach back to the horizon's cut-off and no further.
TEST_F(LayoutEditorTest, TheHorizonLimitsRestoresAndMovesIntoTrashedFolders)
{
    // The folder to move into sits in another trashed folder, so a successful move has to bring
    // back both. The limit is inclusive: a trash date equal to the cut-off, at 30 days, still
    // restores, and 31 days does not.
    const struct {
        const char *name;
        int trashedDaysAgo; ///< the folder's (and its parent's) trash date
        bool withCutoff;
        bool restores;
    } cases[] = {
        {"an hour ago", 0, true, true},
        {"exactly at the cut-off", 30, true, true},
        {"31 days ago", 31, true, false},
        {"without a cut-off", 0, false, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows from earlier cases stay in the store, so each case adds its own set of identifiers.
        const QString suffix = QString::number(++n);
        Item outer = addFolder("outer" + suffix, "1000");
        Item inner = addFolder("inner" + suffix, "1000", outer);
        addAction("x" + suffix, kCopy, "1000");
        // Zero stands for one hour before now. That is well inside the horizon, so the last case
        // can fail for no other reason than its missing cut-off.
        const QDateTime at = c.trashedDaysAgo == 0 ? m_now.addSecs(-3600) : daysAgo(c.trashedDaysAgo);
        trash(outer, at);
        trash(inner, at);
        save();
        const QDateTime cutoff = c.withCutoff ? horizon() : QDateTime();

        const auto before = database();
        // A move into a trashed folder restores that folder and the folders above it, because the
        // moved row would otherwise disappear from the layout.
        const Outcome moved = apply(Edit::moveItemWithIdentifier("x" + suffix, "inner" + suffix, 0), cutoff);
        if (c.restores) {
            ASSERT_TRUE(moved.result) << moved.error.toStdString();
            EXPECT_FALSE(outer->trashedAt().isValid());
            EXPECT_FALSE(inner->trashedAt().isValid());
            EXPECT_EQ(childIds(inner), QStringList{"x" + suffix});
        } else {
            // The refusal must come before anything is written: neither the row's new parent nor a
            // cleared trash date may reach the store.
            EXPECT_EQ(moved.error, "A parent folder was removed too long ago to restore.");
            EXPECT_EQ(database(), before);
            EXPECT_TRUE(inner->trashedAt().isValid());

            // Restoring the folder directly meets the same limit, but the error names the item
            // because it is the target and not a parent on the way.
            const Outcome restored = apply(Edit::restoreItemWithIdentifier("inner" + suffix, {}), cutoff);
            EXPECT_EQ(restored.error,
                      QStringLiteral("Layout item inner%1 was removed too long ago to restore.").arg(suffix));
            EXPECT_EQ(database(), before);
        }
    }
    // A live row restores without clearing anything.
    const auto live = applied(Edit::restoreItemWithIdentifier("x1", {}));
    // "x1" was moved into a restored folder by the first case and is not in the trash. No cut-off
    // is passed, so the horizon is not held against live rows, and the row is still reported as
    // affected.
    ASSERT_TRUE(live);
    EXPECT_EQ(live->affectedItemIdentifiers(), QStringList{"x1"});
}

// The deleted row's old key goes to another row while it is in the trash: undoing both edits must still
// give the first order back, not the one the keys now say.
TEST_F(LayoutEditorTest, UndoingADeleteAfterOtherUndonePutsTheRowBackAtItsPlace)
{
    // Root order is f, y, x, w with the keys 500, 1000, 2000 and 3000. The folder's children
    // repeat the pattern with fp, fq and fo.
    Item folder = addFolder("f", "500");
    addAction("y", kCopy, "1000");
    addAction("x", kSearch, "2000");
    addAction("w", kUpper, "3000"); // sorts before "x" on an equal key
    addAction("fp", kCopy, "1000", folder)->setCanonical(false);
    addAction("fq", kSearch, "2000", folder)->setCanonical(false);
    addAction("fo", kUpper, "3000", folder)->setCanonical(false);
    save();

    // Deletes the third row, then moves the last one to the front. Undoing the move makes "w" the
    // last of f, y, w with key 2000, the key "x" still holds in the trash.
    const auto deleted = applied(Edit::deleteItemWithIdentifier("x"));
    const auto moved = applied(Edit::moveItemWithIdentifier("w", QString(), 0));
    ASSERT_TRUE(deleted && moved);
    EXPECT_EQ(childIds(), (QStringList{"w", "f", "y"}));
    ASSERT_TRUE(undo(moved, horizon()));
    EXPECT_EQ(childIds(), (QStringList{"f", "y", "w"}));
    // By key alone "x" would tie with "w" at 2000 and land behind it. The inverse also records the
    // parent and the index, here 2, and that puts "x" between "y" and "w".
    ASSERT_TRUE(undo(deleted, horizon()));
    EXPECT_EQ(childIds(), (QStringList{"f", "y", "x", "w"}));

    // The same inside a folder, with the folder itself deleted and undone in between.
    const auto inner = applied(Edit::deleteItemWithIdentifier("fq"));
    const auto innerMove = applied(Edit::moveItemWithIdentifier("fo", "f", 0));
    ASSERT_TRUE(inner && innerMove);
    // Gives "fo" the key that the trashed "fq" still holds, as happened with "w" at the root.
    ASSERT_TRUE(undo(innerMove, horizon()));
    const auto outer = applied(Edit::deleteItemWithIdentifier("f"));
    ASSERT_TRUE(outer);
    // "fq" is already in the trash and so is not part of this delete; undoing it must leave "fq"
    // there for its own undo.
    EXPECT_EQ(outer->affectedItemIdentifiers(), (QStringList{"f", "fp", "fo"}));
    ASSERT_TRUE(undo(outer, horizon()));
    // The recorded index 1 counts live siblings, so "fq" returns between "fp" and "fo" although
    // the folder itself has been away and back.
    ASSERT_TRUE(undo(inner, horizon()));
    EXPECT_EQ(childIds(), (QStringList{"f", "y", "x", "w"}));
    EXPECT_EQ(childIds(folder), (QStringList{"fp", "fq", "fo"}));

    // An undo right after the delete keeps the row's own key.
    const auto again = applied(Edit::deleteItemWithIdentifier("x"));
    ASSERT_TRUE(again);
    // The place is recorded as root level, index 2: behind "f" and "y".
    EXPECT_EQ(again->inverseEdit()->parentItemIdentifier(), QString());
    EXPECT_EQ(again->inverseEdit()->childIndex(), 2u);
    // Read while the row is in the trash, which shows that a delete leaves the sort key alone. As
    // key and index agree this time, the undo has no reason to write a new key.
    const platform::DecimalNumber keyBefore = m_store->layoutItemWithIdentifier("x")->sortKey();
    ASSERT_TRUE(undo(again, horizon()));
    EXPECT_EQ(m_store->layoutItemWithIdentifier("x")->sortKey(), keyBefore);
    EXPECT_EQ(childIds(), (QStringList{"f", "y", "x", "w"}));
}

// A move writes a key for the moved row alone. Keys between neighbours are halves, so siblings
// need no renumbering.
TEST_F(LayoutEditorTest, MovesKeepOtherSortKeysAndRefuseAFolderIntoItsOwnSubtree)
{
    addAction("a", kCopy, "1000");
    addAction("b", kCopy, "2000");
    addAction("c", kCopy, "3000");
    Item folder = addFolder("f", "4000");
    Item child = addFolder("g", "1000", folder);
    addFolder("h", "1000", child);
    save();

    const auto before = database();
    // "b" already is at index 1. A key worked out afresh would change the database even with the
    // order unchanged, so the digest is compared and not the order.
    const auto same = applied(Edit::moveItemWithIdentifier("b", QString(), 1));
    EXPECT_EQ(database(), before) << "the same place changes nothing, not even the sort key";
    EXPECT_EQ(same->inverseEdit()->childIndex(), 1u);

    // The index counts the siblings without the moved row: among a, c, f, index 2 lies between
    // 3000 and 4000, which gives the key 3500.
    const auto last = applied(Edit::moveItemWithIdentifier("b", QString(), 2));
    EXPECT_EQ(childIds(), (QStringList{"a", "c", "b", "f"}));
    EXPECT_EQ(m_store->layoutItemWithIdentifier("b")->sortKey(), key("3500"));
    EXPECT_EQ(m_store->layoutItemWithIdentifier("a")->sortKey(), key("1000"));
    EXPECT_TRUE(last->inverseEdit()->parentItemIdentifier().isNull());
    EXPECT_EQ(last->inverseEdit()->childIndex(), 1u);

    // The inverse must name the old parent and the old place: "c" stood at index 1 of a, c, b, f,
    // and the undo brings it back there from two folders further down.
    const auto intoFolder = applied(Edit::moveItemWithIdentifier("c", "h", kEnd));
    EXPECT_EQ(intoFolder->inverseEdit()->childIndex(), 1u);
    undo(intoFolder);
    EXPECT_EQ(childIds(), (QStringList{"a", "c", "b", "f"}));

    // Tries the folder itself, its child and its grandchild, so a check of the direct parent alone
    // would not pass.
    for (const char *target : {"f", "g", "h"}) {
        EXPECT_EQ(apply(Edit::moveItemWithIdentifier("f", target, 0)).error,
                  "A folder cannot be moved into itself.");
    }
    // The refusal concerns targets inside the moved folder; taking "g" out of "f", together with
    // its child "h", makes no loop.
    EXPECT_TRUE(apply(Edit::moveItemWithIdentifier("g", QString(), 0)).result) << "up and out is fine";
}

// A null name means that the row shows its provider's name. An override is stored just when it
// differs from that name, so a later change of the provider's name can still show through.
TEST_F(LayoutEditorTest, RenamesTrimAndAProvidersOwnNameClearsTheOverride)
{
    addAction("a", kCopy, "1000");
    addFolder("f", "2000");
    addSeparator("s", QString(), "3000");
    save();

    const auto renamed = applied(Edit::setName("  Duplicate me \n", "a"));
    EXPECT_EQ(m_store->layoutItemWithIdentifier("a")->name(), "Duplicate me");
    // The inverse carries the null that was there before, so an undo removes the override and does
    // not write "Copy" as one.
    EXPECT_TRUE(renamed->inverseEdit()->name().isNull());
    // Trimming comes before the comparison: " Copy " becomes "Copy", equals the provider's name
    // and clears the override.
    applied(Edit::setName(" Copy ", "a"));
    EXPECT_TRUE(m_store->layoutItemWithIdentifier("a")->name().isNull());

    // A folder has no provider whose name could stand in, so an empty name is refused here.
    EXPECT_EQ(apply(Edit::setName("   ", "f")).error, "Layout item name cannot be empty.");
    applied(Edit::setName(" Work\t", "f"));
    EXPECT_EQ(m_store->layoutItemWithIdentifier("f")->name(), "Work");
    // Renaming a separator is accepted but stores nothing, and the row is still listed as
    // affected.
    const auto separator = applied(Edit::setName("ignored", "s"));
    EXPECT_TRUE(m_store->layoutItemWithIdentifier("s")->name().isNull());
    EXPECT_EQ(separator->affectedItemIdentifiers(), QStringList{"s"});

    const auto colored = applied(Edit::setColor("teal", "a"));
    EXPECT_EQ(m_store->layoutItemWithIdentifier("a")->color(), "teal");
    // An unknown colour key is no error; it clears the colour.
    applied(Edit::setColor("Teal", "a"));
    EXPECT_TRUE(m_store->layoutItemWithIdentifier("a")->color().isNull()) << "keys are case-sensitive";
    // The inverse of the first colour edit holds the state before "teal", which is no colour. It
    // leads to that state whatever came between.
    undo(colored);
    EXPECT_TRUE(m_store->layoutItemWithIdentifier("a")->color().isNull());
    applied(Edit::setIcon("text:A", "a"));
    EXPECT_EQ(m_store->layoutItemWithIdentifier("a")->icon(), "text:A");
    // An empty icon is stored as null, so "no icon" has one form in the store.
    applied(Edit::setIcon("", "a"));
    EXPECT_TRUE(m_store->layoutItemWithIdentifier("a")->icon().isNull());
}

TEST_F(LayoutEditorTest, GeneratedNamesAreDistinctIgnoringCaseAndRenumberFromTheirStem)
{
    // The search starts with the trimmed base itself, then counts up from 2 on its stem. For "
    // Notes 4 " the name "Notes 4" is taken, the stem is "Notes", "Notes 2" is taken too, and
    // "Notes 3" is the answer. The bare stem is not offered, even when it is free.
    const struct {
        const char *name;
        QStringList taken; ///< names of folders already in the layout
        QString base;
        QString expected;
    } cases[] = {
        {"a free base", {}, "Upper", "Upper"},
        {"used in another case", {"upper case"}, "Upper Case", "Upper Case 2"},
        {"2 taken too", {"Upper Case", "UPPER CASE 2"}, "Upper Case", "Upper Case 3"},
        {"a numbered base renumbers from its stem", {"Notes 4", "Notes 2"}, " Notes 4 ", "Notes 3"},
        {"tab before the number", {"Notes\t7"}, "Notes\t7", "Notes 2"},
        {"digits without a space keep them", {"Mp3"}, "Mp3", "Mp3 2"},
        {"only a number", {"7"}, "7", "7 2"},
        {"an empty base", {}, "  ", "Action"},
        {"an empty base, taken", {"action"}, QString(), "Action 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Item> rows;
        int n = 0;
        for (const QString &name : c.taken) {
            Item folder = addFolder(QStringLiteral("t%1").arg(++n), "1000");
            folder->setName(name);
            rows.append(folder);
        }
        EXPECT_EQ(m_editor->suggestedDistinctDisplayNameFromBaseName(c.base, nullptr), c.expected);
        // Names of trashed rows are free again. The tab case relies on this: it expects "Notes 2",
        // a name that a folder of the case before it held.
        for (const Item &row : rows)
            trash(row);
    }

    // A new instance of a provider is named after it, and the row itself never counts against it.
    addAction("a", kUpper, "1000");
    save();
    // "a" has no name of its own, yet it counts as "Upper Case" because that is what it shows; the
    // new row therefore becomes "Upper Case 2".
    const auto instance = applied(Edit::createActionInstanceWithProviderIdentifier(kUpper, QString(), kEnd));
    const Item made = m_store->layoutItemWithIdentifier(instance->createdItemIdentifier());
    EXPECT_EQ(made->name(), "Upper Case 2");
    EXPECT_FALSE(made->canonical());
    const auto plain = applied(Edit::createActionWithProviderIdentifier(kSearch, QString(), kEnd));
    // The canonical action asks for no generated name, so it keeps null and shows the provider's
    // name.
    EXPECT_TRUE(m_store->layoutItemWithIdentifier(plain->createdItemIdentifier())->name().isNull());
    EXPECT_TRUE(m_store->layoutItemWithIdentifier(plain->createdItemIdentifier())->canonical());
    // A generated name that only repeats the provider's own is no override, so a rename's undo is exact.
    const auto first = applied(Edit::createActionInstanceWithProviderIdentifier(kCopy, QString(), kEnd));
    // No other row shows "Copy" here, so the generated name equals the provider's own and is
    // dropped.
    EXPECT_TRUE(m_store->layoutItemWithIdentifier(first->createdItemIdentifier())->name().isNull());
}

// New rows get the midpoint of their neighbours' keys, or half of the first key when they go to
// the front.
TEST_F(LayoutEditorTest, CreatesPlaceNewRowsAmongTheirSiblings)
{
    Item folder = addFolder("f", "1000");
    addAction("a", kCopy, "1000", folder);
    addAction("b", kCopy, "2000", folder);
    save();

    const auto made = applied(Edit::createFolderWithName("  Tools ", "f", 1));
    ASSERT_TRUE(made);
    const Item row = m_store->layoutItemWithIdentifier(made->createdItemIdentifier());
    EXPECT_EQ(row->name(), "Tools");
    // Index 1 lies between "a" at 1000 and "b" at 2000, hence 1500.
    EXPECT_EQ(row->sortKey(), key("1500"));
    // The factory sets enabled on the edit, but the flag has a meaning for actions and is not
    // stored on a folder.
    EXPECT_FALSE(row->enabled());
    EXPECT_EQ(made->affectedItemIdentifiers(), QStringList{row->identifier()});
    EXPECT_EQ(made->inverseEdit()->kind(), qint64(KesLayoutEditKind::Delete));
    EXPECT_EQ(made->inverseEdit()->itemIdentifier(), row->identifier());
    EXPECT_TRUE(made->snapshot()->itemWithIdentifier(row->identifier()));
    // Identifiers are ULIDs, whose text form is 26 characters long.
    EXPECT_EQ(row->identifier().size(), 26);

    // A separator has no provider, so its provider field holds style and insertion words instead.
    // The plain style is stored as null.
    const auto pageBreak = applied(Edit::createSeparatorWithStyle(1, QString(), 0));
    EXPECT_EQ(m_store->layoutItemWithIdentifier(pageBreak->createdItemIdentifier())->providerIdentifier(),
              KesSeparatorPageBreakWord);
    const auto section = applied(Edit::createSeparatorInParent(QString(), 0));
    EXPECT_TRUE(
        m_store->layoutItemWithIdentifier(section->createdItemIdentifier())->providerIdentifier().isNull());
    EXPECT_EQ(childIds().first(), section->createdItemIdentifier());
    // The front was at 1000 with "f". The page break took half of that, 500, and this separator
    // half again, 250.
    EXPECT_EQ(m_store->layoutItemWithIdentifier(section->createdItemIdentifier())->sortKey(), key("250"));
}

TEST_F(LayoutEditorTest, DuplicatesCopyTheActionsLookAndValuesButNotItsColourOrCanonicalFlag)
{
    // Each field gets a value that differs from a fresh row's, so a field that was not copied
    // cannot pass by chance. Colour and the canonical flag are the ones that must not carry over.
    Item source = addAction("a", kUpper, "1000");
    source->setIcon("text:U");
    source->setColor("red");
    source->setPresentationMode(2);
    source->setEnabled(false);
    addOptionValue("a", "unit", 1, "km")->setRecordIdentifier(XVCreateULID());
    addAction("b", kCopy, "2000");
    save();
    // Recomputes the option digest for a row and reads it back. It works on the same context as
    // the store, so the caller has to save afterwards to persist it.
    const auto digestOf = [this](const QString &id) {
        KesOptionsStore options(m_context);
        options.updateOptionDigestForLayoutItem(m_store->layoutItemWithIdentifier(id));
        return m_store->layoutItemWithIdentifier(id)->optionDigest();
    };
    const QString sourceDigest = digestOf("a");
    save();

    const auto duplicated = applied(Edit::duplicateActionWithIdentifier("a", QString(), 1));
    ASSERT_TRUE(duplicated);
    const Item copy = m_store->layoutItemWithIdentifier(duplicated->createdItemIdentifier());
    EXPECT_EQ(copy->providerIdentifier(), kUpper);
    EXPECT_EQ(copy->icon(), "text:U");
    EXPECT_EQ(copy->presentationMode(), 2);
    EXPECT_FALSE(copy->enabled());
    EXPECT_TRUE(copy->color().isNull());
    EXPECT_FALSE(copy->canonical());
    // The source shows its provider's name, so the copy's name is counted up from "Upper Case".
    EXPECT_EQ(copy->name(), "Upper Case 2");
    EXPECT_EQ(childIds(), (QStringList{"a", copy->identifier(), "b"}));
    // Guards the next check: two empty digests would be equal without any option value having been
    // copied.
    EXPECT_FALSE(sourceDigest.isEmpty());
    EXPECT_EQ(copy->optionDigest(), sourceDigest);
}

// At most one reachable separator holds the insertion point, so setting it on one has to take it
// from the other in the same edit.
TEST_F(LayoutEditorTest, TheInsertionPointMovesToOneSeparatorAndItsInverseGivesItBack)
{
    addSeparator("a", KesSeparatorInsertBelowWord, "1000");
    addSeparator("b", KesSeparatorPageBreakWord, "2000");
    addAction("x", kCopy, "3000");
    save();

    const auto moved = applied(Edit::setInsertionPoint(1, "b"));
    ASSERT_TRUE(moved);
    // The edited separator is listed first, then the one that lost the point. Both rows changed,
    // so both must be reported.
    EXPECT_EQ(moved->affectedItemIdentifiers(), (QStringList{"b", "a"}));
    EXPECT_TRUE(m_store->layoutItemWithIdentifier("a")->providerIdentifier().isNull());
    // The style word stays and the insertion word is added after a space. Point 1 is stored as the
    // "above" word, point 2 as the "below" word.
    EXPECT_EQ(m_store->layoutItemWithIdentifier("b")->providerIdentifier(),
              KesSeparatorPageBreakWord + " " + KesSeparatorInsertAboveWord);
    EXPECT_EQ(moved->snapshot()->itemWithIdentifier("b")->insertionPoint(), 1);
    // The inverse is aimed at the former holder and not at the edited row. Applying it gives "a"
    // its point 2 back and, by the same rule, takes the point from "b".
    EXPECT_EQ(moved->inverseEdit()->itemIdentifier(), "a");
    EXPECT_EQ(moved->inverseEdit()->insertionPoint(), 2);

    undo(moved);
    EXPECT_EQ(m_store->layoutItemWithIdentifier("a")->providerIdentifier(), KesSeparatorInsertBelowWord);
    EXPECT_EQ(m_store->layoutItemWithIdentifier("b")->providerIdentifier(), KesSeparatorPageBreakWord);

    const auto style = applied(Edit::setSeparatorStyle(1, "a"));
    // Changing the style rewrites the same field, so the insertion word has to be carried over.
    EXPECT_EQ(m_store->layoutItemWithIdentifier("a")->providerIdentifier(),
              KesSeparatorPageBreakWord + " " + KesSeparatorInsertBelowWord);
    EXPECT_EQ(style->inverseEdit()->separatorStyle(), 0);
    // "b" holds no point here. Setting 0 clears the point wherever it is, so "a" loses it and the
    // inverse names "a".
    const auto cleared = applied(Edit::setInsertionPoint(0, "b"));
    EXPECT_EQ(cleared->affectedItemIdentifiers(), (QStringList{"b", "a"}));
    EXPECT_FALSE(m_host->insertionPointSeparator());
    EXPECT_EQ(cleared->inverseEdit()->itemIdentifier(), "a");
    const auto fresh = applied(Edit::setInsertionPoint(2, "b"));
    EXPECT_EQ(fresh->inverseEdit()->itemIdentifier(), "b")
        << "with no holder the inverse clears the edited one";
    EXPECT_EQ(fresh->inverseEdit()->insertionPoint(), 0);
}

// Run for a provider that was just installed: it leaves an existing action as it is, or else adds
// a canonical one where the insertion point says.
TEST_F(LayoutEditorTest, AnInstalledProviderGetsOneActionAtTheInsertionPoint)
{
    addAction("a", kCopy, "1000");
    addSeparator("s", KesSeparatorInsertBelowWord, "2000");
    addAction("b", kCopy, "3000");
    Item disabled = addAction("d", kSearch, "4000");
    disabled->setEnabled(false);
    disabled->setCanonical(false);
    save();

    // Starts as true, so the false expected below must have been written by the call.
    bool created = true;
    KesErrorPtr error;
    const auto before = database();
    const auto existing = m_editor->ensureActionLayoutItemForProviderIdentifier(kSearch, &created, &error);
    ASSERT_TRUE(existing);
    EXPECT_FALSE(created) << "a disabled, non-canonical action counts";
    EXPECT_FALSE(existing->inverseEdit());
    EXPECT_TRUE(existing->createdItemIdentifier().isNull());
    EXPECT_TRUE(existing->affectedItemIdentifiers().isEmpty());
    EXPECT_EQ(database(), before);

    const auto added = m_editor->ensureActionLayoutItemForProviderIdentifier(kUpper, &created, &error);
    ASSERT_TRUE(added) << kestest::errorText(error);
    EXPECT_TRUE(created);
    // The holder "s" has the "below" word, so the new action comes directly after it and not at
    // the end.
    EXPECT_EQ(childIds(), (QStringList{"a", "s", added->createdItemIdentifier(), "b", "d"}));
    EXPECT_TRUE(m_store->layoutItemWithIdentifier(added->createdItemIdentifier())->canonical());

    EXPECT_FALSE(m_editor->ensureActionLayoutItemForProviderIdentifier(QString(), &created, &error));
    EXPECT_EQ(kestest::errorText(error), "Action template identifier cannot be empty.");
    // The flag was true from the call before; a refusal must reset it, or the caller would take
    // the old value for a new row.
    EXPECT_FALSE(created);
    EXPECT_FALSE(m_editor->ensureActionLayoutItemForProviderIdentifier(kLoose, &created, &error));
    EXPECT_EQ(kestest::errorText(error), "Action template com.example.loose cannot be stored in the layout.");
}

// Every refusal names its cause and leaves every table as it was, history included.
TEST_F(LayoutEditorTest, RefusedEditsNameTheirCauseAndLeaveTheStoreUntouched)
{
    addAction("a", kCopy, "1000");
    // The row is in the store but its provider is unknown to the host, as is the case after a
    // provider disappears. Duplicating it has to fail.
    addAction("orphan", kGone, "1500");
    addFolder("f", "2000");
    addSeparator("s", QString(), "3000");
    save();

    auto unknownCreate = Edit::createFolderWithName("x", QString(), 0);
    unknownCreate->setKind(qint64(KesLayoutEditKind::DuplicateAction));
    const struct {
        KesLayoutEditPtr edit;
        QString message;
    } cases[] = {
        {Edit::moveItemWithIdentifier("nope", QString(), 0), "Layout item nope was not found."},
        {Edit::deleteItemWithIdentifier("nope"), "Layout item nope was not found."},
        {Edit::setName("x", "nope"), "Layout item nope was not found."},
        {Edit::setInsertionPoint(1, "nope"), "Layout item nope was not found."},
        {Edit::duplicateActionWithIdentifier("nope", QString(), 0), "Action layout item nope was not found."},
        {Edit::moveItemWithIdentifier("a", "nope", 0), "Parent layout item nope was not found."},
        {Edit::createFolderWithName("x", "a", 0), "Parent layout item a is not a folder."},
        {Edit::createFolderWithName(" \n", "f", 0), "Folder name cannot be empty."},
        {Edit::createActionWithProviderIdentifier(QString(), QString(), 0),
         "Action template identifier cannot be empty."},
        {Edit::createActionWithProviderIdentifier(kGone, QString(), 0),
         "Action template app.kestrix.builtin.gone is unavailable."},
        {Edit::createActionWithProviderIdentifier(kLoose, "f", 0),
         "Action template com.example.loose cannot be stored in the layout."},
        {Edit::duplicateActionWithIdentifier("f", QString(), 0), "Only actions can be duplicated."},
        {Edit::duplicateActionWithIdentifier("orphan", QString(), 0),
         "Action template app.kestrix.builtin.gone is unavailable."},
        {Edit::setPresentationMode(1, "s"), "Layout item presentation cannot be changed."},
        {Edit::setPresentationMode(4, "a"), "Layout item presentation mode is invalid."},
        {Edit::setPresentationMode(-1, "f"), "Layout item presentation mode is invalid."},
        {Edit::setEnabled(false, "f"), "Only actions can be enabled or disabled."},
        {Edit::setSeparatorStyle(1, "a"), "Only separators have a separator style."},
        {Edit::setSeparatorStyle(2, "s"), "Separator style is invalid."},
        {Edit::setSeparatorStyle(-1, "s"), "Separator style is invalid."},
        {Edit::setInsertionPoint(1, "f"), "Only separators can hold the insertion point."},
        {Edit::setInsertionPoint(3, "s"), "Separator insertion point is invalid."},
        {Edit::setInsertionPoint(-1, "s"), "Separator insertion point is invalid."},
        {Edit::restoreItemWithIdentifier("nope", {}), "Layout item nope was not found."},
    };
    // One digest serves all cases, as none of them may change anything; a write by one case would
    // also show in those after it.
    const auto before = database();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit->debugDescription().toStdString());
        EXPECT_EQ(apply(c.edit).error, c.message);
        // A clean context matters as much as an unchanged file: edits left pending in memory would
        // be written by the next successful save.
        EXPECT_FALSE(m_context->hasChanges());
        EXPECT_EQ(database(), before);
    }

    // The handlers refuse kinds they do not serve.
    KesErrorPtr error;
    // Called directly, past applyLayoutEdit, which picks the handler by kind. Each handler checks
    // the kind itself and does not rely on that choice.
    EXPECT_FALSE(m_editor->createLayoutItemForEdit(*Edit::setName("x", "a"), &error));
    EXPECT_EQ(kestest::errorText(error), "Unsupported create edit.");
    EXPECT_FALSE(
        m_editor->updateLayoutItemForEdit(*Edit::deleteItemWithIdentifier("a"), nullptr, nullptr, &error));
    EXPECT_EQ(kestest::errorText(error), "Unsupported update edit.");

    // An empty identifier from the maker stops the create before a row is stored, since nothing
    // could address such a row later.
    m_editor->setIdentifierMaker([] { return QString(); });
    EXPECT_EQ(apply(Edit::createSeparatorInParent(QString(), 0)).error, "Failed to generate ULID.");
    EXPECT_EQ(database(), before);
    m_editor->setIdentifierMaker(nullptr);

    {
        // Makes saves fail for as long as this block lasts, so an edit passes every check and
        // breaks at the last step.
        kestest::FailingSaves failing(storePath());
        ASSERT_TRUE(failing.installed());
        // Taken with the failure in place. The earlier digest is compared again after the block
        // has ended.
        const auto failingBefore = database();
        const Outcome outcome = apply(Edit::setName("Other", "a"));
        // The editor's own message leads the chain and the cause from the store follows after the
        // separator.
        EXPECT_TRUE(outcome.error.startsWith("Failed to save Action Layout edit.; "))
            << outcome.error.toStdString();
        EXPECT_TRUE(outcome.error.contains("disk full"));
        // The change was already made in memory when the save failed, so it has to be rolled back
        // there too.
        EXPECT_FALSE(m_context->hasChanges());
        EXPECT_EQ(database(), failingBefore);
        EXPECT_TRUE(m_host->m_cancelledAuth.isEmpty());
        // Sign-ins may be stopped after a successful save and not before it, as stopping them
        // cannot be undone by a rollback.
        EXPECT_EQ(apply(Edit::deleteItemWithIdentifier("a")).result, nullptr);
        EXPECT_TRUE(m_host->m_cancelledAuth.isEmpty()) << "no sign-in stops for a delete that did not happen";
    }
    EXPECT_EQ(database(), before);
    EXPECT_TRUE(m_store->layoutItemWithIdentifier("a")->name().isNull());
}

// Synced stores can hold a parent loop. No walk may hang on one: the guard aborts the run if one does.
TEST_F(LayoutEditorTest, AParentLoopNeverHangsAWalk)
{
    const kestest::Watchdog guard(std::chrono::seconds(30));
    // Two separate loops: "la" and "lb" hold each other and contain an action and a separator;
    // "lc" and "ld" hold each other and are empty. The second folder must exist before the first
    // can be put under it, so each loop is closed by a later setParent.
    Item a = addFolder("la", "1000");
    Item b = addFolder("lb", "1000", a);
    a->setParent(b);
    addAction("inside", kCopy, "1000", b);
    addSeparator("sep", KesSeparatorInsertAboveWord, "2000", a);
    Item c = addFolder("lc", "1000");
    Item d = addFolder("ld", "1000", c);
    c->setParent(d);
    addFolder("free", "1000");
    save();

    const auto before = database();
    const QString loop = QStringLiteral("The folders above layout item la form a loop.");
    // Moving into "la" has to climb from there towards the root, and this climb would not end. The
    // second edit starts from a row within the loop and meets the same check.
    EXPECT_EQ(apply(Edit::moveItemWithIdentifier("free", "la", 0)).error, loop);
    EXPECT_EQ(apply(Edit::moveItemWithIdentifier("inside", "la", 0)).error, loop);
    EXPECT_EQ(database(), before);

    // Walks from the root and from separators never enter the loop.
    EXPECT_TRUE(apply(Edit::createActionInstanceWithProviderIdentifier(kCopy, QString(), kEnd)).result);
    const auto point = applied(Edit::setInsertionPoint(2, "sep"));
    // "sep" holds an insertion word, but it cannot be reached from the root and so does not count
    // as the holder. The inverse therefore clears the edited row instead of giving back point 1.
    EXPECT_EQ(point->inverseEdit()->insertionPoint(), 0) << "a separator on the loop is no holder";
    bool created = false;
    EXPECT_TRUE(m_editor->ensureActionLayoutItemForProviderIdentifier(kSearch, &created, nullptr));
    EXPECT_TRUE(created) << "the loop's action is not reachable";

    // Walks down from a row on the loop end; bringing it back meets the loop and says so.
    const auto deleted = applied(Edit::deleteItemWithIdentifier("lc"));
    // Below "ld" the walk meets "lc" again and stops, so each folder is listed once.
    EXPECT_EQ(deleted->affectedItemIdentifiers(), (QStringList{"lc", "ld"}));
    EXPECT_EQ(apply(std::make_shared<Edit>(*deleted->inverseEdit()), horizon()).error,
              "The folders above layout item ld form a loop.");
    // The failed restore leaves the folder in the trash as well, not half brought back.
    EXPECT_TRUE(c->trashedAt().isValid());

    // The repair takes the loop's lowest row to the root, where everything below it is reachable again.
    KesLayoutRepairs repairs(m_store);
    repairs.repairParentCycles();
    // Cutting one link is enough: "la" goes to the root with its key unchanged, while "lb" stays
    // below it.
    EXPECT_FALSE(a->parent());
    EXPECT_EQ(a->sortKey(), key("1000"));
    EXPECT_EQ(b->parent(), a);
    EXPECT_TRUE(KesLayoutStore::layoutItemIsReachable(m_store->layoutItemWithIdentifier("inside")));
    // The separator now counts as the holder without having been edited again, because
    // reachability is what it lacked.
    EXPECT_EQ(m_host->insertionPointSeparator(), m_store->layoutItemWithIdentifier("sep"));
    // The same move that was refused at the start now finds its way up to the root.
    EXPECT_TRUE(apply(Edit::moveItemWithIdentifier("free", "la", 0)).result);
}

} // namespace
