#include "Kes/shell/KesAppDelegate.h"
#include "Kes/capture/KesBrowserHelper.h"
#include "Kes/capture/KesClickDetector.h"
#include "Kes/capture/KesClickDetectorCallbacks.h"
#include "XVKit/XVSystemQueries.h"

#include "Kes/shell/KesConfig.h"
#include "Kes/shell/KesDeveloperSettings.h"
#include "Kes/shell/KesHealthRoute.h"
#include "Kes/shell/KesHttpServerLauncher.h"
#include "Kes/shell/KesMigrationSupport.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVExtensions.h"
#include "XVKit/XVKeyCommander.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVPrefsObservation.h"

#include "Platform/bundle/Bundle.h"
#include "Platform/foundation/StringFormat.h"
#include "Platform/plist/PropertyList.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <exception>

namespace {

const QString kEnabledKey = QStringLiteral("KesEnabled");
const QString kShowInMenuBarKey = QStringLiteral("ShowInMenuBar");
const QString kLegacyHideIconKey = QStringLiteral("XVStatusItemHideIcon");
const QString kScheme = QStringLiteral("kestrix");

bool g_appIsBeta = false;

// Runs a launch method's body; an exception ends start-up through fatalError().
template <typename Body> void guarded(KesAppDelegate &delegate, Body body)
{
    try {
        body();
    } catch (const std::exception &exception) {
        delegate.fatalError(QString::fromUtf8(exception.what()));
    } catch (...) {
        delegate.fatalError(QStringLiteral("unknown exception"));
    }
}

} // namespace

KesAppDelegate::KesAppDelegate(Services services)
    : m_services(std::move(services)), m_self(std::make_shared<KesAppDelegate *>(this))
{
    m_dropHandler = std::make_unique<KesStatusItemDropHandler>(KesStatusItemDropHandler::Callbacks{
        [this](const QUrl &url) { return canOpenFileURL(url); },
        [this](const QList<QUrl> &urls) { openURLs(urls); }, m_services.isCandidateSnippetText,
        [this](const QString &text) {
            return m_services.installer && m_services.installer->installExtensionFromSnippetText(text);
        }});
}

KesAppDelegate::~KesAppDelegate()
{
    if (m_observingEnabled)
        stopObservingPrefsKey(this, kEnabledKey);
}

// Class-level set-up

void KesAppDelegate::initialize()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;

    g_appIsBeta = platform::Bundle::main()->objectForInfoDictionaryKey(
                      QStringLiteral("HarrowindReleaseChannel")) == QStringLiteral("Beta");
    KesConfig::initialize();
    XVLogInfo(QStringLiteral("Kestrix initializing"));
    XVKeyCommander::sharedInstance().setKeyCombosWithDictionary(
        XVConfigUtils::dictionaryWithConfigName(QStringLiteral("KeyCombos")));
    // The popup configuration, policy and settings-window classes add their dictionaries here, in this
    // order, when they exist: app delegate, popup config, policy, migration support, settings window,
    // extensions sheet, developer settings.
    const QVariantMap defaults = mergedInitialDefaults({
        appInitialDefaults(),
        KesMigrationSupport::sharedInstance().initialDefaults(),
        KesDeveloperSettings::sharedInstance().initialDefaults(),
    });
    XVDefaults::defaults().registerDefaults(defaults);
    KesDeveloperSettings::migrateLegacyKeys();
}

bool KesAppDelegate::appIsBeta()
{
    return g_appIsBeta;
}

QVariantMap KesAppDelegate::appInitialDefaults()
{
    return {{kEnabledKey, true}, {kShowInMenuBarKey, true}, {QStringLiteral("BetaUpdates"), g_appIsBeta}};
}

QVariantMap KesAppDelegate::mergedInitialDefaults(const QList<QVariantMap> &dictionaries)
{
    QVariantMap merged;
    for (const QVariantMap &dictionary : dictionaries)
        merged.insert(dictionary);
    return merged;
}

// Launch

