/*
 * Turns a click sequence into an event that knows the target application, the accessibility
 * element and its surrounding text controls and web areas, or refuses it with a logged reason. The
 * making runs through initCommon, which copies the sequence's start state, and
 * completeWithTrigger, which alternates policy checks with ever deeper reading, so that an
 * excluded application or role is turned away before more of it is read. Browser details,
 * selection bounds and captured data are filled in by separate calls afterwards. Those later
 * fields are shared under m_propertyMutex and handed out as copies, while the site part of the
 * policy manifest stays empty until captureBrowserInfo has run.
 */
#include "Kes/capture/KesEvent.h"

#include "Kes/capture/KesAppObserver.h"
#include "Kes/capture/KesBrowserHelper.h"
#include "Kes/capture/KesCursorInfo.h"
#include "Kes/capture/KesKeyPresser.h"
#include "Kes/capture/KesMacros.h"
#include "Kes/capture/KesPolicy.h"
#include "Kes/capture/KesPolicyManifest.h"
#include "Kes/shell/core/KesConstants.h"
#include "Kes/shell/core/KesLogger.h"
#include "Platform/keyboard/Keyboard.h"
#include "Platform/pasteboard/Pasteboard.h"
#include "Platform/workspace/Workspace.h"
#include "XVKit/XVMenuCommander.h"
#include "XVKit/XVSystemQueries.h"

#include <QCoreApplication>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<quint64> &nextEventSerial()
{
    static std::atomic<quint64> serial{0};
    return serial;
}

std::mutex &environmentMutex()
{
    // Allocated once and not deleted, so the mutex can still be locked while static objects are
    // being destroyed at exit.
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}

KesEvent::Environment &environment()
{
    static auto *env = new KesEvent::Environment;
    return *env;
}

KesEvent::Environment currentEnvironment()
{
    // The copy lets callers run the hooks without holding the lock; a hook that called
    // setEnvironmentForTesting under it would deadlock.
    std::lock_guard lock(environmentMutex());
    return environment();
}

qint64 ownPid()
{
    const qint64 pid = currentEnvironment().ownPid;
    // Zero in the environment means no override, so the real process id is used.
    return pid ? pid : QCoreApplication::applicationPid();
}

const QString kWebAreaRole = QStringLiteral("AXWebArea");

// Whether the frontmost window under the point (drag icons aside) is one of this process's.
bool ownWindowAt(const XVPoint &point, qint64 self)
{
    // The first entry that passes the filter decides, so the list has to run from front to back.
    // With a layer 1000 entry, then one of pid 42, then one of this process all under the point,
    // the first is skipped and pid 42 gives false.
    for (const platform::WindowListEntry &entry : platform::Workspace::shared()->onScreenWindows()) {
        if (entry.layer > 500 || !QRectF(entry.bounds).contains(point.cgPoint()))
            continue;
        return entry.pid == self;
    }
    return false;
}

} // namespace

// This logger and menu commander only keep the members usable before initialisation; initCommon
// replaces both.
KesEvent::KesEvent() : m_log(KesLogger::scopedLogger()), m_menuCommander(std::make_shared<XVMenuCommander>())
{}

KesEvent::~KesEvent() = default;

void KesEvent::setEnvironmentForTesting(Environment env)
{
    // An event being made keeps the copy it took at the start of completeWithTrigger, but ownPid
    // and captureElement read the environment afresh.
    std::lock_guard lock(environmentMutex());
    environment() = std::move(env);
}

QString KesEvent::plainTextType()
{
    return platform::kPasteboardPlainTextType;
}

QStringList KesEvent::textControlRoles()
{
    return KesMacros::sharedInstance()->expandMacro(QStringLiteral(":text-controls:"));
}

double KesEvent::elementTimeout()
{
    return KesConstants::timeIntervalNamed(QStringLiteral("ElementTimeout"));
}

// Making events

