/*
 * Opens URLs in a fitting browser or through the desktop's own handler, and finds a browser page's
 * web area, address and title through accessibility. The openUrl overloads choose the target and
 * the work is queued; openUrlNow or openWithSystemHandler then does it on openQueue and reports
 * through the Completion, where an empty string means success. Browsers are recognised by a table
 * built from KesMacros on first use, which shares one mutex-guarded State with the replaceable
 * environment. For pages, pageWebAreaForElementOutsidePage yields the web area that
 * pageUrlOfWebArea and pageTitleOfWebArea read.
 */
#include "Kes/capture/KesBrowserHelper.h"

#include "Kes/capture/KesAppObserver.h"
#include "Kes/capture/KesFileUrlCheck.h"
#include "Kes/capture/KesMacros.h"
#include "Kes/capture/KesRedactedUrlDescription.h"
#include "Kes/shell/core/KesConstants.h"
#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/workspace/Workspace.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"

#include <QFileInfo>
#include <QQueue>

#include <mutex>

namespace {

const QString kWebAreaRole = QStringLiteral("AXWebArea");

struct State {
    std::mutex mutex;
    KesBrowserHelper::Environment env;
    std::optional<QHash<QString, QString>> table;
};

State &state()
{
    static auto *s = new State;
    return *s;
}

KesBrowserHelper::Environment environment()
{
    // The copy lets callers run the environment's functions after the lock is released; the mutex
    // is not recursive, so a function that called back into this class under the lock would
    // deadlock.
    std::lock_guard lock(state().mutex);
    return state().env;
}

QHash<QString, QString> buildTable()
{
    const std::shared_ptr<const KesMacros> macros = KesMacros::sharedInstance();
    QHash<QString, QString> table;
    // insert replaces an existing entry, so an application listed in two groups ends up in the
    // later one. The known-browsers pass comes second and skips what is there, so "other" is left
    // only to browsers without a group.
    for (const QString &group : macros->expandMacro(QStringLiteral(":browser-group-names:"))) {
        for (const QString &app : macros->expandMacro(QStringLiteral(":%1-group:").arg(group)))
            table.insert(app, group);
    }
    for (const QString &app : macros->expandMacro(QStringLiteral(":known-browsers:"))) {
        if (!table.contains(app))
            table.insert(app, QStringLiteral("other"));
    }
    return table;
}

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void complete(const KesBrowserHelper::Completion &completion, const QString &error)
{
    if (completion)
        completion(error);
}

} // namespace

void KesBrowserHelper::setEnvironmentForTesting(Environment env)
{
    std::lock_guard lock(state().mutex);
    state().env = std::move(env);
}

void KesBrowserHelper::reloadBrowserTableForTesting()
{
    std::lock_guard lock(state().mutex);
    state().table = buildTable();
}

std::shared_ptr<platform::Workspace> KesBrowserHelper::workspace()
{
    const Environment env = environment();
    return env.workspace ? env.workspace : platform::Workspace::shared();
}

bool KesBrowserHelper::boolSetting(const QString &key)
{
    const Environment env = environment();
    return env.boolSetting ? env.boolSetting(key) : XVDefaults::defaults().boolForKey(key);
}

std::shared_ptr<platform::DispatchQueue> KesBrowserHelper::openQueue()
{
    // Leaked: requests may still be queued at exit.
    static auto *queue = new platform::DispatchQueueRef(
        platform::DispatchQueue::create("com.harrowind.Kestrix.KesBrowserHelper.open"));
    return *queue;
}

// Browsers

QHash<QString, QString> KesBrowserHelper::browserTable()
{
    // The lock is held while buildTable runs, so two first callers cannot both build the table,
    // but nothing reached from buildTable may call browserTable or environment, which take the
    // same mutex. The returned copy can be used without the lock.
    std::lock_guard lock(state().mutex);
    if (!state().table)
        state().table = buildTable(); // made once, from the macros of the first use
    return *state().table;
}

bool KesBrowserHelper::appIsKnownBrowser(const QString &bundleIdentifier)
{
    return !bundleIdentifier.isEmpty() && browserTable().contains(bundleIdentifier);
}

QString KesBrowserHelper::browserGroupNameForApp(const QString &bundleIdentifier)
{
    return browserTable().value(bundleIdentifier);
}

