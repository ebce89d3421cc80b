#include "Kes/capture/KesMouseFilter.h"

#include "Kes/capture/KesMacros.h"
#include "Kes/shell/core/KesLogger.h"
#include "Platform/foundation/StringFormat.h"
#include "Platform/workspace/Workspace.h"
#include "XVKit/XVGeometry.h"
#include "XVKit/XVSystemQueries.h"

#include <QCoreApplication>
#include <QLineF>

#include <chrono>
#include <thread>

namespace {

QSet<QString> macroSet(const QString &name)
{
    const QStringList list = KesMacros::sharedInstance()->expandMacro(name);
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

KesMouseFilter::KesMouseFilter() : KesMouseFilter(Environment{}) {}

KesMouseFilter::KesMouseFilter(Environment environment) : m_env(std::move(environment))
{
    mouseDown();
}

const QSet<QString> &KesMouseFilter::windowsMayAppearApps()
{
    static const QSet<QString> *set =
        new QSet<QString>(macroSet(QStringLiteral(":allow-window-appear-apps:")));
    return *set;
}

const QSet<QString> &KesMouseFilter::windowsMayDisappearApps()
{
    static const QSet<QString> *set =
        new QSet<QString>(macroSet(QStringLiteral(":allow-window-disappear-apps:")));
    return *set;
}

std::shared_ptr<platform::Workspace> KesMouseFilter::workspace() const
{
    return m_env.workspace ? m_env.workspace : platform::Workspace::shared();
}

QPointF KesMouseFilter::mouseLocation() const
{
    return m_env.mouseLocation ? m_env.mouseLocation() : XVCurrentMouseLocationFlipped();
}

QString KesMouseFilter::bundleIdentifierForPid(qint32 pid) const
{
    return m_env.bundleIdentifierForPid ? m_env.bundleIdentifierForPid(pid) : XVBundleIdentifierForPid(pid);
}

const QSet<QString> &KesMouseFilter::mayAppear() const
{
    return m_env.windowsMayAppearApps ? *m_env.windowsMayAppearApps : windowsMayAppearApps();
}

const QSet<QString> &KesMouseFilter::mayDisappear() const
{
    return m_env.windowsMayDisappearApps ? *m_env.windowsMayDisappearApps : windowsMayDisappearApps();
}

KesWindowSnapshot KesMouseFilter::windowSnapshot(bool atLastPress) const
{
    KesWindowSnapshot snapshot;
    const auto ws = workspace();
    for (const platform::WindowListEntry &entry :
         atLastPress ? ws->onScreenWindowsAtLastPress() : ws->onScreenWindows())
        snapshot.insert(entry.windowNumber, KesWindowInfo(entry));
    return snapshot;
}

void KesMouseFilter::mouseDown()
{
    // The list as it was at the press: an application that opens a menu on the press is faster than us.
    m_mouseDownWindows = windowSnapshot(true);
    m_shouldRejectActivity = false;
    m_mouseDownChangeCount = workspace()->dragPasteboardChangeCount();
    m_mouseDownPoint = mouseLocation();
    m_checkCount = 0;
}

double KesMouseFilter::distance() const
{
    return QLineF(m_mouseDownPoint, mouseLocation()).length();
}

void KesMouseFilter::dragged()
{
    if (m_shouldRejectActivity || !(distance() > kDragCheckDistance))
        return;
    if (m_checkCount++ >= kMaxDragChecks)
        return;
    m_shouldRejectActivity = checkPasteboard() || checkWindowsForDragging(true);
}

void KesMouseFilter::clicked()
{
    if (m_shouldRejectActivity)
        return;
    if (m_env.wait)
        m_env.wait(kClickWaitSeconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_shouldRejectActivity = checkWindowsForDragging(false);
}

void KesMouseFilter::held()
{
    if (m_shouldRejectActivity)
        return;
    m_shouldRejectActivity = checkWindowsForDragging(false);
}

bool KesMouseFilter::checkPasteboard()
{
    if (workspace()->dragPasteboardChangeCount() <= m_mouseDownChangeCount)
        return false;
    m_lastRejectionReason = QStringLiteral("Dragging pasteboard changecount increased");
    return true;
}

bool KesMouseFilter::checkWindowsForDragging(bool isDragging)
{
    const KesWindowSnapshot now = windowSnapshot();
    QSet<quint32> numbers;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        numbers.insert(it.key());
    for (auto it = m_mouseDownWindows.cbegin(); it != m_mouseDownWindows.cend(); ++it)
        numbers.insert(it.key());
    for (quint32 number : numbers) {
        std::optional<KesWindowInfo> start, end;
        if (auto it = m_mouseDownWindows.constFind(number); it != m_mouseDownWindows.cend())
            start = *it;
        if (auto it = now.constFind(number); it != now.cend())
            end = *it;
        if (shouldRejectWindowWithStartInfo(start, end, isDragging))
            return true;
    }
    return false;
}

bool KesMouseFilter::shouldRejectWindowWithStartInfo(const std::optional<KesWindowInfo> &start,
                                                     const std::optional<KesWindowInfo> &end, bool isDragging)
{
    if (start && end && *start == *end)
        return false;
    const qint32 endPid = end ? end->pid() : 0;
    const qint32 endLayer = end ? end->layer() : 0;
    const QRectF endBounds = end ? end->bounds() : QRectF();
    const qint64 ownPid = m_env.ownPid ? m_env.ownPid : QCoreApplication::applicationPid();
    // Our own windows never tell about the user's gesture: the press that extends a selection dismisses
    // the bar, and its disappearing must not cost the user the new bar.
    if ((end && endPid == ownPid) || (start && start->pid() == ownPid))
        return false;
    if (endLayer > kMaxCountedLayer)
        return false;
    if (XVRectOutset(endBounds, kWindowMargin).contains(mouseLocation())) {
        m_lastRejectionReason =
            platform::format(QStringLiteral("Window (%@, %@, %@)"), bundleIdentifierForPid(endPid),
                             KesLogger::describeValue(endBounds), endLayer);
        return true;
    }
    if (!isDragging && !start && end) {
        const QString app = bundleIdentifierForPid(endPid);
        if (app.isNull() || !mayAppear().contains(app)) {
            m_lastRejectionReason =
                platform::format(QStringLiteral("A window appeared when clicking (%@)"), app);
            return true;
        }
    }
    if (!isDragging && start && !end) {
        const QString app = bundleIdentifierForPid(start->pid());
        if (app.isNull() || !mayDisappear().contains(app)) {
            m_lastRejectionReason =
                platform::format(QStringLiteral("A window disappeared when clicking (%@)"), app);
            return true;
        }
    }
    return false;
}