void KesAppDelegate::migratePrefs()
{
    // "ShortcutAppear" holds an archive in a format nothing here decodes; it stays in place, as a failed
    // conversion would leave it.
    platform::UserDefaults &defaults = XVDefaults::defaults();
    const QVariant hideIcon = defaults.objectForKey(kLegacyHideIconKey);
    switch (hideIcon.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        defaults.setObject(!hideIcon.toBool(), kShowInMenuBarKey);
        defaults.removeObjectForKey(kLegacyHideIconKey);
        break;
    default:
        break;
    }
}

void KesAppDelegate::applicationWillFinishLaunching()
{
    guarded(*this, [this] {
        step(QStringLiteral("migratePrefs"));
        migratePrefs();
        // Store and model objects (store manager, sync log, layout store, registries, installer,
        // updater, actions coordinator, migrator, sync coordinators, updates controller) come here.
        step(QStringLiteral("installURLEventHandler"));
        if (m_services.installURLEventHandler)
            m_services.installURLEventHandler();
        if (m_services.makeStatusItem) {
            step(QStringLiteral("createStatusItem"));
            createStatusItem();
        }
    });
}

void KesAppDelegate::applicationDidFinishLaunching()
{
    guarded(*this, [this] {
        step(QStringLiteral("appStartTime"));
        m_appStartTime = QDateTime::currentDateTimeUtc();
        step(QStringLiteral("routeURLOpening"));
        XVSetOpenURLHandler([](const QUrl &url) { KesBrowserHelper::openUrl(url); });
        // The helper classes and the feedback window come here.
        step(QStringLiteral("startHttpServer"));
        m_httpServer = KesHttpServerLauncher::startHttpServer(m_services.firstPort, m_services.portCount);
        if (m_httpServer) {
            step(QStringLiteral("registerHealthRoute"));
            m_httpServer->registerHandler(QStringLiteral("health"), false,
                                          std::make_shared<KesHealthRoute>(m_appStartTime));
        }
        // The sign-in coordinator (which registers its own route) and the settings preview come here.
        step(QStringLiteral("windowReady"));
        m_windowReady = true;
        if (m_delayBlock) {
            step(QStringLiteral("runDelayBlock"));
            const std::function<void()> block = std::exchange(m_delayBlock, nullptr);
            block();
        } else if (XVDefaults::defaults().boolForKey(QStringLiteral("DidRestartToUpdate"))) {
            XVDefaults::defaults().removeObjectForKey(QStringLiteral("DidRestartToUpdate"));
            step(QStringLiteral("showPrefs:App"));
            showPrefsWithPane(QStringLiteral("App"));
        } else if (HVAppInfo::firstRun() || !isAxEnabled()) {
            step(QStringLiteral("showPrefs:General"));
            showPrefsWithPane(QStringLiteral("General"));
        }
        // Housekeeping comes here.
        if (m_services.makeClickDetector) {
            step(QStringLiteral("createClickDetector"));
            m_clickDetector = m_services.makeClickDetector();
            m_clickDetectorCallbacks = std::make_shared<KesClickDetectorCallbacks>();
            m_clickDetectorCallbacks->suppressMouseEvent = m_services.suppressMouseEvent;
            m_clickDetectorCallbacks->didDetectEvent = m_services.processEvent;
            m_clickDetector->setDelegate(m_clickDetectorCallbacks);
            // Activated by the KesEnabled observation below.
        }
        // The display, the event pipeline and the summon shortcut come here.
        const std::weak_ptr<KesAppDelegate *> weakSelf = m_self;
        XVDispatchMainAfter(
            [weakSelf] {
                if (const std::shared_ptr<KesAppDelegate *> self = weakSelf.lock()) {
                    KesAppDelegate *delegate = *self;
                    delegate->step(QStringLiteral("observeKesEnabled"));
                    delegate->m_observingEnabled = true;
                    observePrefsKey(delegate, kEnabledKey, XVKeyValueObserver::OptionInitial);
                    XVLogInfo(QStringLiteral("Start-up steps: %@"),
                              delegate->m_trace.join(QStringLiteral(", ")));
                }
            },
            EnabledObservationDelaySeconds);
    });
}

void KesAppDelegate::applicationWillTerminate()
{
    if (m_httpServer)
        m_httpServer->stop();
}