bool KesBrowserHelper::appIsBrowserGroup(const QString &bundleIdentifier, const QString &group)
{
    const QString name = browserGroupNameForApp(bundleIdentifier);
    return !name.isEmpty() && name == group;
}

QString KesBrowserHelper::defaultBrowser()
{
    return workspace()->defaultApplicationForUrlScheme(QStringLiteral("http"));
}

QString KesBrowserHelper::bestBrowserFromApp(const QString &bundleIdentifier)
{
    // The result can be empty when the desktop names no default browser; openUrlWithApp then turns
    // to the system handler.
    return appIsKnownBrowser(bundleIdentifier) ? bundleIdentifier : defaultBrowser();
}

// Chooses among several running instances of an application in a fixed order: the caller's
// process, the most recently active one, the owner of the first listed on-screen window, then the
// earliest launched. Zero means no choice, and openUrlNow then opens by identifier alone.
qint32 KesBrowserHelper::interactivePidForApp(const QString &bundleIdentifier, qint32 preferringPid)
{
    if (boolSetting(QStringLiteral("DisableBrowserProcessTargeting")))
        return 0;
    const auto ws = workspace();
    QList<qint32> instances;
    for (const platform::RunningApplication &app : ws->runningApplications()) {
        if (app.bundleIdentifier == bundleIdentifier)
            instances.append(app.pid);
    }
    if (instances.size() < 2)
        return 0;
    // Every listed instance owns a window and has not ended: all are ordinary applications.
    const QList<qint32> candidates = instances;
    if (preferringPid >= 1 && candidates.contains(preferringPid))
        return preferringPid;
    if (candidates.size() == 1)
        return candidates.first();
    const Environment env = environment();
    const QList<qint32> recent = env.recentlyActivePids
                                     ? env.recentlyActivePids()
                                     : KesAppObserver::sharedInstance().recentlyActivePids();
    // KesAppObserver's list runs from the most recently active process back, so the first
    // candidate met is the latest one used: with candidates 210 and 340 and the list 500, 340,
    // 210, the answer is 340.
    for (qint32 pid : recent) {
        if (candidates.contains(pid))
            return pid;
    }
    if (const qint32 owner = ownerOfFirstOnScreenWindowAmong(candidates))
        return owner;
    QList<qint32> pool;
    for (qint32 pid : candidates) {
        if (appHasAnyWindow(pid))
            pool.append(pid);
    }
    if (pool.isEmpty())
        pool = candidates;
    qint32 earliest = 0;
    QDateTime earliestDate;
    for (qint32 pid : pool) {
        const std::optional<QDateTime> launched = ws->launchDateForPid(pid);
        if (!launched)
            continue;
        // While earliest is 0, earliestDate holds no date, so the first dated process is taken as
        // is. Launches at 10:05, 09:40 and 09:40 yield the second process, since the strict
        // comparison keeps the first of equals. Processes without a date are skipped, and if none
        // has one the result is 0.
        if (!earliest || *launched < earliestDate) {
            earliest = pid;
            earliestDate = *launched;
        }
    }
    return earliest;
}

bool KesBrowserHelper::appHasAnyWindow(qint32 pid)
{
    const XVUIElementRef app = XVUIElement::applicationElementForPid(pid);
    if (!app)
        return false;
    const std::optional<QVariantList> windows = app->arrayAttributeWithName(QStringLiteral("AXWindows"));
    return windows && !windows->isEmpty();
}

qint32 KesBrowserHelper::ownerOfFirstOnScreenWindowAmong(const QList<qint32> &pids)
{
    for (const platform::WindowListEntry &entry : workspace()->onScreenWindows()) {
        if (entry.layer == 0 && pids.contains(entry.pid))
            return entry.pid;
    }
    return 0;
}

// Opening

void KesBrowserHelper::openUrl(const QUrl &url)
{
    openUrl(url, true);
}

void KesBrowserHelper::openUrl(const QUrl &url, bool activate)
{
    openUrl(url, activate, Completion());
}