namespace {
std::mutex g_scriptObjectsMakerLock;
KesEvent::ScriptObjectsMaker &scriptObjectsMaker()
{
    static auto *maker = new KesEvent::ScriptObjectsMaker;
    return *maker;
}
} // namespace

void KesEvent::setScriptObjectsMaker(ScriptObjectsMaker maker)
{
    std::lock_guard lock(g_scriptObjectsMakerLock);
    scriptObjectsMaker() = std::move(maker);
}

void KesEvent::makeScriptObjects(const KesEventPtr &event)
{
    ScriptObjectsMaker maker;
    {
        std::lock_guard lock(g_scriptObjectsMakerLock);
        // Copied under the lock and called outside it, so a maker may itself call
        // setScriptObjectsMaker without locking the same mutex twice.
        maker = scriptObjectsMaker();
    }
    if (maker)
        maker(event);
}

KesEventPtr KesEvent::eventWithSequence(const KesClickSequencePtr &sequence, const QString &trigger)
{
    // The event must be owned by a shared_ptr before initWithSequence runs, since initCommon hands
    // weak_from_this() to the key presser. Script objects are made for accepted events only, after
    // the log is flushed.
    auto event = std::make_shared<KesEvent>();
    const bool accepted = event->initWithSequence(sequence, trigger);
    event->m_log->flush(QStringLiteral("EventComplete")); // with the reason when refused
    if (!accepted)
        return nullptr;
    makeScriptObjects(event);
    return event;
}

KesEventPtr KesEvent::syntheticEvent()
{
    return eventWithSequence(KesClickSequence::syntheticSequence(), KesEventTrigger::Synthetic);
}

KesEventPtr KesEvent::mockEvent()
{
    auto event = std::make_shared<KesEvent>();
    event->initWithSequence(KesClickSequence::mockSequence(), QString());
    event->m_log->flush(QStringLiteral("MockEventCreate"));
    makeScriptObjects(event);
    return event;
}

KesEventPtr KesEvent::mockEventWithSelectedText(const QString &text, const QString &app)
{
    KesEventPtr event = mockEvent();
    // A null text leaves the captured data alone, while an empty but non-null one is merged as a
    // plain text entry.
    if (!text.isNull())
        event->mergeCapturedData({{plainTextType(), text}});
    event->m_app = app;
    // The text analysis attaches its KesIntel once it exists; until then a mock event carries none.
    return event;
}

void KesEvent::initCommon(const KesClickSequencePtr &sequence)
{
    m_log = KesLogger::scopedLogger();
    // fetch_add returns the value before the addition, so the first event gets 0 and events made
    // on several threads at once still get different numbers.
    m_serialNumber = nextEventSerial().fetch_add(1);
    m_log->logUnsignedInteger(m_serialNumber, QStringLiteral("event.serial"));
    m_log->logUnsignedInteger(sequence->sequenceNumber(), QStringLiteral("sequence.serial"));
    m_windowNumber = sequence->windowNumber();
    m_log->logSignedInteger(m_windowNumber, QStringLiteral("event.windowNumber"));
    m_synthetic = sequence->synthetic();
    m_mock = sequence->mock();
    m_timeStart = sequence->timeStart();
    m_locationStart = sequence->locationStart();
    m_modifierFlagsStart = sequence->modifierFlagsStart();
    m_timeDragged = sequence->timeDragged();
    if (m_timeDragged)
        m_log->logObject(*m_timeDragged, QStringLiteral("global.time.dragged"));
    m_timeReleased = sequence->timeReleased();
    if (m_timeReleased)
        m_log->logObject(*m_timeReleased, QStringLiteral("global.time.released"));
    // The capture comes before the copy, so that m_cursors can include what it records.
    sequence->captureCursor();
    m_cursors = sequence->cursors();
    m_pid = sequence->activePid();
    m_app = sequence->activeApp();
    m_appName = sequence->activeAppName();
    m_menuCommander = std::make_shared<XVMenuCommander>();
    // This cannot move to the constructor, where weak_from_this() is still empty. m_commanderInUse
    // is only a weak reference; m_keyPresser is what keeps the default commander alive.
    m_keyPresser = std::make_shared<KesKeyPresser>(weak_from_this());
    m_commanderInUse = m_keyPresser;
}