void KesAppDelegate::fatalError(const QString &reason)
{
    XVLogError(QStringLiteral("Fatal error, exception: %@"), reason);
    if (m_services.alerts)
        m_services.alerts->showAlert(
            QStringLiteral("Fatal Error"),
            platform::format(QStringLiteral("Unable to start Kestrix. (%@)"), reason));
    m_terminated = true;
    applicationWillTerminate();
    if (m_services.terminate)
        m_services.terminate(1);
}

void KesAppDelegate::observeValueForKeyPath(const QString &keyPath, const void *, const QVariantMap &, void *)
{
    if (!keyPath.endsWith(kEnabledKey))
        return;
    m_kesEnabled = XVDefaults::defaults().boolForKey(kEnabledKey);
    if (m_statusItem)
        m_statusItem->refreshAppearance();
    if (m_clickDetector)
        m_clickDetector->setActive(kesIsGo());
}

// Opening URLs and files

KesFileKind KesAppDelegate::fileKindForURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return KesFileKind::None;
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString extension = QFileInfo(path).suffix();
    if (extension == QLatin1String("kestrixext"))
        return KesFileKind::ExtensionFolder;
    if (extension == QLatin1String("kestrixextz"))
        return KesFileKind::ZippedExtension;
    if (extension == QLatin1String("kestrixtxt"))
        return KesFileKind::SnippetFile;
    if (extension == KesConfig::configFileExtension())
        return KesFileKind::ConfigFile;
    const QString lower = extension.toLower();
    if (lower == QLatin1String("js") || lower == QLatin1String("ts") || lower == QLatin1String("yaml") ||
        lower == QLatin1String("yml"))
        return KesFileKind::SnippetFile;
    return KesFileKind::None;
}

bool KesAppDelegate::canOpenFileURL(const QUrl &url) const
{
    return fileKindForURL(url) != KesFileKind::None;
}

void KesAppDelegate::runOrDelay(std::function<void()> block)
{
    if (m_windowReady)
        block();
    else
        m_delayBlock = std::move(block); // only the last request before launch ends runs
}

void KesAppDelegate::openURLs(const QList<QUrl> &urls)
{
    runOrDelay([this, urls] {
        for (const QUrl &url : urls) {
            switch (fileKindForURL(url)) {
            case KesFileKind::ExtensionFolder:
                installExtension(url);
                break;
            case KesFileKind::ZippedExtension:
                installZippedExtension(url);
                break;
            case KesFileKind::SnippetFile:
                installTextExtension(url);
                break;
            case KesFileKind::ConfigFile:
                installConfigFile(url);
                break;
            case KesFileKind::None:
                break;
            }
        }
    });
}

void KesAppDelegate::handleURL(const QUrl &url)
{
    if (url.scheme() != kScheme)
        return;
    runOrDelay([this, url] { dispatchURL(url); });
}

void KesAppDelegate::openArguments(const QList<QUrl> &urls)
{
    QList<QUrl> files;
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) {
            files.append(url);
        } else {
            if (!files.isEmpty())
                openURLs(std::exchange(files, {}));
            handleURL(url);
        }
    }
    if (!files.isEmpty())
        openURLs(files);
}

void KesAppDelegate::dispatchURL(const QUrl &url)
{
    const QString host = url.host();
    if (host == QLatin1String("callback")) {
        if (m_services.authCoordinator)
            m_services.authCoordinator->handleCallbackUrl(url);
    } else if (host == QLatin1String("install-zip")) {
        installZipDataFromURL(url);
    }
    // "launch" and any other host: starting the program was all.
}