void KesBrowserHelper::openUrl(const QUrl &url, bool activate, Completion completion)
{
    if (url.isEmpty()) {
        // This completion runs before openUrl returns, while those of queued requests run on
        // openQueue, so callers must not rely on one fixed thread or order.
        complete(completion, QStringLiteral("No URL to open"));
        return;
    }
    if (isWebUrl(url)) {
        // An empty source application is never a known browser, so this resolves to the default
        // browser.
        openUrl(url, QString(), 0, false, activate, std::move(completion));
        return;
    }
    openQueue()->async([url, activate, completion = std::move(completion)] {
        openWithSystemHandler(url, activate, completion);
    });
}

void KesBrowserHelper::openWithSystemHandler(const QUrl &url, bool activate, Completion completion)
{
    (void)activate; // the desktop's handler decides whether it comes to the front
    if (url.isLocalFile() && !KesFileUrlCheck::opensAsDocument(url)) {
        // Opening would run it: show it in the file manager instead.
        XVLogInfo(QStringLiteral("Revealing instead of opening %@ (%@)"), url.toLocalFile(),
                  KesFileUrlCheck::mimeTypeOfTarget(url));
        if (workspace()->revealFile(QFileInfo(url.toLocalFile()).absoluteFilePath())) {
            complete(completion, QString());
            return;
        }
        const QString error = QStringLiteral("The file could not be shown");
        XVLogError(QStringLiteral("Failed to open URL %@: %@"), redactedUrlDescription(url.toString()),
                   error);
        complete(completion, error);
        return;
    }
    if (!workspace()->openUrl(url)) {
        const QString error = QStringLiteral("No application could open the URL");
        XVLogError(QStringLiteral("Failed to open URL %@: %@"), redactedUrlDescription(url.toString()),
                   error);
        complete(completion, error);
        return;
    }
    complete(completion, QString());
}

void KesBrowserHelper::openUrl(const QUrl &url, const QString &fromApp, qint32 fromPid, bool backgroundTab,
                               bool activate, Completion completion)
{
    openUrlWithApp(url, bestBrowserFromApp(fromApp), fromApp, fromPid, backgroundTab, activate,
                   std::move(completion));
}

bool KesBrowserHelper::openUrl(const QUrl &url, const QString &fromApp, qint32 fromPid, bool backgroundTab,
                               bool activate)
{
    return openUrlWithApp(url, bestBrowserFromApp(fromApp), fromApp, fromPid, backgroundTab, activate);
}

void KesBrowserHelper::openUrlWithApp(const QUrl &url, const QString &browser, const QString &fromApp,
                                      qint32 fromPid, bool backgroundTab, bool activate,
                                      Completion completion)
{
    if (url.isEmpty()) {
        complete(completion, QStringLiteral("No URL to open"));
        return;
    }
    if (browser.isEmpty()) {
        // No browser is set as the default: the desktop's opener may still know what opens the address.
        openQueue()->async([url, activate, completion = std::move(completion)] {
            openWithSystemHandler(url, activate, completion);
        });
        return;
    }
    // The capture copies the arguments, because the caller's references may be gone by the time
    // the queue runs this.
    openQueue()->async([=, completion = std::move(completion)] {
        openUrlNow(url, browser, fromApp, fromPid, backgroundTab, activate, completion);
    });
}

// True says only that the URL was not empty and the request was queued; a later failure is logged
// but not returned.
bool KesBrowserHelper::openUrlWithApp(const QUrl &url, const QString &browser, const QString &fromApp,
                                      qint32 fromPid, bool backgroundTab, bool activate)
{
    if (url.isEmpty())
        return false;
    openUrlWithApp(url, browser, fromApp, fromPid, backgroundTab, activate, Completion());
    return true;
}

void KesBrowserHelper::openUrlNow(const QUrl &url, const QString &browser, const QString &fromApp,
                                  qint32 fromPid, bool backgroundTab, bool activate,
                                  const Completion &completion)
{
    (void)fromApp;
    (void)backgroundTab; // placed by tab scripts elsewhere; a desktop entry opens a new tab or window
    // A process is looked for only when a web address goes to a known browser. With pid 0 or a
    // false result nothing has been completed yet, and control falls through to opening by
    // identifier, so the completion runs once on each path.
    if (isWebUrl(url) && appIsKnownBrowser(browser)) {
        const qint32 pid = interactivePidForApp(browser, fromPid);
        if (pid != 0 && sendOpenUrlEvent(url, pid, activate)) {
            complete(completion, QString());
            return;
        }
    }
    const auto ws = workspace();
    if (!ws->installedApplication(browser)) {
        XVLogError(QStringLiteral("No such app with bundle identifier"));
        complete(completion, QStringLiteral("No app with bundle identifier '%1'").arg(browser));
        return;
    }
    QString error;
    if (!ws->openUrlWithApplication(url, browser, &error)) {
        XVLogError(QStringLiteral("Failed to open URL %@ with app %@: %@"),
                   redactedUrlDescription(url.toString()), browser, error);
        complete(completion, error);
        return;
    }
    complete(completion, QString());
}