bool KesEvent::initWithSequence(const KesClickSequencePtr &sequence, const QString &trigger)
{
    initCommon(sequence);
    // A mock event stops here: it has no end time, no element and no policy check, and is accepted
    // whatever the trigger.
    if (m_mock) {
        m_trigger = trigger;
        return true;
    }
    return completeWithTrigger(trigger);
}

void KesEvent::refuse(const QString &reason, const QVariant &object)
{
    // Only records the reason. The caller still has to return false itself, or the event goes on
    // being made.
    m_log->setFailReason(reason, object);
}

// Returns false after each refusal, and true also for an event without an element. The steps are
// ordered by how much they read: application, then role and subrole, then the element's parents
// and text controls. Moving captureElement up would read from applications that the checks before
// it may exclude.
bool KesEvent::completeWithTrigger(const QString &trigger)
{
    const Environment env = currentEnvironment();
    m_trigger = trigger;
    m_log->logString(m_trigger, QStringLiteral("event.trigger"));
    m_timeEnd = QDateTime::currentDateTimeUtc();
    m_log->logObject(m_timeEnd, QStringLiteral("global.time.end"));
    m_locationEnd = env.mouseLocation ? env.mouseLocation() : XVPoint::currentFlippedMouseLocation();
    m_log->logPoint(m_locationEnd.cgPoint(), QStringLiteral("global.location.end"));
    m_modifierFlagsEnd =
        env.modifierFlags ? env.modifierFlags() : platform::Keyboard::shared()->currentModifierFlags();
    m_log->logFlags(m_modifierFlagsEnd, QStringLiteral("global.modifiers.end"));
    m_log->logSet(cursors(), QStringLiteral("global.cursors"));

    // Replaces the application taken from the sequence by the frontmost one, so the policy checks
    // that follow judge the application in front now.
    captureApp(env.frontmostPid ? env.frontmostPid() : XVFrontmostAppPid(), QStringLiteral("focused"));

    const double timeout = elementTimeout();
    const qint64 self = ownPid();
    XVUIElementRef candidate;
    // A synthetic event takes the focused element rather than the one at a point. It skips the
    // checks of the other branch, but its application is still checked below, whether or not an
    // element is found.
    if (m_synthetic) {
        candidate = XVUIElement::focusedElementWithTimeout(timeout);
    } else {
        if (!KesPolicy::sharedInstance()->checkPolicy(QStringLiteral("app"), true,
                                                      KesPolicyManifest::forApp(m_app), m_log.get())) {
            refuse(QStringLiteral("The (focused) app is excluded"), m_app);
            return false;
        }
        // No element has been looked up yet, so the manifest for this check carries no role,
        // subrole or parent roles; rules on those can only decide at the probe check.
        if (!checkPolicy(QStringLiteral("preprobe"), true)) {
            refuse(QStringLiteral("Excluded by pre-probe policy check"),
                   KesPolicy::sharedInstance()->lastDecidingRule());
            return false;
        }
        // A press on one of our own windows ends here: asking the accessibility bus about this process
        // from its main thread could only time out, since this thread is the one that would answer.
        if (ownWindowAt(m_locationStart, self)) {
            captureApp(qint32(self), QStringLiteral("clicked"));
            refuse(QStringLiteral("The target app is Kestrix itself"), m_app);
            return false;
        }
        const std::optional<QVariantMap> info = KesAppObserver::sharedInstance().infoForPid(m_pid);
        // A text element noted by the observer is preferred only when it was noted after the press
        // began. For a press at 10:00:00.0, a change at 10:00:00.2 is used, while one at 09:59:58
        // is passed over for the element under the pointer. A single click goes by the pointer
        // alone.
        if (info && m_trigger != KesEventTrigger::Single) {
            const QDateTime changed = info->value(KesAppObserver::TimestampKey).toDateTime();
            const platform::AXElementRef textElement =
                platform::axElementFromVariant(info->value(KesAppObserver::TextElementKey));
            if (changed.isValid() && changed > m_timeStart && textElement)
                candidate = XVUIElement::initWithElement(textElement);
        }
        // The point is where the press began, not where it ended, so a drag that leaves the
        // control still finds the element it started on.
        if (!candidate)
            candidate = XVUIElement::elementAtLocation(m_locationStart, timeout);
        if (!candidate)
            candidate = XVUIElement::focusedElementWithTimeout(timeout);
    }

    // The focus of a synthetic event may lie in this process itself, for example in its own
    // window. The element is then looked up again in the application behind: the frontmost one if
    // that is another process, else the last active one other than this.
    if (m_synthetic && candidate && candidate->pid() == self) {
        qint32 behind = env.frontmostPid ? env.frontmostPid() : XVFrontmostAppPid();
        if (behind < 1 || behind == self)
            behind = KesAppObserver::sharedInstance().lastActivePidOtherThanUs();
        m_log->logSignedInteger(behind, QStringLiteral("element.refocusedBehindPid"));
        // With no usable pid the candidate becomes null, and m_pid, still the frontmost process,
        // decides at the end whether the event is refused.
        candidate = behind < 1 ? nullptr : XVUIElement::focusedElementForProcessIdentifier(behind, timeout);
    }

    // Every way in meets the same policy: a summon over a password field must not read it either. The
    // subrole goes with the role, so that rules on it (secure text fields) decide before any text is read.
    m_role = candidate ? candidate->role() : QString();
    m_subRole = candidate ? candidate->subRole() : QString();
    if (!checkPolicy(QStringLiteral("probe"), true)) {
        refuse(QStringLiteral("Excluded by probe policy check"),
               KesPolicy::sharedInstance()->lastDecidingRule());
        return false;
    }

    if (candidate) {
        // The element can belong to another process than the frontmost one, so m_pid and m_app are
        // replaced and the application policy is asked a second time, now for the owner of the
        // element.
        captureApp(candidate->pid(), QStringLiteral("clicked"));
        if (m_app.isEmpty()) {
            refuse(QStringLiteral("The clicked app has a null bundle ID"), m_app);
            return false;
        }
        if (!KesPolicy::sharedInstance()->checkPolicy(QStringLiteral("app"), true,
                                                      KesPolicyManifest::forApp(m_app), m_log.get())) {
            refuse(QStringLiteral("The (clicked) app is excluded"), m_app);
            return false;
        }
        captureElement(candidate);
        // All conditions must hold together: a window element, an unknown subrole and no close
        // button. An ordinary window with a close button passes.
        if (KesBrowserHelper::appIsBrowserGroup(m_app, QStringLiteral("firefox")) &&
            m_element->role() == QLatin1String("AXWindow") &&
            m_element->subRole() == QLatin1String("AXUnknown") && !m_element->closeButtonElement()) {
            refuse(QStringLiteral("Excluded because the window is a Firefox pop-up window"), QVariant());
            return false;
        }
    } else {
        // A summon without an element still reads the frontmost application, which must be allowed.
        if (m_synthetic && !KesPolicy::sharedInstance()->checkPolicy(
                               QStringLiteral("app"), true, KesPolicyManifest::forApp(m_app), m_log.get())) {
            refuse(QStringLiteral("The (focused) app is excluded"), m_app);
            return false;
        }
        // Not a refusal: the event keeps the frontmost application and has no element.
        m_log->setFailReason(QStringLiteral("Could not get a UI element"));
    }

    // Catches this process however it was reached. If a synthetic event starts with this process
    // in front and no earlier application is known, the candidate is null, m_pid is still our own,
    // and the event ends here at the latest.
    if (m_pid == self) {
        refuse(QStringLiteral("The target app is Kestrix itself"), m_app);
        return false;
    }
    return true;
}

