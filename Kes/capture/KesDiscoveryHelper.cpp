/*
 * Finds the Cut, Copy and Paste menu items of other applications by their key shortcuts and
 * remembers them per process. A lookup tries the element found last time, then the menu locations
 * that worked before, and last a search of the menu bar. What it learns goes into one table keyed
 * by pid, which is filled ahead of use some time after an application becomes active and cleared
 * when the application ends or accessibility is switched off. The table has no lock, so work on it
 * belongs to the main thread.
 */
#include "Kes/capture/KesDiscoveryHelper.h"

#include "Kes/capture/KesPolicy.h"

#include "XVKit/XVCommander.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVKeyCommander.h"

#include <QCoreApplication>

namespace {
const QString kTrustNotice = QStringLiteral("XVUniversalAccessStateChangedNotification");

// The program's own windows are answered by its own main thread, which would be the one waiting for the
// answer: it never asks itself.
bool isOwnProcess(qint32 pid)
{
    return pid == QCoreApplication::applicationPid();
}
} // namespace

std::shared_ptr<KesDiscoveryHelper> KesDiscoveryHelper::create()
{
    Seams seams;
    // The policy check answers whether the application is allowed, so its result is inverted here.
    seams.isExcludedByAppPolicy = [](const QString &bundleIdentifier) {
        return !KesPolicy::sharedInstance()->checkPolicyForApp(QStringLiteral("app"), true, bundleIdentifier);
    };
    return create(std::move(seams));
}

std::shared_ptr<KesDiscoveryHelper> KesDiscoveryHelper::create(Seams seams)
{
    std::shared_ptr<KesDiscoveryHelper> helper(new KesDiscoveryHelper(std::move(seams)));
    // Observing has to wait until the shared pointer exists: weak_from_this() gives an empty
    // pointer inside the constructor, and the callbacks would then do nothing.
    if (helper->m_seams.observe)
        helper->startObserving();
    return helper;
}

KesDiscoveryHelper::KesDiscoveryHelper(Seams seams) : m_seams(std::move(seams))
{
    // The default must be in place before the loop below, which calls it at once for each command.
    if (!m_seams.keyComboForCommand)
        m_seams.keyComboForCommand = [](const QString &command) {
            return XVKeyCommander::sharedInstance().keyComboForCommand(command);
        };
    for (const QString &command : {XVCommandCut, XVCommandCopy, XVCommandPaste})
        m_finders.insert(command, std::make_shared<KesMenuItemFinder>(
                                      kExpectedEditMenuIndex, kExpectedMenuDepth, kGeneralSearchDepth,
                                      comparisonBlockForIdentifier(command, m_seams.keyComboForCommand)));
}

KesDiscoveryHelper::~KesDiscoveryHelper()
{
    if (m_workspace && m_workspaceToken)
        m_workspace->removeObserver(m_workspaceToken);
}

void KesDiscoveryHelper::startObserving()
{
    // The callbacks hold the helper weakly; an owning pointer kept by the workspace would stop the
    // destructor from running and removing the observer.
    std::weak_ptr<KesDiscoveryHelper> weak = weak_from_this();
    m_workspace = platform::Workspace::shared();
    m_workspaceToken = m_workspace->addObserver(
        [weak](platform::WorkspaceChange change, const platform::RunningApplication &app) {
            auto self = weak.lock();
            if (!self)
                return;
            if (change == platform::WorkspaceChange::Activated)
                self->appDidActivate(app);
            else if (change == platform::WorkspaceChange::Terminated)
                self->appStoppedRunning(app.pid);
        });
    // The application already active now became active before anyone watched: it is warmed the same way,
    // so that the first selection after start-up does not search its menus.
    if (const qint32 pid = m_workspace->frontmostPid(); pid > 0)
        if (const std::optional<platform::RunningApplication> app = m_workspace->applicationForPid(pid))
            appDidActivate(*app);
    // Trust changes arrive on the poster's thread; the caches belong to the main thread.
    m_trustObservation = platform::NotificationObservation(
        kTrustNotice, nullptr, [weak](const platform::Notification &notification) {
            // Copied out of the notification, since the block may run on the main thread after
            // this handler has returned.
            const QVariantMap userInfo = notification.userInfo;
            XVWarpToMain([weak, userInfo] {
                if (auto self = weak.lock())
                    self->universalAccessStateChanged(userInfo);
            });
        });
}

