// The extensions sheet's rows as the pane builds them from the providers, the layout and the updater,
// and the new-instance edit.

#include "Kes/actionspane/KesPrefsActionsSheetConfiguration.h"

#include "Kes/actions/provider/KesActionProviderIdentifiers.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/shell/KesPrefsServices.h"

#include "ActionsPaneTestSupport.h"

#include <gtest/gtest.h>

namespace {

class RowsServices final : public KesPrefsServices, public KesPrefsActionProviderSource {
public:
    QString prefsAccessibilityInfoText() const override { return {}; }
    QString prefsAccessibilityInfoSymbol() const override { return {}; }
    QAction *prefsDebugConsoleMenuItem(QObject *) override { return nullptr; }
    QAction *prefsDeveloperSettingsMenuItem(QObject *) override { return nullptr; }
    QAction *prefsIconPickerMenuItem(QObject *) override { return nullptr; }
    QAction *prefsQuitMenuItem(QObject *) override { return nullptr; }
    void prefsOpenSoftwareUpdate() override {}
    std::shared_ptr<const KesLayoutSnapshot> prefsLayoutSnapshot() const override { return nullptr; }
    QList<KesActionProviderPtr> prefsActionProviders() const override { return providers; }
    // Linear scan in list order, so the first provider with the identifier wins; an unknown
    // identifier gives null.
    KesActionProviderPtr prefsActionProviderWithIdentifier(const QString &identifier) const override
    {
        for (const auto &provider : providers)
            if (provider->identifier() == identifier)
                return provider;
        return nullptr;
    }
    KesLayoutEditResultPtr prefsApplyLayoutEdit(const KesLayoutEditConstPtr &, KesErrorPtr *) override
    {
        return nullptr;
    }
    KesResolvedActionItemPtr prefsResolvedActionItemWithLayoutItemIdentifier(const QString &) const override
    {
        return nullptr;
    }
    std::shared_ptr<KesExtensionUpdating> prefsExtensionUpdater() const override { return nullptr; }
    bool prefsICloudSyncEnabled() const override { return false; }
    void prefsSetICloudSyncEnabled(bool) override {}
    std::optional<QString> prefsICloudUnavailableMessage() const override { return std::nullopt; }
    double prefsCleanupHorizonSeconds() const override { return 0; }
    std::shared_ptr<KesUpdatesController> prefsUpdatesController() const override { return nullptr; }