// Sets pid, identifier and name together so that they describe one process. Called with "focused"
// and later "clicked", it logs under "app.focused" and "app.clicked", and the later call wins.
void KesEvent::captureApp(qint32 pid, const QString &debugKey)
{
    m_pid = pid;
    m_app = XVBundleIdentifierForPid(pid);
    m_appName = XVLocalizedNameForPid(pid);
    m_log->logAppPid(pid, m_app, m_appName, QStringLiteral("app.") + debugKey);
}

void KesEvent::captureElement(const XVUIElementRef &given)
{
    const Environment env = currentEnvironment();
    // The hook replaces the 5 ms pause, which otherwise blocks the calling thread before the
    // element's attributes are read.
    if (env.elementCaptureWait)
        env.elementCaptureWait();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    XVUIElementRef element = given;
    bool foundAddressBar = false;
    // The browser is judged by the owner of the element; m_app stands in only when the element
    // gives no positive pid.
    if (KesBrowserHelper::appIsBrowserGroup(given->pid() > 0 ? XVBundleIdentifierForPid(given->pid()) : m_app,
                                            QStringLiteral("safari"))) {
        const QStringList roleList = given->parentRolesIncludingSelf(true);
        const QSet<QString> roles(roleList.begin(), roleList.end());
        XVUIElementRef found;
        // A toolbar ancestor without a scroll area marks the browser's own bar rather than page
        // content. From there a click on a tab button, a text or a group is redirected to the
        // address field, so that the event holds the field and not the part that was hit.
        if (roles.contains(QStringLiteral("AXToolbar")) && !roles.contains(QStringLiteral("AXScrollArea"))) {
            if (roles.contains(QStringLiteral("AXButton"))) {
                for (const XVUIElementRef &parent : given->parentsIncludingSelf(true)) {
                    if (parent->role() != QLatin1String("AXButton") ||
                        parent->subRole() != QLatin1String("AXTabButton"))
                        continue;
                    // Only a focused text field counts here, unlike in the group branch below, so
                    // a click on a tab whose field is not being edited keeps the element given.
                    for (const QVariant &child : parent->children().value_or(QVariantList())) {
                        XVUIElementRef c =
                            XVUIElement::initWithElement(platform::axElementFromVariant(child));
                        if (c && c->role() == QLatin1String("AXTextField") && c->focused()) {
                            found = c;
                            break;
                        }
                    }
                    // Ends the walk at the first tab button in the list, even when it held no
                    // matching field.
                    break;
                }
            } else if (given->role() == QLatin1String("AXTextField") ||
                       given->role() == QLatin1String("AXStaticText")) {
                found = given;
            } else if (given->role() == QLatin1String("AXGroup")) {
                for (const QVariant &child : given->children().value_or(QVariantList())) {
                    XVUIElementRef c = XVUIElement::initWithElement(platform::axElementFromVariant(child));
                    if (c && c->role() == QLatin1String("AXTextField")) {
                        found = c;
                        break;
                    }
                }
            }
        }
        if (found) {
            element = found;
            foundAddressBar = true;
        }
    }

    // From here on the settled element replaces the candidate, so the role and subrole stored for
    // the probe check are overwritten too.
    m_element = element;
    m_log->logString(element->description(), QStringLiteral("element"));
    m_role = element->role();
    m_subRole = element->subRole();
    m_log->logString(m_role, QStringLiteral("element.role"));
    m_log->logString(m_subRole, QStringLiteral("element.role.subrole"));

    const XVUIElementList parents = element->parentsIncludingSelf(true);
    QStringList parentRoleList;
    for (const XVUIElementRef &parent : parents)
        parentRoleList.append(parent->role());
    m_log->logElementList(parentRoleList, QStringLiteral("element.parents"));
    m_parentRoles = QSet<QString>(parentRoleList.begin(), parentRoleList.end());

    const QStringList textRoles = textControlRoles();
    XVUIElementRef plain, selected, value, web, outerWeb;
    // The list is taken to run from the element outwards. For a static text inside text area A,
    // web area W1 and an outer web area W2, plain becomes A, web becomes W1, the first met, and
    // outerWeb becomes W2, the last met.
    for (const XVUIElementRef &parent : parents) {
        const QString &role = parent->role();
        if (textRoles.contains(role)) {
            if (!plain)
                plain = parent;
            if (!selected && parent->attributeNames().contains(QStringLiteral("AXSelectedText")))
                selected = parent;
            if (parent->attributeNames().contains(QStringLiteral("AXValue")))
                value = parent;
        }
        if (role == kWebAreaRole) {
            if (!web)
                web = parent;
            outerWeb = parent;
        }
        if (role == QLatin1String("AXApplication"))
            m_log->logObject(parent->genericAttributeWithName(QStringLiteral("AXEnhancedUserInterface")),
                             QStringLiteral("app.enhancedAX"));
    }
    // A control that offers AXSelectedText wins over a nearer one that does not. If A is nearest
    // but lacks the attribute and B around it has it, B is taken; A serves only when no control
    // has it.
    const XVUIElementRef textControl = selected ? selected : plain;
    m_enclosingTextControl = textControl;
    m_log->logString(textControl ? textControl->description() : QString(),
                     QStringLiteral("element.enclosingTextControl"));
    m_enclosingTextValueControl = value;
    m_log->logString(value ? value->description() : QString(),
                     QStringLiteral("element.enclosingTextValueControl"));
    m_enclosingWebArea = web;
    m_log->logString(web ? web->description() : QString(), QStringLiteral("element.enclosingWebArea"));
    m_outermostWebArea = outerWeb;

    // Has to follow the assignments above, because the manifest for this policy is built from the
    // role, subrole and parent roles just stored. The policy is not asked when the search already
    // found the field.
    m_isBrowserAddressBar = foundAddressBar || checkPolicy(QStringLiteral("browser-address-bar"), false);
    m_log->logIfYes(m_isBrowserAddressBar, QStringLiteral("element.isBrowserAddressBar"));
}

