// Kestrix: a status-bar utility that offers actions for the text the user selects.

#include "Kes/actions/KesEventPipeline.h"
#include "Kes/actionspane/KesPrefsActionsViewController.h"
#include "Kes/actions/KesScriptRunnerConnection.h"
#include "Kes/runtime/KesHarnessOutput.h"
#include "Kes/popup/LargeTextWindow.h"
#include "Kes/actionspane/KesPrefsExtensionsSheetViewController.h"
#include "Kes/runtime/KesNetworkThread.h"
#include "Kes/capture/KesClickDetector.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/crashes/KesCrashes.h"
#include "Kes/crashes/KesCrashesApplication.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/iconpicker/KesIconPickerWindowController.h"
#include "Kes/popup/KesDisplay.h"
#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesPopupController.h"
#include "Kes/prefs/KesDeveloperSettingsWindowController.h"
#include "Kes/prefs/KesPrefsAboutViewController.h"
#include "Kes/prefs/KesPrefsGeneralViewController.h"
#include "Kes/prefs/KesPrefsWindowController.h"
#include "Kes/shell/KesAppDelegate.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "Kes/shell/core/KesConfig.h"
#include "Kes/shell/KesLaunchArguments.h"
#include "Kes/shell/KesPresentationLog.h"
#include "Kes/shell/KesProgramSpinnerWindow.h"
#include "Kes/shell/KesQtAlerts.h"
#include "Kes/shell/KesScriptHarness.h"
#include "Kes/shell/KesAuthCallbackForwarder.h"
#include "Kes/shell/KesSingleInstance.h"
#include "Kes/shell/KesTerminationSignals.h"
#include "Kes/shell/core/KesTweaks.h"
#include "Kes/updates/KesLinuxUpdater.h"
#include "Kes/updates/KesPrefsUpdatesBannerViewController.h"
#include "Kes/updates/KesPrefsUpdatesBoxViewController.h"
#include "Kes/updates/KesUpdatesController.h"
#include "XVKit/HVFolders.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include "Platform/bundle/Bundle.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"
#include "Platform/display/X11Display.h"
#include "Platform/plist/PropertyList.h"
#include "Platform/store/linux/FolderStoreMirrorService.h"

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
        KesConfig::initialize();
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
// and this one exits; without, the running copy shows its settings (the way in while its menu-bar icon is
// hidden), and only a copy that does not answer is asked to quit so that this one takes over.
// passed: the URLs and files of the command line.
int runApplication(const QStringList &passed)
{
    XVLogInfo(QStringLiteral("Kestrix main() called"));
    KesSingleInstance instance(KesSingleInstance::defaultRuntimeDirectory());
    bool ownsInstance = instance.tryLock();
    if (!ownsInstance) {
        if (instance.forwardArguments(passed))
            return 0;
        if (!passed.isEmpty()) {
            XVLogError(QStringLiteral("The running copy of Kestrix did not take the arguments"));
            return 1;
        }
        ownsInstance = instance.terminateRunningCopyAndLock();
    }

    // The script runner's crash test: the runner aborts 10 s after launch (a diagnostic setting).
    if (XVDefaults::defaults().boolForKey(QStringLiteral("RunnerCrashTest")))
        XVDispatchMainAfter([] { KesScriptRunnerConnection::sharedInstance().crashRunnerPlease(); }, 10);
#ifdef KES_DEVELOPMENT_BUILD
    // The crash reporter's tests: a crash, an exception in a main-queue block, one in a timer's callback.
    if (XVDefaults::defaults().boolForKey(QStringLiteral("CrashTest")))
        XVDispatchMainAfter([] { KesCrashes::crashPlease(); }, 10);
    if (XVDefaults::defaults().boolForKey(QStringLiteral("ExceptionTest")))
        XVDispatchMainAfter([] { KesCrashes::exceptionPlease(); }, 10);
    if (XVDefaults::defaults().boolForKey(QStringLiteral("ExceptionTestTimer")))
        XVDispatchMainAfter([] { KesCrashes::exceptionViaTimerPlease(); }, 10);
#endif

    // The popup's derived look is valid from here on; the delegate's registration of the defaults just
    // below updates it to the registered values.
    KesPopupConfig::sharedInstance();
    KesAppDelegate::provideInitialDefaults(QStringLiteral("KesPrefsWindowController"),
                                           &KesPrefsWindowController::initialDefaults);
    KesAppDelegate::provideInitialDefaults(QStringLiteral("KesPrefsExtensionsSheetViewController"),
                                           &KesPrefsExtensionsSheetViewController::initialDefaults);
    KesAppDelegate::initialize();
    KesAppDelegate::Services services;
    // Sync between machines goes through the folder the user chose (setting "SyncFolder", none by
    // default); the store's mirror reads it whenever the store opens.
    const auto syncFolder = [] {
        QString folder = XVDefaults::defaults().stringForKey(QStringLiteral("SyncFolder")).trimmed();
        if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
            folder = QDir::homePath() + folder.mid(1);
        return folder.isEmpty() || QDir::isRelativePath(folder) ? QString() : QDir::cleanPath(folder);
    };
    const auto mirrorService = std::make_shared<platform::FolderStoreMirrorService>(syncFolder);
    platform::StoreMirrorService::install(mirrorService);
    // Asked whether or not a folder is set now: one chosen later takes effect without a restart.
    services.requestICloudAccountStatus = [mirrorService](const std::function<void(int)> &reply) {
        reply(mirrorService->folderStatus());
    };
    services.alerts = std::make_shared<KesQtAlerts>();
    services.authCoordinator = std::make_shared<KesAuthCallbackForwarder>();
    services.terminate = [](int status) {
        QCoreApplication::exit(status);
    };
    services.accessHelper = &XVUniversalAccessHelper::sharedInstance();
    services.startAtLogin = &XVStartAtLogin::sharedInstance();
    services.denyDecisionForFrontmostApp = &KesAppDelegate::frontmostDenyDecision;
    services.makeClickDetector = [] {
        return std::make_shared<KesClickDetector>();
    };
    services.isCandidateSnippetText = &KesPackage::isCandidateSnippetText;
    // The summon shortcut and the "appear" command start from the focused element's selection.
    services.makeSyntheticEvent = &KesEvent::syntheticEvent;
    // The popup: the display over the one popup controller, made at the display's start-up step.
    services.makeDisplay = [] {
        return std::make_shared<KesDisplay>(KesPopupController::create());
    };
    KesAppDelegate *delegatePointer = nullptr;
    // The settings window, made on the first request to show it, over the delegate's services.
    services.makePrefs = [&delegatePointer]() -> std::shared_ptr<KesPrefsPresenting> {
        KesPrefsWindowController::PaneFactories panes =
            KesPrefsWindowController::PaneFactories::placeholders();
        panes.general = KesPrefsGeneralViewController::factory();
        panes.actions = KesPrefsActionsViewController::factory();
        panes.app = KesPrefsAboutViewController::factory(KesPrefsUpdatesBoxViewController::factory());
        panes.banner = KesPrefsUpdatesBannerViewController::factory();
        return std::make_shared<KesPrefsWindowController>(*delegatePointer, panes);
    };
    // The pipeline hands each event's menu to the display, made just before it; without a display the
    // events that are ready to present are only logged.
    services.makeEventPipeline =
        [&delegatePointer](
            const std::shared_ptr<KesMenuBuilder> &menuBuilder,
            const QList<KesMenuTransformerPtr> &transformers) -> std::shared_ptr<KesEventProcessing> {
        KesEventPipeline::Seams seams;
        seams.discovery.isCandidateSnippetText = &KesPackage::isCandidateSnippetText;
        std::shared_ptr<KesEventDisplaying> display = delegatePointer->display();
        if (!display)
            display = std::make_shared<KesPresentationLog>();
        return std::make_shared<KesEventPipeline>(menuBuilder, display, transformers, seams);
    };
    // The feedback window over the pressed button, made once; the delegate takes its clicks at start-up.
    services.spinnerWindow = KesProgramSpinnerWindow::create();
    services.wakeNotifier = platform::WakeNotifier::shared();
    services.hotKey = platform::GlobalHotKey::shared();
    services.scriptingEndpoint = platform::ScriptingEndpoint::shared();
    // Scripts' large type: one window, made when first asked for, for the life of the program.
    std::unique_ptr<LargeTextWindow> largeText;
    services.showLargeText = [&largeText](const QString &text) {
        if (!largeText)
            largeText = std::make_unique<LargeTextWindow>();
        largeText->showWithText(text);
    };
    // The stand-alone icon picker: one window, made when first asked for, kept so that it keeps its state.
    std::unique_ptr<KesIconPickerWindowController> iconPicker;
    services.showIconPicker = [&iconPicker] {
        if (!iconPicker)
            iconPicker = std::make_unique<KesIconPickerWindowController>();
        iconPicker->showWindow();
    };
    // The developer settings: one window, made when first asked for, for the life of the program.
    std::unique_ptr<KesDeveloperSettingsWindowController> developerSettings;
    services.showDeveloperSettings = [&developerSettings] {
        if (!developerSettings)
            developerSettings = std::make_unique<KesDeveloperSettingsWindowController>();
        developerSettings->showWindow();
    };
    services.installURLEventHandler = [&instance, &delegatePointer, ownsInstance, passed] {
        if (ownsInstance)
            instance.listen(
                [&delegatePointer](const QList<QUrl> &urls) {
                    if (urls.isEmpty())
                        delegatePointer->reopen();
                    else
                        delegatePointer->openArguments(urls);
                },
                [&delegatePointer] { delegatePointer->quit(); });
        // The URLs and files this copy was started with arrive like those of later launches.
        delegatePointer->openArguments(KesSingleInstance::urlsForArguments(passed, QDir::currentPath()));
    };
    // Program updates: the configured feed is the information property list's; none means no checks
    // unless AppcastOverrideURL names one.
    services.makeUpdatesController = [&delegatePointer] {
        KesUpdatesController::Environment environment;
        environment.makeUpdater = [&delegatePointer] {
            KesLinuxUpdater::Environment updater;
            updater.feedURL = QUrl(platform::Bundle::main()
                                       ->objectForInfoDictionaryKey(QStringLiteral("KesUpdateFeedURL"))
                                       .toString());
            updater.quit = [&delegatePointer] {
                delegatePointer->quit();
            };
            return std::make_shared<KesLinuxUpdater>(std::move(updater));
        };
        return KesUpdatesController::create(std::move(environment));
    };
    KesAppDelegate delegate(std::move(services));
    delegatePointer = &delegate;
    // Transfers still open at the end are ended before the delegate and its queues go away (this is
    // destroyed first), on every way out of here.
    struct NetworkShutdown {
        ~NetworkShutdown() { KesNetworkThread::shutdownShared(); }
    } networkShutdown;
    // What earlier runs' crashes left becomes reports, now that the HTTP thread can send them.
    if (KesCrashes::shared().isStarted())
        KesCrashes::shared().deliverEarlierRecords();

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
    // Decided once, here: "run", the help, the version and the diagnosis need no display, so they are
    // handled before any GUI application exists, and every later step reads this decision.
    const auto isSet = [](const QString &name) {
        return qEnvironmentVariableIsSet(name.toLocal8Bit().constData());
    };
    const KesLaunchArguments launch = KesLaunchArguments::decide(rawArguments, isSet);
    if (launch.mode == KesLaunchArguments::Mode::Help) {
        std::fputs(KesLaunchArguments::helpText().toUtf8().constData(), stdout);
        return 0;
    }
    if (launch.mode == KesLaunchArguments::Mode::Version) {
        const QString line = KesLaunchArguments::versionText(platform::Bundle::main()->infoDictionary());
        std::printf("%s\n", line.toUtf8().constData());
        return 0;
    }
    if (launch.mode == KesLaunchArguments::Mode::UsageError) {
        std::fprintf(stderr, "Kestrix: %s\nTry 'Kestrix --help' for the command-line forms.\n",
                     launch.usageError.toUtf8().constData());
        return KesLaunchArguments::UsageErrorStatus;
    }
    if (launch.mode == KesLaunchArguments::Mode::CommandChanged) {
        KesHarnessPrintMessage(QStringLiteral("%@"), KesLaunchArguments::commandChangedMessage());
        return 1;
    }
    if (launch.mode == KesLaunchArguments::Mode::ScriptHarness) {
        if (!launch.usageError.isNull()) {
            std::fprintf(stderr, "Kestrix: %s\n", launch.usageError.toUtf8().constData());
            return 2;
        }
        KesTweaks::registerDefaults();
        const int status = KesRunScriptHarness(launch);
        // A request the script left open ends before the process's objects go away.
        KesNetworkThread::shutdownShared();
        XVDefaults::defaults().synchronize();
        return status;
    }
    // Qt would abort without a display; say what is missing instead. A platform chosen explicitly that is
    // not X11 (the tests' offscreen one) needs no display.
    const QString platformName = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!KesLaunchArguments::needsNoDisplay(launch.mode) &&
        (platformName.isEmpty() || platformName.startsWith(QLatin1String("xcb"))) &&
        platform::x11DisplayState() != platform::X11DisplayState::Available) {
        std::fprintf(stderr, "%s\n", KesLaunchArguments::noDisplayMessage().toUtf8().constData());
        return 1;
    }

    // The crash reporter's handlers come before any other code installs its own (the script engine's
    // chain to them); it runs only when the user turned crash reports on.
    bool crashReporting = false;
    if (launch.mode == KesLaunchArguments::Mode::Application) {
        KesTweaks::registerDefaults();
        // The program's folders are named through its information provider.
        KesAppInfo::registerProviderClass();
        if (XVDefaults::defaults().boolForKey(QStringLiteral("EnableCrashReports")))
            crashReporting = KesCrashes::shared().start();
#ifdef KES_DEVELOPMENT_BUILD
        if (XVDefaults::defaults().boolForKey(QStringLiteral("ExceptionTestEarly")))
            KesCrashes::exceptionPlease();
#endif
    }

    // The diagnosis prints without a window system; everything else is the GUI application.
    std::unique_ptr<QCoreApplication> app;
    if (launch.mode == KesLaunchArguments::Mode::Diagnosis) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else if (crashReporting) {
        app = std::make_unique<KesCrashesApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
        // A status-bar program has no main window: closing the last window must not end it.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Kestrix"));
    // Names the desktop entry our windows belong to, so that the desktop (and our own look-up of the
    // program behind a window) knows them as this program rather than by their window class.
    if (launch.mode != KesLaunchArguments::Mode::Diagnosis)
        QGuiApplication::setDesktopFileName(QStringLiteral("com.harrowind.kestrix"));
    platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());

    // The advanced settings' defaults come before anything reads a setting; opening the defaults store
    // here also makes a broken settings file show up at start, not on first use.
    KesTweaks::registerDefaults();

    KesAppInfo::registerProviderClass();
    HVFolders::appSupportSubDirWithPathComponents({});
    HVFolders::cachesSubDirWithPathComponents({});
    // The configuration is loaded where each mode first needs it: the application delegate's class
    // set-up for the program, the diagnosis below for --print-config.
    const QStringList arguments = QCoreApplication::arguments();
    int status = 0;
    switch (launch.mode) {
    case KesLaunchArguments::Mode::Diagnosis:
        status = printDiagnosis(arguments);
        break;
    case KesLaunchArguments::Mode::Help:           // handled before the application object exists
    case KesLaunchArguments::Mode::Version:        // likewise
    case KesLaunchArguments::Mode::CommandChanged: // likewise
    case KesLaunchArguments::Mode::ScriptHarness:  // likewise
        status = 1;
        break;
    case KesLaunchArguments::Mode::UsageError:
        status = KesLaunchArguments::UsageErrorStatus;
        break;
    case KesLaunchArguments::Mode::TestHost:
        QApplication::exec();
        status = 0;
        break;
    case KesLaunchArguments::Mode::Application:
        status = runApplication(launch.openArguments);
        break;
    }
    XVDefaults::defaults().synchronize();
    return status;
}
