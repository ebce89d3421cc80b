// A run that sets a secret option end to end (a snippet's configuration through the module, its options,
// the option values store on a store file, the desktop's keyring) leaves the secret in no log line, no
// file of the program's data, cache or settings folders (the store file and its journal, any runtime
// folder) and not in the clear in the keyring's own file.

#include "Kes/extensions/KesExtensionOption.h"
#include "Kes/extensions/KesKeychainHelper.h"
#include "Kes/extensions/KesOptionsStore.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageLoadResult.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/shell/core/KesErrors.h"
#include "Kes/shell/core/KesStoreTestSupport.h"

#include <QCoreApplication>

#include <QDirIterator>
#include <QFile>
#include <QUuid>

namespace {

/// Every file under the folder whose bytes contain the needle (in UTF-8 or UTF-16).
QStringList filesContaining(const QString &folder, const QString &needle)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const QByteArray utf16(reinterpret_cast<const char *>(needle.utf16()), needle.size() * 2);
        if (bytes.contains(needle.toUtf8()) || bytes.contains(utf16))
            found.append(path);
    }
    return found;
}

class SecretOptionRunTest : public KesStoreTest {
protected:
    // The build's resources (over the store fixture's bundle), so that the configuration module loads.
    platform::ScopedMainBundle m_resources{std::make_shared<platform::FakeBundle>(
        QVariantMap{{QStringLiteral("HVAppInfoProviderClass"), KesAppInfo::className()}},
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestrix"))};

    void SetUp() override
    {
        KesStoreTest::SetUp();
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
        platform::Keychain::setShared(nullptr); // the desktop's Secret Service
    }
    void TearDown() override
    {
        KesKeychainHelper::waitForPendingWritesForTesting();
        KesExtensionStaticConfigLoader::setShared(nullptr);
        KesStoreTest::TearDown();
    }
};

TEST_F(SecretOptionRunTest, TheSecretAppearsNowhereButTheKeyring)
{
    const QString secret = QStringLiteral("kx-secret-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString snippet = QStringLiteral("// #kestrix.name: Secret Demo\n"
                                           "// #kestrix.identifier: com.example.secret-demo\n"
                                           "// #kestrix.options:\n"
                                           "// #kestrix.  - identifier: apikey\n"
                                           "// #kestrix.    type: secret\n"
                                           "// #kestrix.  - identifier: unit\n"
                                           "// #kestrix.    type: string\n"
                                           "exports.action = (input, options) => options.apikey.length;\n");
    KesErrorPtr error;
    const KesPackageLoadResultPtr loaded = KesPackage::loadFromText(snippet, &error);
    ASSERT_TRUE(loaded) << KesErrorChainDescription(error).toStdString();
    QString message;
    const std::optional<QVariantMap> config =
        KesExtensionStaticConfigLoader::shared()->loadStaticConfigFromCandidates(
            {loaded->package()->packageFileWithPath(QStringLiteral("Config.js"))}, &message);
    ASSERT_TRUE(config) << message.toStdString();
    const auto options = KesExtensionOption::optionsWithConfig(
        config->value(KesTransform::std(QStringLiteral("Options"))), nullptr, &error);
    ASSERT_TRUE(options && options->size() == 2) << KesErrorChainDescription(error).toStdString();
    const KesExtensionOptionPtr apikey = options->at(0);

    auto manager = makeManager();
    const auto context = manager->managedObjectContext();
    for (const QString &identifier : {QStringLiteral("L1"), QStringLiteral("L2")}) {
        auto item = context->insert<KesdLayoutItem>();
        item->setIdentifier(identifier);
        item->setKind(1);
        item->setProviderIdentifier(QStringLiteral("com.example.secret-demo"));
    }
    ASSERT_TRUE(context->save());
    KesOptionsStore store(context);

    bool done = false;
    bool stored = false;
    store.setCurrentValue(secret, *apikey, QStringLiteral("L1"), [&](bool success, KesErrorPtr) {
        stored = success;
        done = true;
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return done; }, 15000));
    ASSERT_TRUE(stored);
    store.setCurrentValue(QStringLiteral("km"), *options->at(1), QStringLiteral("L1"), nullptr);
    EXPECT_EQ(store.currentValueForOption(*apikey, QStringLiteral("L1")), QVariant(secret));
    store.copyValuesFromLayoutItemIdentifier(QStringLiteral("L1"), QStringLiteral("L2"), *options);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(store.currentValueForOption(*apikey, QStringLiteral("L2")), QVariant(secret));
    manager.reset(); // closes the store file, so its journal is written back

    for (const QString &line : m_log.lines())
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        const QString folder = qEnvironmentVariable(variable);
        ASSERT_FALSE(folder.isEmpty()) << variable;
        EXPECT_EQ(filesContaining(folder, secret), QStringList()) << variable;
    }
    EXPECT_TRUE(QFile::exists(storePath()));
    const QString keyrings = qEnvironmentVariable("KES_TEST_KEYRING_DIR");
    if (!keyrings.isEmpty())
        EXPECT_EQ(filesContaining(keyrings, secret), QStringList());

    store.deleteSecretValuesForLayoutItemIdentifiers({QStringLiteral("L1"), QStringLiteral("L2")});
    EXPECT_TRUE(KesKeychainHelper::passwordForIdentifier(QStringLiteral("item#L1#apikey"), true).isNull());
}

} // namespace
