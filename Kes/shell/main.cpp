// Kestrix: a status-bar utility that offers actions for the text the user selects.

#include "Kes/capture/KesClickDetector.h"
#include "Kes/shell/KesAppDelegate.h"
#include "Kes/shell/KesAppInfo.h"
#include "Kes/shell/KesConfig.h"
#include "Kes/shell/KesLaunchArguments.h"
#include "Kes/shell/KesQtAlerts.h"
#include "Kes/shell/KesScriptHarness.h"
#include "Kes/shell/KesSingleInstance.h"
#include "Kes/shell/KesTerminationSignals.h"
#include "Kes/shell/KesTweaks.h"
#include "XVKit/HVFolders.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"

#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"
#include "Platform/plist/PropertyList.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Hidden options for diagnosis and the end-to-end tests; each prints an XML property list and exits.
// --print-config [SECTION...]: the merged configuration's sections (by default the shipped ones).
// --print-defaults KEY...: what the defaults store gives for the keys, registered defaults included.
int printDiagnosis(const QStringList &arguments)
{
    const QString option = arguments.value(1);
    QStringList names = arguments.mid(2);
    QVariantMap printed;
    if (option == QLatin1String("--print-config")) {
        if (names.isEmpty())
            names = {QStringLiteral("Constants"), QStringLiteral("KeyCombos"), QStringLiteral("Macros"),
                     QStringLiteral("Policy"), QStringLiteral("Cursors")};
        const QVariantMap config = XVCurrentConfig();
        for (const QString &name : names) {
            if (config.contains(name))
                printed.insert(name, config.value(name));
        }
    } else {
        for (const QString &name : names) {
            const QVariant value = XVDefaults::defaults().objectForKey(name);
            if (value.isValid())
                printed.insert(name, value);
        }
    }
    const QByteArray data = platform::PropertyList::toData(printed, platform::PropertyList::Format::Xml);
    std::fwrite(data.constData(), 1, static_cast<size_t>(data.size()), stdout);
    return data.isEmpty() ? 1 : 0;
}

// The status-bar program. Other copies are handled first: with arguments they go to the running copy
// and this one exits; without, the running copy is asked to quit and this one takes over.
int runApplication(const QStringList &arguments)
{
    XVLogInfo(QStringLiteral("Kestrix main() called"));
    KesSingleInstance instance(KesSingleInstance::defaultRuntimeDirectory());
    const QStringList passed = arguments.mid(1);
    bool ownsInstance = instance.tryLock();
    if (!ownsInstance) {
        if (!passed.isEmpty()) {
            if (instance.forwardArguments(passed))
                return 0;
            XVLogError(QStringLiteral("The running copy of Kestrix did not take the arguments"));
            return 1;
        }
        ownsInstance = instance.terminateRunningCopyAndLock();
    }

    KesAppDelegate::initialize();
    KesAppDelegate::Services services;
    services.alerts = std::make_shared<KesQtAlerts>();
    services.terminate = [](int status) {
        QCoreApplication::exit(status);
    };
    services.makeClickDetector = [] {
        return std::make_shared<KesClickDetector>();
    };
    KesAppDelegate *delegatePointer = nullptr;
    services.installURLEventHandler = [&instance, &delegatePointer, ownsInstance, passed] {
        if (ownsInstance)
            instance.listen(
                [&delegatePointer](const QList<QUrl> &urls) { delegatePointer->openArguments(urls); },
                [&delegatePointer] { delegatePointer->quit(); });
        // The URLs and files this copy was started with arrive like those of later launches.
        delegatePointer->openArguments(KesSingleInstance::urlsForArguments(passed, QDir::currentPath()));
    };
    KesAppDelegate delegate(std::move(services));
    delegatePointer = &delegate;

    delegate.applicationWillFinishLaunching();
    if (delegate.hasTerminated())
        return 1;
    const KesTerminationSignals terminationSignals([&delegate] { delegate.quit(); });
    QTimer::singleShot(0, [&delegate] { delegate.applicationDidFinishLaunching(); });
    const int status = QApplication::exec();
    delegate.applicationWillTerminate();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromUtf8(argv[i]);
    // "run" needs no display: the harness makes its own core application before any GUI one exists.
    const auto isSet = [](const QString &name) {
        return qEnvironmentVariableIsSet(name.toLocal8Bit().constData());
    };
    const KesLaunchArguments::Mode earlyMode = KesLaunchArguments::decide(rawArguments, isSet).mode;
    if (earlyMode == KesLaunchArguments::Mode::CommandChanged) {
        std::printf("%s\n", KesLaunchArguments::commandChangedMessage().toUtf8().constData());
        return 1;
    }
    if (earlyMode == KesLaunchArguments::Mode::ScriptHarness) {
        KesTweaks::registerDefaults();
        const int status = KesRunScriptHarness(rawArguments).value_or(1);
        XVDefaults::defaults().synchronize();
        return status;
    }

    QApplication app(argc, argv);
    // A status-bar program has no main window: closing the last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Kestrix"));
    platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());

    // The advanced settings' defaults come before anything reads a setting; opening the defaults store
    // here also makes a broken settings file show up at start, not on first use.
    KesTweaks::registerDefaults();

    KesAppInfo::registerProviderClass();
    HVFolders::appSupportSubDirWithPathComponents({});
    HVFolders::cachesSubDirWithPathComponents({});
    KesConfig::initialize();

    const QStringList arguments = QApplication::arguments();
    const KesLaunchArguments launch = KesLaunchArguments::decide(arguments, [](const QString &name) {
        return qEnvironmentVariableIsSet(name.toLocal8Bit().constData());
    });
    int status = 0;
    switch (launch.mode) {
    case KesLaunchArguments::Mode::Diagnosis:
        status = printDiagnosis(arguments);
        break;
    case KesLaunchArguments::Mode::CommandChanged:
        std::printf("%s\n", KesLaunchArguments::commandChangedMessage().toUtf8().constData());
        status = 1;
        break;
    case KesLaunchArguments::Mode::ScriptHarness: // handled before the application object exists
        status = 1;
        break;
    case KesLaunchArguments::Mode::TestHost:
        QApplication::exec();
        status = 0;
        break;
    case KesLaunchArguments::Mode::Application:
        status = runApplication(arguments);
        break;
    }
    XVDefaults::defaults().synchronize();
    return status;
}