KesMenuItemFinder::TestBlock KesDiscoveryHelper::comparisonBlockForIdentifier(
    const QString &command, const std::function<XVKeyComboPtr(const QString &)> &keyComboForCommand)
{
    // The shortcut is looked up once, when the block is made, and shared by its later calls. With
    // no shortcut for the command the block matches nothing.
    XVKeyComboPtr wanted = keyComboForCommand ? keyComboForCommand(command) : nullptr;
    return [wanted](const XVUIElementRef &element) {
        if (!wanted || !element)
            return false;
        const QString character = element->menuCmdCharacter();
        const QVariant keyCode = element->menuCmdKeycode();
        // A missing character or key code is passed as none; converted directly, an invalid key
        // code would become 0 and look like a real one.
        auto combo = XVKeyCombo::withMenuModifiers(
            character.isNull() ? std::nullopt : std::optional<QString>(character),
            keyCode.isValid() ? std::optional<qint64>(keyCode.toLongLong()) : std::nullopt,
            element->menuCmdModifiers().toInt());
        return combo && combo->isEqual(*wanted);
    };
}

bool KesDiscoveryHelper::stillValid(const XVUIElementRef &element, const KesMenuItemFinder &finder)
{
    // An element without a title is refused even when it passes the finder's test.
    return element && finder.validate(element) && !element->title().isEmpty();
}

XVUIElementRef KesDiscoveryHelper::resolve(const KesMenuItemLocation &location, const XVUIElementRef &menuBar,
                                           const KesMenuItemFinder &finder) const
{
    if (!location.isValid())
        return nullptr;
    // A location is a path through the menus and may lead to another item once they have changed,
    // so what it reaches is tested before use.
    XVUIElementRef element = location.resolveWithMenuBar(menuBar);
    return stillValid(element, finder) ? element : nullptr;
}

XVUIElementRef KesDiscoveryHelper::found(qint32 pid, const QString &command, XVUIElementRef element)
{
    // A failed lookup drops the stale element but keeps the locations, which may work again later.
    // The entry is looked up rather than indexed here, so that a failure creates none.
    if (element)
        m_elements[pid].items.insert(command, element);
    else if (auto it = m_elements.find(pid); it != m_elements.end())
        it->items.remove(command);
    return element;
}

XVUIElementRef KesDiscoveryHelper::menuItemForPid(qint32 pid, const QString &command)
{
    const std::shared_ptr<KesMenuItemFinder> finder = m_finders.value(command);
    if (!finder || isOwnProcess(pid))
        return nullptr;
    XVUIElementRef app = appElementForPid(pid);
    if (app) {
        // The item found last time, when it still answers as the command's item: a menu rebuilt since
        // leaves the old element defunct or with another shortcut, and the locations are walked again.
        const auto it = m_elements.constFind(pid);
        if (it != m_elements.cend())
            if (XVUIElementRef item = it->items.value(command); stillValid(item, *finder))
                return item;
    }
    XVUIElementRef menuBar = app ? app->menuBarDirect() : nullptr;
    // The whole entry goes, including the application element just stored. If it stayed,
    // prepareForApp would take the process as already prepared and skip it at the next activation.
    if (!menuBar) {
        forgetPid(pid);
        return nullptr;
    }

    // This is a copy of the list, so storeLocation can reorder the stored one during the loop.
    if (auto cached = retrieveLocationsForPid(pid, command)) {
        for (qsizetype i = 0; i < cached->size(); ++i) {
            if (XVUIElementRef element = resolve(cached->at(i), menuBar, *finder)) {
                // The location that worked moves to the front and is tried first next time: with A
                // and B stored, A failing and B resolving, the list becomes B, A. At index 0
                // nothing needs to move.
                if (i > 0)
                    storeLocation(cached->at(i), pid, command);
                return found(pid, command, element);
            }
        }
    }

    // The costly step, reached when no remembered location resolves. Its result passes the same
    // test as a remembered one and is stored only if it does.
    const KesMenuItemLocation location = finder->findItemInMenuBar(menuBar);
    XVUIElementRef element = resolve(location, menuBar, *finder);
    if (element)
        storeLocation(location, pid, command);
    return found(pid, command, element);
}

