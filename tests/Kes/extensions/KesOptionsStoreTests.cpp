// The option values store over an in-memory store and the in-memory keychain: defaults, tombstones,
// the migration shadow, secrets, copying, the sweep's anchors, the reap and a failed save.

#include "Kes/extensions/KesExtensionOption.h"
#include "Kes/extensions/KesKeychainHelper.h"
#include "Kes/extensions/KesOptionRows.h"
#include "Kes/extensions/KesOptionsStore.h"
#include "Kes/shell/core/KesErrors.h"
#include "Kes/shell/core/KesStoreTestSupport.h"

#include <QCoreApplication>
#include "Platform/keychain/fake/MemoryKeychain.h"
#include "Platform/store/PersistentStore.h"
#include "Platform/store/StorePredicate.h"
#include "XVKit/XVULIDGenerator.h"

namespace {

/// A store that forwards to a real one and fails its saves while told to.
class FailingSaveStore : public platform::PersistentStore {
public:
    // Shares ownership of the wrapped store, so that store stays alive as long as this wrapper
    // does.
    explicit FailingSaveStore(std::shared_ptr<platform::PersistentStore> inner) : m_inner(std::move(inner)) {}
    // Read by save() alone; reads, metadata and history still reach the inner store while it is
    // set. A test can therefore inspect the stored state around a failed save.
    bool failSaves = false;