void KesAppDelegate::installZipDataFromURL(const QUrl &url)
{
    const QVariant item = XVExtensions::queryDictionary(url).value(QStringLiteral("data"));
    if (!item.isValid())
        return;
    const QString text = item.toString();
    // Base64 gives 3 bytes for every 4 characters; refuse before decoding anything too large.
    if (text.size() / 4 * 3 > MaxInstallZipBytes) {
        XVLogError(QStringLiteral("Refused an install-zip URL of %@ characters"),
                   QString::number(text.size()));
        return;
    }
    const std::optional<QByteArray> data = XVDataEncoding::xv_dataWithBase64String(text);
    // Text with nothing decodable gives no data worth a question.
    if (!data || data->isEmpty() || data->size() > MaxInstallZipBytes || !m_services.installer)
        return;
    // Any web page or local program can open this URL: the user decides.
    if (!m_services.alerts ||
        !m_services.alerts->confirm(
            QStringLiteral("Install Extension?"),
            QStringLiteral("A web page or another program asks Kestrix to install an extension. Install it "
                           "only if you trust where it came from."),
            QStringLiteral("Install")))
        return;
    m_services.installer->installExtensionFromZipData(*data);
}

bool KesAppDelegate::installExtension(const QUrl &folderURL)
{
    return m_services.installer && m_services.installer->installExtensionFromFolderURL(folderURL);
}

void KesAppDelegate::installTextExtension(const QUrl &fileURL)
{
    if (m_services.installer)
        m_services.installer->installExtensionFromTextURL(fileURL);
}

void KesAppDelegate::installZippedExtension(const QUrl &fileURL)
{
    if (m_services.installer && m_services.installer->installExtensionFromZipURL(fileURL))
        QFile::remove(fileURL.toLocalFile()); // the package now lives in the program's store
}

void KesAppDelegate::installConfigFile(const QUrl &fileURL)
{
    const QString path = fileURL.toLocalFile();
    const QVariant object = platform::PropertyList::readFile(path);
    QString message;
    const bool installed = KesConfig::installConfigDictionary(
        object.typeId() == QMetaType::QVariantMap ? object : QVariant(), &message);
    if (!m_services.alerts)
        return;
    if (installed)
        m_services.alerts->showAlert(
            QStringLiteral("Configuration Updated"),
            platform::format(QStringLiteral("Kestrix updated its confguration from the file '%@'."), path));
    else
        m_services.alerts->showAlert(
            QStringLiteral("Configuration Not Updated"),
            platform::format(
                QStringLiteral("Kestrix did not update its configuration from the file '%@'. %@"), path,
                message));
}

// Settings window

void KesAppDelegate::showPrefs()
{
    if (isAxEnabled())
        showPrefsWithPane(QString(), true);
    else
        showPrefsWithPane(QStringLiteral("General"), true);
}

void KesAppDelegate::showSoftwareUpdate()
{
    if (showPrefsWithPane(QStringLiteral("App")) && m_prefs)
        m_prefs->showReleaseNotes();
}

bool KesAppDelegate::showPrefsWithPane(const QString &pane)
{
    return showPrefsWithPane(pane, false);
}

bool KesAppDelegate::showPrefsWithPane(const QString &pane, bool allowBounce)
{
    if (!m_prefs && m_services.makePrefs)
        m_prefs = m_services.makePrefs();
    if (!m_prefs)
        return false;
    if (!pane.isEmpty() && !m_prefs->switchToPane(pane))
        return false;
    const bool wasFrontmost = QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (!m_prefs->isWindowVisible())
        m_prefs->centerWindow();
    else if (wasFrontmost && allowBounce)
        m_prefs->bounceWindow();
    m_prefs->showWindow();
    return true;
}

// Status item

void KesAppDelegate::createStatusItem()
{
    m_statusItem = std::make_unique<KesStatusItem>(this);
}

void KesAppDelegate::setKesEnabled(bool enabled)
{
    XVDefaults::defaults().setObject(enabled, kEnabledKey);
    m_kesEnabled = enabled;
}

bool KesAppDelegate::isAxEnabled() const
{
    return !m_services.axEnabled || m_services.axEnabled();
}

QString KesAppDelegate::denyDecisionForFrontmostApp() const
{
    return m_services.denyDecisionForFrontmostApp ? m_services.denyDecisionForFrontmostApp() : QString();
}

void KesAppDelegate::showDebugConsole()
{
    if (m_services.showDebugConsole)
        m_services.showDebugConsole();
}

void KesAppDelegate::quit()
{
    applicationWillTerminate();
    if (m_services.terminate)
        m_services.terminate(0);
}