void KesDiscoveryHelper::prepareForApp(const platform::RunningApplication &app)
{
    if (isOwnProcess(app.pid))
        return;
    if (m_seams.isExcludedByAppPolicy && m_seams.isExcludedByAppPolicy(app.bundleIdentifier))
        return;
    // Any entry counts, even one without items, so a process is warmed once and then left alone
    // until it is forgotten.
    if (m_elements.contains(app.pid))
        return;
    // The returned items are dropped; the calls are made to fill the table.
    for (auto it = m_finders.cbegin(); it != m_finders.cend(); ++it)
        (void)menuItemForPid(app.pid, it.key());
}

XVUIElementRef KesDiscoveryHelper::appElementForPid(qint32 pid)
{
    if (auto it = m_elements.constFind(pid); it != m_elements.cend() && it->app)
        return it->app;
    // A null element is not stored, so the next call asks again.
    XVUIElementRef app = XVUIElement::applicationElementForPid(pid);
    if (app)
        m_elements[pid].app = app;
    return app;
}

void KesDiscoveryHelper::forgetPid(qint32 pid)
{
    m_elements.remove(pid);
}

void KesDiscoveryHelper::forgetAll()
{
    m_elements.clear();
}

std::optional<QList<KesMenuItemLocation>>
KesDiscoveryHelper::retrieveLocationsForPid(qint32 pid, const QString &command) const
{
    auto it = m_elements.constFind(pid);
    if (it == m_elements.cend())
        return std::nullopt;
    auto list = it->locations.constFind(command);
    if (list == it->locations.cend())
        return std::nullopt;
    return *list;
}

void KesDiscoveryHelper::storeLocation(const KesMenuItemLocation &location, qint32 pid,
                                       const QString &command)
{
    if (!location.isValid() || command.isNull())
        return;
    QList<KesMenuItemLocation> &list = m_elements[pid].locations[command];
    // Removing an equal location first keeps the list free of duplicates, with the latest success
    // in front: storing B into A, B gives B, A.
    list.removeIf([&](const KesMenuItemLocation &other) { return other == location; });
    list.prepend(location);
}

void KesDiscoveryHelper::appDidActivate(const platform::RunningApplication &app)
{
    if (isOwnProcess(app.pid))
        return;
    // The helper may be gone when the delay ends, so the block holds it weakly and carries its own
    // copy of the application.
    std::weak_ptr<KesDiscoveryHelper> weak = weak_from_this();
    XVDispatchMainAfter(
        [weak, app] {
            if (auto self = weak.lock())
                self->prepareForApp(app);
        },
        kWarmDelaySeconds);
}

void KesDiscoveryHelper::appStoppedRunning(qint32 pid)
{
    // Forgetting the entry also matters because the system can reuse a pid: a new process must not
    // inherit another one's elements and locations.
    std::weak_ptr<KesDiscoveryHelper> weak = weak_from_this();
    XVDispatchMainAfter(
        [weak, pid] {
            if (auto self = weak.lock())
                self->forgetPid(pid);
        },
        kForgetDelaySeconds);
}

void KesDiscoveryHelper::universalAccessStateChanged(const QVariantMap &userInfo)
{
    const auto it = userInfo.constFind(QStringLiteral("axEnabled"));
    // Only an explicit false clears the table. A notice without the key, or with true, leaves it
    // as it is.
    if (it != userInfo.cend() && !it->toBool())
        forgetAll();
}