    const platform::StoreDescription &description() const override { return m_inner->description(); }
    const std::shared_ptr<const platform::StoreModel> &model() const override { return m_inner->model(); }
    QString identifier() const override { return m_inner->identifier(); }
    QString connectionIdentifier() const override { return m_inner->connectionIdentifier(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    void close() override { m_inner->close(); }
    QVariantMap metadata() const override { return m_inner->metadata(); }
    bool setMetadata(const QVariantMap &metadata, KesErrorPtr *error) override
    {
        return m_inner->setMetadata(metadata, error);
    }
    std::optional<QList<platform::StoreRow>> fetchRows(const platform::FetchRequest &request, int limit,
                                                       KesErrorPtr *error) override
    {
        return m_inner->fetchRows(request, limit, error);
    }
    std::optional<QList<platform::StoreRow>> fetchRows(const platform::EntityDescription &entity,
                                                       const QList<qint64> &rowIds,
                                                       KesErrorPtr *error) override
    {
        return m_inner->fetchRows(entity, rowIds, error);
    }
    std::optional<QList<platform::StoreRow>>
    fetchRowsWithGlobalIdentifier(const platform::EntityDescription &entity, const QString &globalIdentifier,
                                  KesErrorPtr *error) override
    {
        return m_inner->fetchRowsWithGlobalIdentifier(entity, globalIdentifier, error);
    }
    std::optional<qint64> countRows(const platform::FetchRequest &request, KesErrorPtr *error) override
    {
        return m_inner->countRows(request, error);
    }
    std::optional<platform::StoreSaveResult> save(const platform::StoreChangeSet &changes,
                                                  KesErrorPtr *error) override
    {
        // The failure returns before anything is forwarded, so the inner store sees no part of the
        // change set. The "disk full" text reappears at the end of the error chain in
        // AFailedSaveRollsEverythingBack.
        if (failSaves) {
            KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("disk full")));
            return std::nullopt;
        }
        return m_inner->save(changes, error);
    }
    std::optional<QList<platform::HistoryTransaction>>
    history(const std::optional<platform::HistoryToken> &after, KesErrorPtr *error) override
    {
        return m_inner->history(after, error);
    }
    std::optional<platform::HistoryToken> currentHistoryToken(KesErrorPtr *error) override
    {
        return m_inner->currentHistoryToken(error);
    }
    bool deleteHistory(const QDateTime &before, KesErrorPtr *error) override
    {
        return m_inner->deleteHistory(before, error);
    }

private:
    std::shared_ptr<platform::PersistentStore> m_inner;
};

// Parses one option by wrapping its configuration in a list of one. If parsing fails, the error
// chain is recorded as a test failure and null is returned.
KesExtensionOptionPtr option(const QVariantMap &config)
{
    KesErrorPtr error;
    const auto list = KesExtensionOption::optionsWithConfig(QVariantList{config}, nullptr, &error);
    EXPECT_TRUE(list) << KesErrorChainDescription(error).toStdString();
    return list ? list->first() : nullptr;
}

class OptionsStoreTest : public KesStoreTest {
protected:
    // The build's resources (over the store fixture's bundle), so that the configuration module loads.
    platform::ScopedMainBundle m_resources{std::make_shared<platform::FakeBundle>(
        QVariantMap{{QStringLiteral("HVAppInfoProviderClass"), KesAppInfo::className()}},
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestrix"))};

    void SetUp() override
    {
        // The base fixture is set up first and, in TearDown, taken down last, so this class's
        // objects work inside its environment.
        KesStoreTest::SetUp();
        platform::Keychain::setShared(m_keychain);
        m_manager = makeManager();
        // Set before container() is asked for below, so that the store behind it is the in-memory
        // one.
        m_manager->setInMemory(true);
        // The wrapper sits between the context and the real store: every save of m_context passes
        // through it, and failSaves can therefore make a save from inside m_store fail.
        m_failing = std::make_shared<FailingSaveStore>(m_manager->container()->persistentStore());
        m_context = platform::ObjectContext::create(m_failing);
        m_store = std::make_unique<KesOptionsStore>(m_context);
        addAction(QStringLiteral("L1"), QStringLiteral("com.example.ext"));
        // L2 has no provider while L1 has one; the keychain labels checked later differ because of
        // this.
        addAction(QStringLiteral("L2"), QString());
        // The two items are saved before a test begins, so a rollback during the test cannot
        // discard them as unsaved inserts.
        ASSERT_TRUE(m_context->save());
    }
    void TearDown() override
    {
        // Secret writes finish and their queued callbacks run while the fake keychain is still
        // installed.
        KesKeychainHelper::waitForPendingWritesForTesting();
        kestest::pumpFor(10);
        platform::Keychain::setShared(nullptr);
        KesStoreTest::TearDown();
    }

    // Inserts an item into the context without saving it; the caller decides when to save.
    std::shared_ptr<KesdLayoutItem> addAction(const QString &identifier, const QString &provider)
    {
        auto item = m_context->insert<KesdLayoutItem>();
        item->setIdentifier(identifier);
        item->setKind(1);
        item->setProviderIdentifier(provider);
        return item;
    }

    /// Stores a value and waits for the completion (row writes complete at once; secrets later).
    std::pair<bool, QString> set(const QVariant &value, const KesExtensionOption &o,
                                 const QString &item = "L1")
    {
        bool done = false;
        std::pair<bool, QString> outcome;
        m_store->setCurrentValue(value, o, item, [&](bool success, KesErrorPtr error) {
            // The second part is the whole error chain as text, or a null string if no error came,
            // so a test can compare both parts at once.
            outcome = {success, error ? KesErrorChainDescription(error) : QString()};
            done = true;
        });
        EXPECT_TRUE(kestest::pumpUntil([&] { return done; }));
        return outcome;
    }

    QList<std::shared_ptr<KesdOptionValue>> rows(const QString &item = "L1")
    {
        auto all = m_store->optionValuesForLayoutItemIdentifier(item);
        // Record identifiers are lower-case ULIDs, which begin with their time, so sorting the
        // text puts the oldest row first. The tests rely on this when they take rows().last() as
        // the newest.
        std::sort(all.begin(), all.end(),
                  [](const auto &a, const auto &b) { return a->recordIdentifier() < b->recordIdentifier(); });
        return all;
    }

    QString digest(const QString &item)
    {
        const auto found = m_store->actionLayoutItemWithIdentifier(item);
        // The placeholder keeps a missing item from passing for an item whose digest is null.
        return found ? found->optionDigest() : QStringLiteral("(no item)");
    }

    std::shared_ptr<platform::MemoryKeychain> m_keychain = std::make_shared<platform::MemoryKeychain>();
    std::unique_ptr<KesCoreDataManager> m_manager;
    std::shared_ptr<FailingSaveStore> m_failing;
    std::shared_ptr<platform::ObjectContext> m_context;
    std::unique_ptr<KesOptionsStore> m_store;
};

TEST_F(OptionsStoreTest, DefaultsAndTombstones)
{
    const auto flag = option({{"identifier", "flag"}, {"type", "boolean"}});
    // A boolean option that names no default reads as true, which is why setting true below counts
    // as setting the default.
    EXPECT_EQ(m_store->currentValueForOption(*flag, "L1"), QVariant(true));
    // Setting the default with no rows writes nothing.
    EXPECT_EQ(set(true, *flag), (std::pair<bool, QString>{true, QString()}));
    EXPECT_TRUE(rows().isEmpty());

    EXPECT_TRUE(set(false, *flag).first);
    ASSERT_EQ(rows().size(), 1);
    // A boolean value row has kind 2, a string value row kind 1, and kind 0 marks a tombstone: the
    // option is back at its default.
    EXPECT_EQ(rows().last()->kind(), 2);
    EXPECT_FALSE(rows().last()->boolValue());
    // The identifier must already be lower case, because plain text comparison would put
    // upper-case letters before lower-case ones and break the order by time.
    EXPECT_EQ(rows().last()->recordIdentifier(), rows().last()->recordIdentifier().toLower());
    EXPECT_EQ(m_store->currentValueForOption(*flag, "L1"), QVariant(false));
    EXPECT_FALSE(digest("L1").isEmpty());

    EXPECT_TRUE(set(true, *flag).first);
    // Going back to the default does not remove the earlier row. It adds a tombstone on top: the
    // false row stays and the newer row of kind 0 takes effect.
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows().last()->kind(), 0);
    EXPECT_EQ(m_store->currentValueForOption(*flag, "L1"), QVariant(true));
    // The newest row of the item's single option is a tombstone, so no value is left to digest and
    // the digest returns to null.
    EXPECT_TRUE(digest("L1").isNull());
    // The default again, over a tombstone: nothing more.
    EXPECT_TRUE(set(true, *flag).first);
    EXPECT_EQ(rows().size(), 2);

    const auto text = option({{"identifier", "unit"}, {"type", "string"}});
    EXPECT_EQ(set("km", *text, "missing"),
              (std::pair<bool, QString>{false, "Action layout item missing was not found."}));
    // The unknown item is noticed before a row is kept, so no orphan value remains under its
    // identifier.
    EXPECT_TRUE(rows("missing").isEmpty());

    const auto password = option({{"identifier", "password"}, {"type", "password"}});
    const auto heading = option({{"identifier", "h"}, {"type", "heading"}, {"default value", "Title"}});
    // Setting an option of type password or heading reports success but stores nothing, and
    // reading it gives "". That holds for the heading even though its configuration has the
    // default "Title".
    EXPECT_TRUE(set("pw", *password).first);
    EXPECT_TRUE(set("x", *heading).first);
    EXPECT_EQ(m_store->currentValueForOption(*password, "L1"), QVariant(QString("")));
    EXPECT_EQ(m_store->currentValueForOption(*heading, "L1"), QVariant(QString("")));
    // These are still the two rows of the flag option; neither the password nor the heading added
    // one.
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(OptionsStoreTest, MigrationShadowUntilFirstSet)
{
    const auto old = option({{"identifier", "lang"}, {"type", "string"}});
    const auto language = option({{"identifier", "language"}, {"type", "string"}, {"migrate from", "lang"}});
    ASSERT_TRUE(set("fr", *old).first);
    // With no row of its own yet, "language" reads the value stored under the name it migrates
    // from.
    EXPECT_EQ(m_store->currentValueForOption(*language, "L1"), QVariant(QStringLiteral("fr")));
    // The first set stores "de" under the new name and also puts a tombstone over "lang", so the
    // old "fr" is no longer the current value there.
    ASSERT_TRUE(set("de", *language).first);
    EXPECT_EQ(m_store->currentValueForOption(*language, "L1"), QVariant(QStringLiteral("de")));
    const auto newestLang = m_store->newestOptionValueForOptionIdentifier("lang", "L1");
    ASSERT_TRUE(newestLang);
    EXPECT_EQ(newestLang->kind(), 0);
    EXPECT_EQ(m_store->newestOptionValueForOptionIdentifier("language", "L1")->stringValue(),
              QStringLiteral("de"));
}

TEST_F(OptionsStoreTest, SecretsLiveInTheKeychainOnly)
{
    const auto key = option({{"identifier", "key"}, {"type", "secret"}});
    ASSERT_TRUE(set("s3cret-value", *key).first);
    // The completion is not taken as proof that the keychain is idle; the fake is inspected
    // directly only after pending writes have drained.
    KesKeychainHelper::waitForPendingWritesForTesting();
    EXPECT_TRUE(rows().isEmpty());
    // The account is built from the item and option identifiers, here L1 and key, and the secret
    // is in the synchronised scope. The layout item's provider goes into the label.
    EXPECT_EQ(m_keychain->storedData(KesKeychainHelper::kService, "item#L1#key", true),
              QByteArray("s3cret-value"));
    EXPECT_EQ(m_keychain->storedLabel(KesKeychainHelper::kService, "item#L1#key", true),
              QStringLiteral("Kestrix: com.example.ext"));
    EXPECT_EQ(m_store->currentValueForOption(*key, "L1"), QVariant(QStringLiteral("s3cret-value")));
    EXPECT_EQ(KesOptionsStore::keychainLabelForProviderIdentifier(QString()), QStringLiteral("Kestrix"));

    // Duplicating copies the newest value rows and the secret, and gives the copy the same digest.
    const auto unit = option({{"identifier", "unit"}, {"type", "string"}});
    ASSERT_TRUE(set("km", *unit).first);
    ASSERT_TRUE(set("mi", *unit).first);
    const auto flag = option({{"identifier", "flag"}, {"type", "boolean"}});
    ASSERT_TRUE(set(false, *flag).first);
    ASSERT_TRUE(set(true, *flag).first); // a tombstone: not copied
    // L1 now holds four rows: "km" and "mi" for unit, a false value and a tombstone for flag. Only
    // "mi" is both newest in its group and a value, so L2 ends up with one row.
    m_store->copyValuesFromLayoutItemIdentifier("L1", "L2", {key, unit, flag});
    ASSERT_TRUE(m_context->save());
    ASSERT_EQ(rows("L2").size(), 1);
    EXPECT_EQ(rows("L2").first()->stringValue(), QStringLiteral("mi"));
    // The digests agree although L1 has more rows, so superseded values and tombstones do not
    // count towards it.
    EXPECT_EQ(digest("L2"), digest("L1"));
    EXPECT_EQ(m_keychain->storedData(KesKeychainHelper::kService, "item#L2#key", true),
              QByteArray("s3cret-value"));
    // The copied secret is labelled for the item it now belongs to. L2 has no provider, so the
    // label is the bare name and not L1's.
    EXPECT_EQ(m_keychain->storedLabel(KesKeychainHelper::kService, "item#L2#key", true),
              QStringLiteral("Kestrix"));

    // The empty string removes the item; reading then gives "".
    ASSERT_TRUE(set("", *key).first);
    KesKeychainHelper::waitForPendingWritesForTesting();
    EXPECT_FALSE(m_keychain->storedData(KesKeychainHelper::kService, "item#L1#key", true));
    EXPECT_EQ(m_store->currentValueForOption(*key, "L1"), QVariant(QString("")));

    // An empty identifier in the list does not keep the secret of L2 from being removed.
    m_store->deleteSecretValuesForLayoutItemIdentifiers({"L2", ""});
    EXPECT_FALSE(m_keychain->storedData(KesKeychainHelper::kService, "item#L2#key", true));
}

TEST_F(OptionsStoreTest, SweepKeepsTheAnchorAndEverythingAfter)
{
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // Makes a record identifier for a chosen moment by giving a new generator a fixed clock.
    // ulidAt(10) carries the time base + 10 s and sorts before ulidAt(20).
    auto ulidAt = [&](int seconds) {
        XVULIDGenerator generator([&] { return double(base.toSecsSinceEpoch() + seconds); });
        return generator.create().toLower();
    };
    // Inserts rows directly instead of through setCurrentValue, so the test can choose times and
    // kinds and can build incomplete rows. Nothing is stored until the save below.
    auto addRow = [&](const QString &item, const QString &id, const QString &record, int kind) {
        auto row = m_context->insert<KesdOptionValue>();
        row->setLayoutItemIdentifier(item);
        row->setIdentifier(id);
        row->setRecordIdentifier(record);
        row->setKind(kind);
    };
    const QString t1 = ulidAt(10), t2 = ulidAt(20), t3 = ulidAt(30);
    addRow("L1", "unit", t1, 1);
    addRow("L1", "unit", t2, 0);
    addRow("L1", "unit", t3, 1);
    // A group of one row: it is its own anchor, so it stays even though it is older than the later
    // cutoff.
    addRow("L1", "single", t1, 0);
    // These three rows each lack one part: the item, the option identifier or the record
    // identifier. They must not add to the sweep counts below.
    addRow("", "unit", ulidAt(1), 1);
    addRow("L1", "", ulidAt(2), 1);
    addRow("L1", "unit", "", 1);
    ASSERT_TRUE(m_context->save());

    // The cutoff at +5 s lies before t1 at +10 s, so no unit row is old enough to be an anchor and
    // nothing goes.
    EXPECT_EQ(m_store->sweepSupersededValuesBefore(base.addSecs(5)), 0u);
    // At +25 s the newest unit row before the cutoff is t2 at +20 s, which becomes the anchor.
    // Only t1 at +10 s is older than it, hence one deletion; t3 at +30 s lies after the cutoff.
    EXPECT_EQ(m_store->sweepSupersededValuesBefore(base.addSecs(25)), 1u);
    QStringList left;
    for (const auto &row : rows())
        left.append(row->identifier() + "@" + row->recordIdentifier());
    EXPECT_FALSE(left.contains("unit@" + t1));
    EXPECT_TRUE(left.contains("unit@" + t2)); // the anchor, a tombstone, stays
    EXPECT_TRUE(left.contains("unit@" + t3));
    EXPECT_TRUE(left.contains("single@" + t1));
    // Repeating the sweep finds nothing more, because the anchor is now the oldest row of its
    // group.
    EXPECT_EQ(m_store->sweepSupersededValuesBefore(base.addSecs(25)), 0u);

    // Unlike the sweep, the reap spares no anchor: values, tombstones and incomplete rows of L1
    // all go.
    m_store->reapValuesForLayoutItemIdentifiers({"L1"});
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(rows("").size(), 0); // an empty identifier matches no action
}

TEST_F(OptionsStoreTest, AFailedSaveRollsEverythingBack)
{
    const auto unit = option({{"identifier", "unit"}, {"type", "string"}});
    // A first value is saved successfully, so the rollback has an earlier state to return to.
    ASSERT_TRUE(set("km", *unit).first);
    const QString before = digest("L1");
    m_failing->failSaves = true;
    const auto [success, message] = set("mi", *unit);
    // Cleared before the checks, so the failure is limited to the one set() call.
    m_failing->failSaves = false;
    EXPECT_FALSE(success);
    // The store's own message comes first and the cause from FailingSaveStore follows after "; ".
    EXPECT_EQ(message, QStringLiteral("Failed to save option value.; disk full"));
    // If the new row or the changed digest stayed pending in the context, the next successful save
    // would write the value that was reported as failed.
    EXPECT_FALSE(m_context->hasChanges());
    EXPECT_EQ(rows().size(), 1);
    EXPECT_EQ(m_store->currentValueForOption(*unit, "L1"), QVariant(QStringLiteral("km")));
    EXPECT_EQ(digest("L1"), before);
    ASSERT_FALSE(m_log.lines().isEmpty());
    EXPECT_TRUE(m_log.lines().last().startsWith(
        QStringLiteral("[ERROR] KesOptionsStore: Failed to save option value: ")));
}

TEST(KesOptionRowsTest, NewestRowAndSupersededRows)
{
    // The smallest row the two helpers can work on. They are templates, so neither a store nor a
    // context is needed here; the newest-row lookup calls recordIdentifier() on the element.
    struct Row {
        QString key;
        QString record;
        QString recordIdentifier() const { return record; }
    };
    using RowPtr = std::shared_ptr<Row>;
    const QList<RowPtr> rows = {std::make_shared<Row>(Row{"a", "01b"}),
                                std::make_shared<Row>(Row{"a", "01c"}), std::make_shared<Row>(Row{"a", ""}),
                                std::make_shared<Row>(Row{"a", "01c"})};
    // Two rows share the highest identifier "01c". Shared pointers compare by address, so this
    // checks that the first of them wins, not merely an equal row; the row without an identifier
    // loses to the others.
    EXPECT_EQ(KesNewestRowByRecordIdentifier(rows), rows[1]);
    EXPECT_EQ(KesNewestRowByRecordIdentifier(QList<RowPtr>{}), nullptr);
    // Record identifiers without a readable time never anchor a group.
    const QList<RowPtr> unreadable = {std::make_shared<Row>(Row{"a", "zz"}),
                                      std::make_shared<Row>(Row{"a", "zzz"})};
    // Both rows have the same key and "zz" sorts before "zzz", but neither yields a time to hold
    // against the cutoff. Without an anchor nothing counts as superseded, so such rows are kept.
    EXPECT_TRUE((KesSupersededRowsBefore<RowPtr>(
                     unreadable, [](const RowPtr &r) { return r->key; },
                     [](const RowPtr &r) { return r->record; }, QDateTime::currentDateTimeUtc()))
                    .isEmpty());
}

} // namespace