    // Public so that the fixture can fill it directly. Its order matters: the expected rows follow
    // it, and SetUp picks the copy provider by position 0.
    QList<KesActionProviderPtr> providers;
};

/// "identifier | subtitle | rank | flags" with n(ew instance), s(ource), v(erified), u(pdate), w(eb).
QString describe(const KesPrefsExtensionRowInfo &row)
{
    // Each flag keeps its own position and shows a dash when unset, so a verified extension with
    // an update and a web page reads "--vuw" and a row with nothing to offer reads "-----".
    QString flags;
    flags += row.canNewInstance() ? "n" : "-";
    flags += row.canViewSource() ? "s" : "-";
    flags += row.isSigned() ? "v" : "-";
    flags += row.updateAvailable() ? "u" : "-";
    flags += row.hasWebPage() ? "w" : "-";
    // The no-rank sentinel is spelled out as a word, so the expected strings don't depend on its
    // number.
    const QString rank =
        row.sortRank() == KesPrefsExtensionRowInfo::kNoRank ? "none" : QString::number(row.sortRank());
    return QStringLiteral("%1 | %2 | %3 | %4").arg(row.providerIdentifier(), row.subtitle(), rank, flags);
}

// Builds one sheet configuration over a fixed clock, seven providers, a small layout and hand-made
// provenance records. The tests only read from it, and SetUp runs afresh for each of them.
class KesPrefsActionsSheetConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The subtitles give ages relative to now, so the clock is pinned to m_now. Without this
        // "Installed 1 day ago" would change with the day the test runs.
        KesPrefsControls::setClockForTesting([this] { return m_now; });
        const QString copy = KesActionProviderIdentifiers::builtInIdentifierForName("copy");
        const QString search = KesActionProviderIdentifiers::builtInIdentifierForName("search");
        // Copy has to stay first, because it is fetched below as element 0. The title is the part
        // after the last dot: "com.example.one" becomes "one".
        for (const QString &id :
             {copy, search, QString("com.example.one"), QString("com.example.three"),
              QString("com.example.auto"), QString("com.example.unused"), QString("com.example.waiting")})
            m_services->providers.append(std::make_shared<PaneTestProvider>(id, id.section('.', -1)));
        // The verified switch sets origin kind, verification and origin URL together, so a
        // verified record yields both the v and the w flag and an unverified one neither.
        auto record = [](KesInstallMethod method, const QDateTime &date, bool verified) {
            KesProviderProvenance p;
            p.originKind = verified ? KesProviderOriginKind::Directory : KesProviderOriginKind::UserGenerated;
            p.verificationKind =
                verified ? KesProviderVerificationKind::Verified : KesProviderVerificationKind::Unsigned;
            p.hasInstallationRecord = true;
            p.installationMethod = method;
            p.installationDate = date;
            if (verified)
                p.originURL = QUrl("https://kestrix.example/extensions/x/abc");
            return p;
        };
        // Ten seconds before the pinned clock is recent enough to read "just now"; the next
        // record, a full day back, reads "1 day ago".
        m_records.insert("com.example.one", record(KesInstallMethod::File, m_now.addSecs(-10), false));
        m_records.insert("com.example.three", record(KesInstallMethod::Snippet, m_now.addDays(-1), false));
        m_records.insert("com.example.auto", record(KesInstallMethod::AutoUpdate, m_now.addDays(-2), true));
        m_records.insert("com.example.waiting",
                         record(KesInstallMethod::AutoUpdate, m_now.addDays(-3), true));

        m_source->providers.insert(copy, m_services->providers.at(0));
        // The layout fixes the instance counts: com.example.three has three actions, two of them
        // inside the folder, while the search built-in and com.example.unused have none. That
        // difference between the last two shows that a built-in keeps its row at zero and an
        // extension doesn't.
        const KesLayoutSnapshot snapshot(
            {action("c", copy, "Copy"), action("o1", "com.example.one", "One"),
             folder("f", "F",
                    {action("t1", "com.example.three", "T1"), action("t2", "com.example.three", "T2")}),
             action("t3", "com.example.three", "T3"), action("a1", "com.example.auto", "A"),
             action("w1", "com.example.waiting", "W")});
        m_tree = std::make_unique<KesPrefsLayoutTree>(snapshot, m_source);
        // The tree is handed over as a getter of a raw pointer, so the fixture keeps ownership and
        // must keep the tree alive while the configuration can ask for it.
        m_configuration =
            std::make_unique<KesPrefsActionsSheetConfiguration>(*m_services, [this] { return m_tree.get(); });
        // Recorded identifiers get their hand-made provenance; copy, search and com.example.unused
        // have no record and fall through to what is derived from the provider itself.
        m_configuration->setProvenanceSource(
            [this](const std::shared_ptr<const KesActionProvider> &provider, const QString &identifier) {
                return m_records.contains(identifier)
                           ? m_records.value(identifier)
                           : KesProviderProvenance::provenanceForProvider(provider, identifier);
            });
        // Only this identifier has an update pending. Its row then says "Update available" in
        // place of the "Updated 2 days ago" form that com.example.auto shows.
        m_configuration->setUpdatesSource([] { return QSet<QString>{"com.example.waiting"}; });
    }
    // The clock function captures the fixture, so it must be removed before the fixture goes away;
    // otherwise a later reading would call into a destroyed object.
    void TearDown() override { KesPrefsControls::setClockForTesting(nullptr); }

    QDateTime m_now = QDateTime(QDate(2026, 12, 27), QTime(12, 0), Qt::UTC);
    std::shared_ptr<RowsServices> m_services = std::make_shared<RowsServices>();
    std::shared_ptr<FakeProviderSource> m_source = std::make_shared<FakeProviderSource>();
    QHash<QString, KesProviderProvenance> m_records;
    std::unique_ptr<KesPrefsLayoutTree> m_tree;
    // Declared after the tree and the services, so it is destroyed before them.
    std::unique_ptr<KesPrefsActionsSheetConfiguration> m_configuration;
};