// Does its work once per event. m_browserUrl without a value means not asked yet, and an empty
// string means asked without result, so a failed lookup is not repeated.
void KesEvent::captureBrowserInfo()
{
    // Held for the whole lookup, so a second caller waits and then finds the result.
    // m_propertyMutex is taken only at the start and the end, so that readers of other properties
    // are not held up by the accessibility calls between.
    std::lock_guard browserLock(m_browserMutex);
    {
        std::lock_guard lock(m_propertyMutex);
        if (m_browserUrl)
            return;
    }
    std::optional<QUrl> url;
    QString title;
    if (!m_mock && KesBrowserHelper::appIsKnownBrowser(m_app)) {
        XVUIElementRef webArea = outermostWebArea();
        // An element outside the page, such as one in a toolbar, has no web area around it, so the
        // page is looked up from the element and the pid instead.
        if (!webArea && m_element)
            webArea = KesBrowserHelper::pageWebAreaForElementOutsidePage(m_element, m_pid);
        if (webArea) {
            url = KesBrowserHelper::pageUrlOfWebArea(webArea);
            if (url)
                title = KesBrowserHelper::pageTitleOfWebArea(webArea);
        }
    }
    // Title and address are stored under one lock, so no reader sees the address set with the
    // title still missing.
    std::lock_guard lock(m_propertyMutex);
    m_browserTitle = title.isNull() ? QStringLiteral("") : title;
    m_browserUrl = url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("");
}

