#pragma once

// Declared extensions of every service kind, loaded as the program loads them (the kinds' makers
// installed, the program's extension services with the menu model), and their services performed in an
// action frame of a host whose package folder is on disk.

#include "Kes/actions/services/KesServiceKindMakers.h"
#include "Kes/actions/services/KesServicesExtensionImplementation.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/api/KesEventScriptObjects.h"
#include "Kes/shell/KesProgramExtensionServices.h"

#include "../../extensions/ExtensionTestSupport.h"
#include "../../runtime/OutsideScriptsFixture.h"
#include "../perform/PerformTestSupport.h"

#include "Platform/bundle/fake/FakeBundle.h"
#include "XVKit/HVAppInfo.h"

#include <QFile>

#include <optional>

namespace servicetest {

struct File {
    QString path;
    QByteArray data;
    bool executable = false;
};

/// A host of the package folder with both entitlements, or neither.
class ServiceHost : public runtimetest::PackageHost {
public:
    ServiceHost(const QString &folder, bool entitled) : PackageHost(folder, entitled), m_entitled(entitled) {}
    bool hasNetworkEntitlement() const override { return m_entitled; }

private:
    bool m_entitled;
};

class ServiceKindFixture : public extensiontest::ExtensionFixture {
protected:
    void SetUp() override
    {
        ExtensionFixture::SetUp();
        // Extensions may ask for a version ("Kestrix Version") up to this one.
        HVAppInfo::resetForTesting();
        // Mock events have no browser to ask.
        m_defaults.defaults().setBool(true, QStringLiteral("DisableBrowserInfoCapture"));
        KesInstallServiceKindMakers();
        m_program->useMenuModel();
        KesExtensionServices::setShared(m_program);
        KesEventScriptObjects::install();
        m_folder = kestest::makeTempDir();
    }
    void TearDown() override
    {
        KesEvent::setScriptObjectsMaker(nullptr);
        KesRemoveServiceKindMakers();
        ExtensionFixture::TearDown();
        m_bundle.reset();
        HVAppInfo::resetForTesting();
    }

    /// The extension of the configuration (JSON) and files; the files are also written to the host's
    /// folder, where the runner finds them.
    std::shared_ptr<KesExtension> declared(const QByteArray &config, const QList<File> &files = {},
                                           KesErrorPtr *error = nullptr)
    {
        auto package = std::make_shared<KesPackage>();
        EXPECT_TRUE(package->addEntryWithPath(QStringLiteral("Config.json"), config, false));
        for (const File &file : files) {
            EXPECT_TRUE(package->addEntryWithPath(file.path, file.data, file.executable));
            QFile disk(m_folder + QLatin1Char('/') + file.path);
            EXPECT_TRUE(disk.open(QIODevice::WriteOnly));
            disk.write(file.data);
            disk.close();
            if (file.executable)
                disk.setPermissions(disk.permissions() | QFileDevice::ExeOwner);
        }
        return extension(package, error);
    }
    /// The first top-level action's service.
    static KesServicePtr firstService(const std::shared_ptr<KesExtension> &extension)
    {
        const auto implementation = extension
                                        ? std::dynamic_pointer_cast<const KesServicesExtensionImplementation>(
                                              extension->implementation())
                                        : nullptr;
        return implementation && !implementation->menuItems().isEmpty()
                   ? implementation->menuItems().first()->service()
                   : nullptr;
    }
    /// The load error of the configuration, or "" when it loads.
    QString loadFailure(const QByteArray &config, const QList<File> &files = {})
    {
        KesErrorPtr error;
        const std::shared_ptr<KesExtension> made = declared(config, files, &error);
        return made ? QString() : (error ? error->localizedDescription() : QStringLiteral("(no error)"));
    }
    /// Performs the service for the event as a pressed action does, with the options' values, in an action
    /// frame of a host of the folder (with the 'script' and 'network' entitlements unless told).
    KesExecutionResultPtr perform(const KesServicePtr &service, const KesEventPtr &event,
                                  const QVariantMap &options = {}, bool entitled = true)
    {
        m_host = std::make_shared<ServiceHost>(m_folder, entitled);
        std::optional<KesExecutionResultPtr> result;
        // As the performer makes it: the event's `kestrix` object, methods on.
        const KesRuntimeFramePtr frame = KesRuntimeFrame::frameWithHost(
            m_host, KesRuntimePhase::Action, QStringLiteral("test"), event->methods());
        frame->setState(KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0));
        KesJSRuntime::sharedInstance().withFrame(frame, [&] {
            const QVariantMap input =
                KesServicesExtensionImplementation::callDictForEvent(event, *service, nullptr);
            service->performWithInput(input, options, event, nullptr,
                                      [&](const KesExecutionResultPtr &r) { result = r; });
        });
        EXPECT_TRUE(kestest::pumpUntil([&] { return result.has_value(); }, 20000));
        return result.value_or(nullptr);
    }
    static QString describe(const KesExecutionResultPtr &result)
    {
        return result ? QStringLiteral("%1 %2 [%3]")
                            .arg(result->status())
                            .arg(result->text(), result->failureReason())
                      : QStringLiteral("(no result)");
    }

    std::optional<platform::ScopedMainBundle> m_bundle{
        std::in_place, std::make_shared<platform::FakeBundle>(
                           QVariantMap{{QStringLiteral("CFBundleVersion"), QStringLiteral("5000")}},
                           platform::Bundle::main() ? platform::Bundle::main()->resourcePath() : QString())};
    std::shared_ptr<KesProgramExtensionServices> m_program = std::make_shared<KesProgramExtensionServices>();
    std::shared_ptr<ServiceHost> m_host;
    QString m_folder;
};

} // namespace servicetest
