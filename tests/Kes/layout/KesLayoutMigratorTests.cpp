// The first layout on a real store: the order it is made in, what it keeps of older settings (enable
// switches, icon-or-text choices, option values and secrets), and what happens to the providers whose
// row cannot be made or saved.

#include "KesLayoutEditTestSupport.h"

#include "Kes/extensions/KesBuiltinsRegistry.h"
#include "Kes/extensions/KesExtensionOption.h"
#include "Kes/extensions/KesKeychainHelper.h"
#include "Kes/extensions/KesOptionsStore.h"
#include "Kes/layout/KesLayoutMigrator.h"
#include "Kes/shell/core/KesErrors.h"
#include "Platform/keychain/fake/MemoryKeychain.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

namespace {

// Older identifier prefix. The names in "CombinedItemOrder" are short, so "lookup" there shows up
// in the failure log as com.harrowind.kestrix.builtin-lookup, and the "extension#...#showicon"
// settings of the built-ins use the same form.
const QString kLegacyBuiltin = QStringLiteral("com.harrowind.kestrix.builtin-");

// Current identifier form, the one stored in migrated rows: builtin("copy") gives
// app.kestrix.builtin.copy. Expected rows use this form while expected failures use the older one.
QString builtin(const QString &name)
{
    return QStringLiteral("app.kestrix.builtin.") + name;
}

class LayoutMigratorTest : public KesLayoutStoreTest {
protected:
    // The build's resources, so that extension options can be read.
    platform::ScopedMainBundle m_resources{std::make_shared<platform::FakeBundle>(
        QVariantMap{{QStringLiteral("HVAppInfoProviderClass"), KesAppInfo::className()}},
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestrix"))};

    // The host and the migrator are built on the inherited m_store, so the base set-up has to run
    // first. The in-memory keychain is shared before a migration can start, which keeps secrets
    // out of the desktop's keyring.
    void SetUp() override
    {
        KesLayoutStoreTest::SetUp();
        platform::Keychain::setShared(m_keychain);
        m_host = std::make_shared<kestest::TestLayoutHost>(m_store);
        m_migrator = std::make_unique<KesLayoutMigrator>(m_store, m_host);
    }
    void TearDown() override
    {
        // Secret writes finish in the background. They are drained while the in-memory keychain is
        // still the shared one, because after setShared(nullptr) a late write would go to the
        // desktop's own keychain.
        KesKeychainHelper::waitForPendingWritesForTesting();
        kestest::pumpFor(10);
        platform::Keychain::setShared(nullptr);
        // Released in reverse order of creation, the migrator before the host it was given, and
        // both before the base class tears down the store.
        m_migrator.reset();
        m_host.reset();
        KesLayoutStoreTest::TearDown();
    }

    void addBuiltin(const QString &name)
    {
        // The last argument ties the provider to its older identifier, which is how an entry such
        // as "copy" in the old order finds app.kestrix.builtin.copy. The empty braces mean no
        // options.
        m_host->addProvider(builtin(name), name, false, {}, kLegacyBuiltin + name);
    }
    /// "provider@key" of every root row in layout order, with "-off" for a disabled row and "/mode" for a
    /// stored presentation mode.
    QStringList rootRows() const
    {
        // A disabled search at 4000 reads "app.kestrix.builtin.search@4000-off", and a copy with
        // mode 2 at 2000 reads "app.kestrix.builtin.copy@2000/2". Mode 0 adds nothing, so a row
        // without a stored choice has no slash.
        QStringList rows;
        for (const Item &row : m_store->rootLayoutItems()) {
            QString text = row->providerIdentifier() + "@" + row->sortKey().toString();
            if (!row->enabled())
                text += "-off";
            if (row->presentationMode())
                text += "/" + QString::number(row->presentationMode());
            // Checked here so that each comparison of rows also proves what the text leaves out: a
            // migrated row is canonical, is an action (kind 1) and has no name of its own. These
            // are EXPECTs because ASSERT cannot be used in a function that returns a value.
            EXPECT_TRUE(row->canonical());
            EXPECT_EQ(row->kind(), 1);
            EXPECT_TRUE(row->name().isNull());
            rows.append(text);
        }
        return rows;
    }
    QStringList failures() const
    {
        // Keeps the order of logging, which the tests compare as well. section(..., 1) drops
        // whatever the logger put before the marker and keeps the full rest of the line.
        QStringList lines;
        for (const QString &line : m_log.lines()) {
            if (line.contains("Action Layout migration failure: "))
                lines.append(line.section("Action Layout migration failure: ", 1));
        }
        return lines;
    }
    // Builds the option through the real parser. A bad config records a failure but does not stop
    // the test and yields null, so callers must check the result before using it.
    static KesExtensionOptionPtr option(const QVariantMap &config)
    {
        KesErrorPtr error;
        const auto list = KesExtensionOption::optionsWithConfig(QVariantList{config}, nullptr, &error);
        EXPECT_TRUE(list) << KesErrorChainDescription(error).toStdString();
        return list ? list->first() : nullptr;
    }

    std::shared_ptr<platform::MemoryKeychain> m_keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<kestest::TestLayoutHost> m_host;
    std::unique_ptr<KesLayoutMigrator> m_migrator;
};

TEST_F(LayoutMigratorTest, MakesOneRootActionPerProviderInTheOlderOrderThenByIdentifier)
{
    // Keys go up by 1000 per row made, so a name without a provider leaves no gap. In the order
    // "copy", "ext-com.example.ext", "openmail", spelling still leads at 1000, copy gets 2000 and
    // the extension 3000. An "ext-" entry names an extension and a bare name a built-in.
    // "openmail" gives neither a row nor a log line.
    const struct {
        const char *name;
        std::optional<QStringList> order; ///< stored "CombinedItemOrder"; none: the registered default
        QVariantMap defaults;
        QStringList rows;
        QStringList failures;
    } cases[] = {
        {"a fresh store takes the built-ins' default order",
         std::nullopt,
         {},
         {builtin("spelling") + "@1000", builtin("search") + "@2000", builtin("copy") + "@3000",
          builtin("paste") + "@4000", "com.example.ext@5000", "com.example.zed@6000"},
         {"Action being migrated com.harrowind.kestrix.builtin-lookup has no installed provider.",
          "Action being migrated com.harrowind.kestrix.builtin-revealfile has no installed provider.",
          "Action being migrated com.harrowind.kestrix.builtin-cut has no installed provider.",
          "Action being migrated com.harrowind.kestrix.builtin-openlink has no installed provider."}},
        {"the named ones first, the others by identifier",
         QStringList{"copy", "ext-com.example.ext", "openmail"},
         {},
         {builtin("spelling") + "@1000", builtin("copy") + "@2000", "com.example.ext@3000",
          builtin("paste") + "@4000", builtin("search") + "@5000", "com.example.zed@6000"},
         {}},
        {"an empty order still has spelling first",
         QStringList{},
         {},
         {builtin("spelling") + "@1000", builtin("copy") + "@2000", builtin("paste") + "@3000",
          builtin("search") + "@4000", "com.example.ext@5000", "com.example.zed@6000"},
         {}},
        {"a provider that is gone is logged and left out",
         QStringList{"ext-com.example.gone", "zed"},
         {},
         {builtin("spelling") + "@1000", builtin("copy") + "@2000", builtin("paste") + "@3000",
          builtin("search") + "@4000", "com.example.ext@5000", "com.example.zed@6000"},
         {"Action being migrated com.harrowind.kestrix.builtin-zed has no installed provider.",
          "Action being migrated com.example.gone has no installed provider."}},
        {"enable switches and the icon-or-text choice of cut, copy and paste",
         QStringList{},
         {{"enable-action-search", false},
          {"enable-action-copy", true},
          {"extension#com.harrowind.kestrix.builtin-copy#showicon", false},
          {"extension#com.harrowind.kestrix.builtin-paste#showicon", true},
          {"extension#com.harrowind.kestrix.builtin-search#showicon", false}},
         {builtin("spelling") + "@1000", builtin("copy") + "@2000/2", builtin("paste") + "@3000/1",
          builtin("search") + "@4000-off", "com.example.ext@5000", "com.example.zed@6000"},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // New defaults for each case, so that a switch or order stored by one case cannot reach
        // the next.
        auto defaults =
            std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
        XVDefaults::setDefaultsForTesting(defaults);
        QVariantList registered;
        for (const QString &name : KesBuiltinsRegistry::defaultProviderOrder())
            registered.append(name);
        // Registered values are a fallback beneath stored ones. With no stored order the
        // built-ins' list applies, while a stored empty list hides it, which is what separates the
        // first case from the third.
        defaults->registerDefaults({{"CombinedItemOrder", registered}});
        if (c.order)
            defaults->setObject(QVariant(QVariantList(c.order->cbegin(), c.order->cend())),
                                "CombinedItemOrder");
        for (auto it = c.defaults.cbegin(); it != c.defaults.cend(); ++it)
            defaults->setObject(it.value(), it.key());
        m_host = std::make_shared<kestest::TestLayoutHost>(m_store);
        // Added out of order on purpose of the check: paste before copy here and zed before ext
        // below, so the expected sorting by identifier cannot come from the order of registration.
        for (const char *name : {"search", "paste", "copy", "spelling"})
            addBuiltin(name);
        m_host->addProvider("com.example.zed", "Zed", true);
        m_host->addProvider("com.example.ext", "Ext", true);
        m_migrator = std::make_unique<KesLayoutMigrator>(m_store, m_host);
        // The log gathers lines across cases, and failures() must see those of this case alone.
        m_log.log().clear();

        m_migrator->migrateLegacyActionLayoutIfNeeded();
        EXPECT_EQ(rootRows(), c.rows);
        EXPECT_EQ(failures(), c.failures);
        // The migrator has to save its own work; nothing may be left pending in the context.
        EXPECT_FALSE(m_context->hasChanges());

        // Once there is a layout, the migrator leaves it alone.
        const auto before = kestest::databaseDigest(storePath());
        m_migrator->migrateLegacyActionLayoutIfNeeded();
        EXPECT_EQ(kestest::databaseDigest(storePath()), before);
        // All cases share one store. The next case can migrate, and start again at 1000, because
        // trashed rows do not count as a layout.
        for (const Item &row : m_store->rootLayoutItems())
            trash(row);
        save();
    }
}

TEST_F(LayoutMigratorTest, AProviderWhoseRowFailsLeavesItsPlaceToTheNext)
{
    // An empty order puts the providers in order of identifier. Copy takes 1000 and a 2000; b
    // fails at 3000 and c is refused, so d gets 3000.
    XVDefaults::defaults().setObject(QVariantList{}, "CombinedItemOrder");
    addBuiltin("copy");
    m_host->addProvider("com.example.a", "A", true);
    m_host->addProvider("com.example.b", "B", true);
    m_host->addProvider("com.example.c", "C", false); // not an installed extension
    m_host->addProvider("com.example.d", "D", true);
    m_host->addProvider(QString(), "Nameless", true);
    {
        // The condition matches the row of b alone, and the block ends the fault before the later
        // checks.
        kestest::FailingSaves failing(storePath(), "LayoutItem", "NEW.providerIdentifier = 'com.example.b'");
        ASSERT_TRUE(failing.installed());
        m_migrator->migrateLegacyActionLayoutIfNeeded();
    }
    EXPECT_EQ(rootRows(),
              (QStringList{builtin("copy") + "@1000", "com.example.a@2000", "com.example.d@3000"}));
    const QStringList lines = failures();
    ASSERT_EQ(lines.size(), 4) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[0],
              "Action being migrated com.harrowind.kestrix.builtin-spelling has no installed provider.");
    EXPECT_EQ(lines[1], "Action being migrated ext- has no action template identifier.");
    // Just the start is compared, as the text after "; " comes from the underlying save error.
    EXPECT_TRUE(lines[2].startsWith("Failed to save migrated action com.example.b.; "))
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], "Extension action being migrated com.example.c has no installed Extension provider.");