// Asks the text control first and the web area only if the control is missing or gives no bounds,
// so the answer comes from one element.
void KesEvent::captureSelectionBounds()
{
    QRectF bounds;
    XVUIElementRef answering;
    if (const XVUIElementRef control = enclosingTextControl();
        control && control->getSelectionBounds(&bounds))
        answering = control;
    else if (const XVUIElementRef web = enclosingWebArea(); web && web->getWebkitSelectionBounds(&bounds))
        answering = web;
    if (answering)
        keepSelectionBounds(bounds, answering);
}

// Joins the rectangles of all pieces that answer with one at least 1 high. Pieces at (10, 20)
// sized 100 by 15 and at (10, 35) sized 60 by 15 give (10, 20) sized 100 by 30. The first piece
// that answers stands for all in the window check.
void KesEvent::captureSelectionBounds(const QList<KesSelectionReader::Piece> &pieces)
{
    QRectF bounds;
    XVUIElementRef answering;
    for (const KesSelectionReader::Piece &piece : pieces) {
        const QVariant value =
            piece.element->parameterizedAttributeWithName(QStringLiteral("AXBoundsForRange"), piece.range);
        if (value.typeId() != QMetaType::QRectF || value.toRectF().height() < 1)
            continue;
        bounds = bounds.isNull() ? value.toRectF() : bounds.united(value.toRectF());
        if (!answering)
            answering = piece.element;
    }
    if (answering)
        keepSelectionBounds(bounds, answering);
}