bool KesBrowserHelper::sendOpenUrlEvent(const QUrl &url, qint32 pid, bool activate)
{
    (void)url;
    (void)pid;
    (void)activate;
    return false;
}

// Pages

XVUIElementRef KesBrowserHelper::pageWebAreaForElementOutsidePage(const XVUIElementRef &element, qint32 pid)
{
    // The focused element is tried first: if it lies inside a page, that page is the answer.
    // Otherwise the window of the given element, or failing that of the focused one, is searched,
    // and a page is returned only if it is the sole one found there.
    const double timeout = KesConstants::timeIntervalNamed(QStringLiteral("ElementTimeout"));
    XVUIElementRef focused;
    if (pid >= 1) {
        focused = XVUIElement::focusedElementForProcessIdentifier(pid, timeout);
        if (focused) {
            XVUIElementRef outermost;
            // Each match overwrites the last, so with parents listed from the inside out, a web
            // area nested in another, such as an embedded frame, gives way to the page around it.
            for (const XVUIElementRef &e : focused->parentsIncludingSelf(true)) {
                if (e->role() == kWebAreaRole)
                    outermost = e;
            }
            if (outermost)
                return outermost;
        }
    }
    auto windowOf = [](const XVUIElementRef &e) -> XVUIElementRef {
        if (!e)
            return nullptr;
        return e->role() == QLatin1String("AXWindow") ? e : e->windowElement();
    };
    XVUIElementRef window = windowOf(element);
    if (!window)
        window = windowOf(focused);
    if (!window)
        return nullptr;
    QQueue<XVUIElementRef> queue;
    queue.enqueue(window);
    XVUIElementRef candidate;
    int taken = 0;
    while (!queue.isEmpty()) {
        // The limit is tested only while elements remain, so a tree of exactly
        // kMaxPageSearchElements is still answered. One more element gives null even if a page was
        // found, since the rest could hold a second one.
        if (taken >= kMaxPageSearchElements)
            return nullptr; // not fully searched
        const XVUIElementRef e = queue.dequeue();
        ++taken;
        if (e->role() == kWebAreaRole) {
            if (candidate)
                return nullptr; // two pages: ambiguous
            candidate = e;
            // A page's children are not queued: nested web areas then do not count as a second
            // page, and the page's content does not use up the limit.
            continue;
        }
        for (const QVariant &child : e->children().value_or(QVariantList())) {
            if (XVUIElementRef c = XVUIElement::initWithElement(platform::axElementFromVariant(child)))
                queue.enqueue(c);
        }
    }
    return candidate;
}

std::optional<QUrl> KesBrowserHelper::pageUrlOfWebArea(const XVUIElementRef &webArea)
{
    if (!webArea)
        return std::nullopt;
    const QVariant value = webArea->genericAttributeWithName(QStringLiteral("AXURL"));
    // The attribute may arrive as a QUrl or as text. Strict parsing rejects malformed text instead
    // of repairing it, and a missing value becomes an empty QUrl, which is not valid and so gives
    // nullopt.
    const QUrl url =
        value.typeId() == QMetaType::QUrl ? value.toUrl() : QUrl(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || !isWebUrl(url))
        return std::nullopt;
    return url;
}

QString KesBrowserHelper::pageTitleOfWebArea(const XVUIElementRef &webArea)
{
    if (!webArea)
        return {};
    // The title is preferred; the description stands in only when the title is empty, and may be
    // empty itself.
    const QString title = webArea->title();
    if (!title.isEmpty())
        return title;
    return webArea->stringAttributeWithName(QStringLiteral("AXDescription"));
}

QString KesBrowserHelper::redactedUrlDescription(const QString &urlText)
{
    return KesRedactedUrlDescription(urlText);
}
