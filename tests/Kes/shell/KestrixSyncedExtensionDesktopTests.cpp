// An unsigned extension another machine installed reaches the running program through the sync folder:
// the program asks the user (here through the accessibility bus, which carries its widgets in the test
// desktop) before the extension runs on this machine, and records the answer in this machine's settings.

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include "Kes/extensions/KesExtensionStaticConfigLoader.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageInstallContext.h"
#include "Kes/extensions/KesPackageLoader.h"
#include "Kes/extensions/KesRuntimeFolders.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Kes/shell/core/KesCoreDataManager.h"
#include "Kes/shell/core/KesStoreModel.h"
#include "Platform/plist/PropertyList.h"
#include "Platform/store/PersistentContainer.h"
#include "Platform/store/linux/FolderStoreMirrorService.h"
#include "XVKit/XVUIElement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

constexpr int kGuardMs = 90000; // only guards against a hang

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Keeps the mirror it makes, so that the test can run it.
class KeepingService : public platform::FolderStoreMirrorService {
public:
    using FolderStoreMirrorService::FolderStoreMirrorService;
    std::shared_ptr<platform::StoreMirror> makeMirror(const platform::StoreMirrorOptions &options) override
    {
        last = std::dynamic_pointer_cast<platform::FolderStoreMirror>(
            FolderStoreMirrorService::makeMirror(options));
        return last;
    }
    std::shared_ptr<platform::FolderStoreMirror> last;
};

QString screenshot(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(dir);
    const QString path = dir + s("/") + name + s(".png");
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(path);
    return path;
}

/// The visible element of the process whose role and title match, searched over the bus.
XVUIElementRef findInApp(qint64 pid, const QString &role, const QString &title, int timeoutMs)
{
    XVUIElementRef found;
    kestest::pumpUntil(
        [&] {
            const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(pid));
            if (!app)
                return false;
            app->enumerateDescendentsToDepth(
                12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *stop) {
                    if (e->role() == role && e->title() == title) {
                        found = e;
                        *stop = true;
                    }
                });
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

/// Every text the process shows in static texts right now, joined by newlines.
QString shownTexts(qint64 pid)
{
    QStringList texts;
    if (const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(pid)))
        app->enumerateDescendentsToDepth(
            12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *) {
                if (e->role() == QLatin1String("AXStaticText")) {
                    const QString value = e->stringAttributeWithName(QStringLiteral("AXValue"));
                    texts << (value.isEmpty() ? e->title() : value);
                }
            });
    return texts.join(QLatin1Char('\n'));
}

class KestrixSyncedExtensionDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(m_program).isExecutable()) << "build the Kestrix target first";
    }
    void TearDown() override
    {
        platform::StoreMirrorService::install(m_previousService);
        if (m_kestrix.state() == QProcess::Running) {
            m_kestrix.terminate();
            if (!m_kestrix.waitForFinished(kGuardMs))
                m_kestrix.kill();
        }
        readOutput();
        if (HasFailure())
            std::cerr << m_output.toStdString() << std::endl;
    }

    /// Another machine installs the unsigned extension "Planted" and exports it to the folder.
    void installOnAnotherMachine()
    {
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
        KesRuntimeFolders::setRuntimeRootForTesting(kestest::makeTempDir());
        auto service = std::make_shared<KeepingService>([this] { return m_folder; }, m_mirrorSettings());
        platform::StoreMirrorService::install(service);
        auto container = std::make_shared<platform::PersistentContainer>(
            s("Kestrix"), KesStoreModel::modelNamed(s("Kestrix")));
        platform::StoreDescription description =
            platform::StoreDescription::file(kestest::makeTempDir() + s("/Kestrix.sqlite"));
        description.remoteChangeNotifications = true;
        description.mirrorOptions = platform::StoreMirrorOptions{s("iCloud.com.harrowind.kestrix")};
        container->setPersistentStoreDescription(description);
        KesErrorPtr error;
        ASSERT_TRUE(container->loadPersistentStores(&error)) << error->description().toStdString();
        ASSERT_TRUE(service->last);
        const auto context = container->viewContext();
        context->setTransactionAuthor(KesCoreDataManager::kTransactionAuthor);
        auto package = std::make_shared<KesPackage>();
        ASSERT_TRUE(package->addEntryWithPath(
            s("Config.ts"),
            "// #kestrix.name: Planted\n// #kestrix.identifier: com.example.planted\n"
            "export const actions = [{title: 'Planted', code(): string { return 'planted'; }}];\n",
            false));
        bool inserted = false;
        ASSERT_TRUE(KesPackageLoader::upsertExtensionFromPackage(
            package, context, &inserted, KesPackageInstallContext::contextWithInstallMethod(2, {}, {}),
            KesSignaturePolicyStrict, &error))
            << (error ? error->description().toStdString() : "");
        ASSERT_TRUE(context->save(&error)) << error->description().toStdString();
        ASSERT_TRUE(service->last->synchronize(&error)) << error->description().toStdString();
        container->removePersistentStores();
        KesRuntimeFolders::setRuntimeRootForTesting(QString());
        KesExtensionStaticConfigLoader::setShared(nullptr);
    }

    static platform::FolderStoreMirror::Settings m_mirrorSettings()
    {
        platform::FolderStoreMirror::Settings settings;
        settings.background = false;
        return settings;
    }

    void start()
    {
        ASSERT_TRUE(QDir().mkpath(m_home + s("/run")));
        QFile::setPermissions(m_home + s("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(QDir().mkpath(m_home + s("/config/kestrix")));
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::PropertyList::toData(
            QVariantMap{{s("EnableICloudSync"), true}, {s("SyncFolder"), m_folder}},
            platform::PropertyList::Format::Xml));
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(s("XDG_DATA_HOME"), m_home + s("/data"));
        env.insert(s("XDG_CACHE_HOME"), m_home + s("/cache"));
        env.insert(s("XDG_CONFIG_HOME"), m_home + s("/config"));
        env.insert(s("XDG_RUNTIME_DIR"), m_home + s("/run"));
        env.remove(s("QT_QPA_PLATFORM"));
        env.remove(s("KESTRIX_RESOURCE_DIR"));
        m_kestrix.setProcessEnvironment(env);
        m_kestrix.setProcessChannelMode(QProcess::MergedChannels);
        m_kestrix.start(m_program, {});
        ASSERT_TRUE(m_kestrix.waitForStarted(kGuardMs));
    }

    QString settingsPath() const { return m_home + s("/config/kestrix/com.harrowind.kestrix.plist"); }
    QVariantMap confirmedPackages() const
    {
        QFile file(settingsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return platform::PropertyList::fromData(file.readAll())
            .toMap()
            .value(s("ConfirmedExtensionPackages"))
            .toMap();
    }
    void readOutput() { m_output += m_kestrix.readAll(); }

    QString m_program = QCoreApplication::applicationDirPath() + s("/Kestrix");
    QString m_home = kestest::makeTempDir();
    QString m_folder = kestest::makeTempDir();
    std::shared_ptr<platform::StoreMirrorService> m_previousService =
        platform::StoreMirrorService::installed();
    QProcess m_kestrix;
    QByteArray m_output;
};

TEST_F(KestrixSyncedExtensionDesktop, AnUnsignedExtensionFromAnotherMachineRunsOnlyOnceConfirmed)
{
    installOnAnotherMachine();
    start();
    const QString button = s("Install \"Planted\"");
    const XVUIElementRef install = findInApp(m_kestrix.processId(), s("AXButton"), button, kGuardMs);
    readOutput();
    ASSERT_TRUE(install) << "the program asks before the extension runs\n" << m_output.toStdString();
    const QString text =
        s("\"Planted\" was installed on another machine that shares your sync folder, and has "
          "not run on this one.");
    ASSERT_TRUE(kestest::pumpUntil([&] { return shownTexts(m_kestrix.processId()).contains(text); }, 10000))
        << shownTexts(m_kestrix.processId()).toStdString();
    EXPECT_TRUE(findInApp(m_kestrix.processId(), s("AXButton"), s("Don't Install"), 5000));
    std::cerr << "screenshot: " << screenshot(s("synced-extension-question")).toStdString() << std::endl;
    readOutput();
    EXPECT_TRUE(
        m_output.contains("Extension com.example.planted arrived through sync and waits for confirmation"));
    EXPECT_TRUE(confirmedPackages().value(s("com.example.planted")).isNull()) << "not confirmed yet";

    install->performAction(QStringLiteral("AXPress"));
    EXPECT_TRUE(kestest::pumpUntil([&] { return !shownTexts(m_kestrix.processId()).contains(text); }, 10000))
        << "the question closes";
    EXPECT_TRUE(kestest::pumpUntil(
        [&] { return !confirmedPackages().value(s("com.example.planted")).toString().isEmpty(); }, 20000))
        << "the answer is kept in this machine's settings";
    EXPECT_EQ(m_kestrix.state(), QProcess::Running);
}

} // namespace