// Keeps bounds only when their centre lies in the window of the answering element. In a frame of
// 800 by 600 at the origin, bounds at (600, 500) sized 300 by 20 are kept, since the centre (750,
// 510) is inside although the right edge is not. Without a window the frame is empty, contains
// nothing, and the bounds are rejected. Rejected bounds leave earlier ones in place.
void KesEvent::keepSelectionBounds(const QRectF &bounds, const XVUIElementRef &answering)
{
    if (bounds.height() < 1)
        return;
    const XVUIElementRef window =
        answering->role() == QLatin1String("AXWindow") ? answering : answering->windowElement();
    const QRectF frame = window ? window->frame() : QRectF();
    if (frame.contains(bounds.center())) {
        std::lock_guard lock(m_propertyMutex);
        m_selectionBounds = bounds;
        m_hasSelectionBounds = true;
        m_log->logRect(bounds, QStringLiteral("axapi.selectionBounds"));
    } else {
        m_log->logRect(bounds, QStringLiteral("axapi.selectionBounds.rejected"));
    }
}

void KesEvent::mergeCapturedData(const QVariantMap &data)
{
    if (data.isEmpty())
        return;
    std::lock_guard lock(m_propertyMutex);
    // New values replace those of the same type and other types stay, so a later grab that brings
    // only one type does not lose the rest.
    QVariantMap merged = m_capturedData;
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        merged.insert(it.key(), it.value());
    m_capturedData = merged;
}

void KesEvent::removeCapturedDataForKey(const QString &type)
{
    std::lock_guard lock(m_propertyMutex);
    if (m_capturedData.contains(type)) {
        QVariantMap copy = m_capturedData;
        copy.remove(type);
        m_capturedData = copy;
    }
}

void KesEvent::mergeAvailableTypes(const QStringList &types)
{
    if (types.isEmpty())
        return;
    std::lock_guard lock(m_propertyMutex);
    // Types only accumulate here; setAvailableTypes is the way to drop some.
    m_availableTypes.unite(QSet<QString>(types.begin(), types.end()));
}

KesPolicyManifest KesEvent::manifest() const
{
    // site() and cursors() each take and release m_propertyMutex, so the manifest is put together
    // from separate readings and not from one locked snapshot.
    return KesPolicyManifest(m_trigger, m_app, site(), m_role, m_subRole, m_parentRoles, cursors());
}