TEST_F(KesPrefsActionsSheetConfigurationTest, ExtensionRowsTellOriginInstancesAndUpdates)
{
    QStringList rows;
    for (const auto &row : m_configuration->extensionRowInfos())
        rows.append(describe(*row));
    // Rows come in provider order, not by rank: copy with rank 4 stands before search with rank 1.
    // The instance count appears for 0 and 3 but is left out for exactly one, as with copy and
    // com.example.one.
    EXPECT_EQ(rows, QStringList({
                        "app.kestrix.builtin.copy | Built-in | 4 | -----",
                        // A built-in the user removed keeps its row, and a first instance can be made.
                        "app.kestrix.builtin.search | Built-in \u00B7 0 instances | 1 | n----",
                        "com.example.one | Installed just now | none | -----",
                        "com.example.three | Installed 1 day ago \u00B7 3 instances | none | -----",
                        "com.example.auto | Updated 2 days ago | none | --v-w",
                        "com.example.waiting | Update available | none | --vuw",
                        // com.example.unused: installed, no action in the layout, no row.
                    }));
    // The pending update replaces the date in the subtitle only; the sort date is still the
    // recorded one, three days back. Copy has no installation record, hence an invalid date.
    const auto waiting = m_configuration->extensionRowInfos().last();
    EXPECT_EQ(waiting->sortDate(), m_now.addDays(-3));
    EXPECT_FALSE(m_configuration->extensionRowInfos().first()->sortDate().isValid());
}

TEST_F(KesPrefsActionsSheetConfigurationTest, ActionItemsAreThePreOrderRowsOfTheProvider)
{
    QStringList ids;
    for (const auto &item : m_configuration->actionItemsForProviderIdentifier("com.example.three"))
        ids.append(item->layoutItemIdentifier());
    // The folder stands before t3 in the layout, so its children t1 and t2 come first.
    EXPECT_EQ(ids, QStringList({"t1", "t2", "t3"}));
    EXPECT_TRUE(m_configuration->actionItemsForProviderIdentifier("").isEmpty());
}

TEST_F(KesPrefsActionsSheetConfigurationTest, ANewInstanceIsTheCanonicalActionOnlyForAProviderNotInTheLayout)
{
    // The last argument agrees with the layout from SetUp: com.example.unused has no action there,
    // com.example.three has three.
    const KesPrefsProviderInfo unused("com.example.unused", "unused", nullptr, std::nullopt, false);
    const KesPrefsProviderInfo used("com.example.three", "three", nullptr, std::nullopt, true);
    // One edit targets folder "f" at index 2, the other passes a null parent and index 0; the kind
    // is the same for both.
    const auto first = m_configuration->newInstanceEditForProviderInfo(unused, "f", 2);
    const auto further = m_configuration->newInstanceEditForProviderInfo(used, QString(), 0);
    ASSERT_TRUE(first && further);
    EXPECT_EQ(first->kind(), further->kind()); // both create an action (kind 3)
    EXPECT_TRUE(first->canonical());
    EXPECT_FALSE(further->canonical());
    EXPECT_EQ(first->providerIdentifier(), "com.example.unused");
    // Without a provider identifier there is nothing to instantiate, so no edit is returned.
    EXPECT_FALSE(m_configuration->newInstanceEditForProviderInfo(
        KesPrefsProviderInfo(QString(), QString(), nullptr, std::nullopt, false), QString(), 0));
    EXPECT_EQ(m_configuration->homePageForProviderIdentifier("com.example.auto"),
              QUrl("https://kestrix.example/extensions/x/abc"));
    // This record is unverified and carries no origin URL, so there is no home page to give.
    EXPECT_FALSE(m_configuration->homePageForProviderIdentifier("com.example.one"));
}

} // namespace