    // No identifier for a row: nothing made, the error says so.
    m_migrator->setIdentifierMaker([] { return QString(); });
    KesErrorPtr error;
    // Called directly because the store now has a layout, which migrateLegacyActionLayoutIfNeeded
    // would leave alone.
    EXPECT_FALSE(m_migrator->createMigratedRootActionLayoutItemForProviderIdentifier(builtin("copy"), "copy",
                                                                                     0, &error));
    EXPECT_EQ(kestest::errorText(error), "Failed to generate ULID.");
}

TEST_F(LayoutMigratorTest, OlderOptionValuesAndSecretsComeAlongAndAFailedValueKeepsTheRow)
{
    XVDefaults::defaults().setObject(QVariantList{"ext-com.example.ext"}, "CombinedItemOrder");
    // One option of each kind that is treated differently: string and boolean values become stored
    // rows, a secret moves within the keychain, and a password is not carried over.
    const auto unit = option({{"identifier", "unit"}, {"type", "string"}});
    const auto flag = option({{"identifier", "flag"}, {"type", "boolean"}});
    const auto password = option({{"identifier", "pw"}, {"type", "password"}});
    const auto token = option({{"identifier", "token"}, {"type", "secret"}});
    ASSERT_TRUE(unit && flag && password && token);
    m_host->addProvider("com.example.ext", "Ext", true, {unit, flag, password, token});
    m_host->addProvider("com.example.next", "Next", true, {unit});
    auto &defaults = XVDefaults::defaults();
    // Older values sit under "extension#", the provider's identifier, "#" and the option's
    // identifier.
    defaults.setObject("mi", "extension#com.example.ext#unit");
    defaults.setObject(false, "extension#com.example.ext#flag");
    defaults.setObject("never", "extension#com.example.ext#pw");
    defaults.setObject("yd", "extension#com.example.next#unit");
    // Older versions kept it under the option's key, on this machine only.
    m_keychain->add(KesKeychainHelper::kService, "extension#com.example.ext#token", false, "old", "s3cret");
    {
        // The second provider's value cannot be saved: its row stays, with its place.
        kestest::FailingSaves failing(storePath(), "OptionValue", "NEW.stringValue = 'yd'");
        ASSERT_TRUE(failing.installed());
        m_migrator->migrateLegacyActionLayoutIfNeeded();
        KesKeychainHelper::waitForPendingWritesForTesting();
        kestest::pumpFor(10);
    }
    // The second row keeps 2000 although its value failed, unlike a row that cannot be saved
    // itself, which gives up its place.
    ASSERT_EQ(rootRows(), (QStringList{"com.example.ext@1000", "com.example.next@2000"}));
    // Row identifiers are made during migration, so they are read back here; option values are
    // looked up by them.
    const QString ext = m_store->rootLayoutItems().at(0)->identifier();
    const QString next = m_store->rootLayoutItems().at(1)->identifier();
    KesOptionsStore options(m_context);
    EXPECT_EQ(options.currentValueForOption(*unit, ext), QVariant("mi"));
    EXPECT_EQ(options.currentValueForOption(*flag, ext), QVariant(false));
    EXPECT_EQ(options.currentValueForOption(*token, ext), QVariant("s3cret"));
    // The two are unit and flag. The token's value is in the keychain, so it has no row either.
    EXPECT_EQ(options.optionValuesForLayoutItemIdentifier(ext).size(), 2) << "no row for the password";
    EXPECT_FALSE(m_store->rootLayoutItems().at(0)->optionDigest().isEmpty());
    // The rejected "yd" must not linger in the shared context; the option reads as if nothing had
    // been stored.
    EXPECT_EQ(options.currentValueForOption(*unit, next), QVariant(""));
    const QStringList lines = failures();
    // One line for the absent spelling provider and one for "yd". Leaving out the password is not
    // logged as a failure.
    ASSERT_EQ(lines.size(), 2) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[0],
              "Action being migrated com.harrowind.kestrix.builtin-spelling has no installed provider.");
    EXPECT_TRUE(lines[1].startsWith("Failed to save option value.; ")) << lines[1].toStdString();
}

} // namespace