bool KesEvent::checkPolicy(const QString &policy, bool fallback)
{
    return KesPolicy::sharedInstance()->checkPolicy(policy, fallback, manifest(), m_log.get());
}

QSet<QString> KesEvent::cursors() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_cursors;
}

void KesEvent::addCursor(const QString &cursor)
{
    std::lock_guard lock(m_propertyMutex);
    m_cursors.insert(cursor);
}

// Gives the full page address, not just the host, and only for http and https pages with a host; a
// local file or a blank page gives an empty string, as does a page not captured yet. Dot segments
// are resolved, so a path /a/../b reaches the policy as /b.
QString KesEvent::site() const
{
    const std::optional<QString> page = browserUrl();
    if (!page || page->isEmpty())
        return QString("");
    const QUrl url(*page, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString("");
    return url.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
}

QRectF KesEvent::selectionBounds() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_selectionBounds;
}

bool KesEvent::hasSelectionBounds() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_hasSelectionBounds;
}

std::optional<QString> KesEvent::browserUrl() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_browserUrl;
}

std::optional<QString> KesEvent::browserTitle() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_browserTitle;
}

QVariantMap KesEvent::capturedData() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_capturedData;
}

void KesEvent::setCapturedData(const QVariantMap &data)
{
    std::lock_guard lock(m_propertyMutex);
    m_capturedData = data;
}

QString KesEvent::selectedText() const
{
    std::lock_guard lock(m_propertyMutex);
    // With no plain text entry this gives a null string, because an invalid QVariant converts to
    // one.
    return m_capturedData.value(plainTextType()).toString();
}

QSet<QString> KesEvent::availableTypes() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_availableTypes;
}

void KesEvent::setAvailableTypes(const QSet<QString> &types)
{
    std::lock_guard lock(m_propertyMutex);
    m_availableTypes = types;
}

KesEvent::AsyncPasteboardGrabBlock KesEvent::asyncPasteboardGrabBlock() const
{
    std::lock_guard lock(m_propertyMutex);
    // The caller gets a copy and runs it after the lock is released, so the block may use this
    // event's accessors.
    return m_asyncPasteboardGrabBlock;
}

void KesEvent::setAsyncPasteboardGrabBlock(AsyncPasteboardGrabBlock block)
{
    std::lock_guard lock(m_propertyMutex);
    m_asyncPasteboardGrabBlock = std::move(block);
}

std::shared_ptr<XVMenuCommander> KesEvent::menuCommander() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_menuCommander;
}

void KesEvent::setMenuCommander(std::shared_ptr<XVMenuCommander> commander)
{
    std::lock_guard lock(m_propertyMutex);
    m_menuCommander = std::move(commander);
}

std::shared_ptr<XVCommander> KesEvent::commanderInUse() const
{
    std::lock_guard lock(m_propertyMutex);
    // Null once the owner of the commander has let it go, so callers have to check the result.
    return m_commanderInUse.lock();
}

void KesEvent::setCommanderInUse(const std::shared_ptr<XVCommander> &commander)
{
    std::lock_guard lock(m_propertyMutex);
    // Stores a weak reference only; whoever sets the commander must keep it alive for as long as
    // it is in use.
    m_commanderInUse = commander;
}

quint32 KesEvent::intention() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_intention;
}

void KesEvent::setIntention(quint32 intention)
{
    std::lock_guard lock(m_propertyMutex);
    m_intention = intention;
}

std::shared_ptr<KesIntel> KesEvent::intel() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_intel;
}

void KesEvent::setIntel(std::shared_ptr<KesIntel> intel)
{
    std::lock_guard lock(m_propertyMutex);
    m_intel = std::move(intel);
}

QString KesEvent::description() const
{
    // The number goes in first and can hold no place marker; the manifest's text goes in last, so
    // a percent sequence inside it is not replaced.
    return QStringLiteral("[%1][%2]").arg(m_serialNumber).arg(manifest().description());
}
