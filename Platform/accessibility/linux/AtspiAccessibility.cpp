#include "Platform/accessibility/linux/AtspiAccessibility.h"

#include "Platform/a11ystatus/AccessibilityStatus.h"
#include "Platform/accessibility/linux/AtspiAttributes.h"
#include "Platform/accessibility/linux/AtspiThread.h"
#include "Platform/accessibility/linux/AtspiTree.h"
#include "Platform/dispatch/DispatchQueue.h"

#include <QLoggingCategory>

#include <atspi/atspi.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>

// The backend's methods hand their work to the AT-SPI thread (AtspiThread.h) and wait for it; libatspi's
// own D-Bus time-out bounds each call.

// Each call's time on the AT-SPI thread, to find the slow ones
// (QT_LOGGING_RULES=kestrix.accessibility.debug=true).
Q_LOGGING_CATEGORY(logAccessibility, "kestrix.accessibility", QtWarningMsg)

namespace platform {

namespace {

using namespace platform::atspi;

// ---------------------------------------------------------------------------------------------------
// Observers

struct NoticeEvent {
    const char *notice;
    const char *eventType;
};
const NoticeEvent kNoticeEvents[] = {
    {"AXSelectedTextChanged", "object:text-selection-changed"},
    {"AXFocusedUIElementChanged", "object:state-changed:focused"},
    {"AXValueChanged", "object:text-changed"},
    {"AXTitleChanged", "object:property-change:accessible-name"},
    {"AXWindowCreated", "window:create"},
    {"AXFocusedWindowChanged", "window:activate"},
    {"AXUIElementDestroyed", "object:state-changed:defunct"},
};

QString eventTypeForNotice(const QString &notice)
{
    for (const auto &entry : kNoticeEvents)
        if (notice == QLatin1String(entry.notice))
            return QString::fromLatin1(entry.eventType);
    return {};
}

} // namespace

namespace {

class AtspiObserver : public AXObserver, public std::enable_shared_from_this<AtspiObserver> {
public:
    AtspiObserver(qint32 pid, AXObserverCallback callback) : m_pid(pid), m_callback(std::move(callback)) {}
    ~AtspiObserver() override
    {
        // Registrations hold the observer weakly; drop the dead ones on the thread.
        AtspiThread &thread = AtspiThread::instance();
        auto prune = [] {
            auto &list = AtspiThread::instance().registrations;
            for (qsizetype i = list.size() - 1; i >= 0; --i) {
                if (list[i].observer.expired()) {
                    if (list[i].element)
                        g_object_unref(list[i].element);
                    list.removeAt(i);
                }
            }
        };
        if (thread.onThread())
            prune();
        else
            thread.post(prune);
    }

    qint32 pid() const override { return m_pid; }

    std::int32_t addNotification(const AXElementRef &element, const QString &notice) override
    {
        const AtspiElement *e = atspiElement(element);
        if (!e || !e->obj)
            return AXErr::IllegalArgument;
        const QString eventType = eventTypeForNotice(notice);
        if (eventType.isEmpty())
            return AXErr::NotificationUnsupported;
        std::int32_t result = AXErr::Success;
        std::weak_ptr<AXObserver> self = shared_from_this();
        AtspiThread::instance().run([&] {
            AtspiThread &thread = AtspiThread::instance();
            // Registered on the application element, the notice covers every element of the process.
            AtspiAccessible *only = roleOf(e->obj) == ATSPI_ROLE_APPLICATION ? nullptr : e->obj;
            for (const auto &r : thread.registrations) {
                if (!r.observer.owner_before(self) && !self.owner_before(r.observer) && r.element == only &&
                    r.notice == notice) {
                    result = AXErr::NotificationAlreadyRegistered;
                    return;
                }
            }
            thread.listenFor(eventType);
            thread.registrations.append(
                {m_pid, only ? static_cast<AtspiAccessible *>(g_object_ref(only)) : nullptr, notice,
                 eventType, self, m_callback, std::make_shared<std::atomic<bool>>(true)});
        });
        return result;
    }

    std::int32_t removeNotification(const AXElementRef &element, const QString &notice) override
    {
        const AtspiElement *e = atspiElement(element);
        if (!e || !e->obj)
            return AXErr::IllegalArgument;
        std::int32_t result = AXErr::NotificationNotRegistered;
        std::weak_ptr<AXObserver> self = shared_from_this();
        AtspiThread::instance().run([&] {
            auto &list = AtspiThread::instance().registrations;
            AtspiAccessible *only = roleOf(e->obj) == ATSPI_ROLE_APPLICATION ? nullptr : e->obj;
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (!list[i].observer.owner_before(self) && !self.owner_before(list[i].observer) &&
                    list[i].element == only && list[i].notice == notice) {
                    list[i].live->store(false);
                    if (list[i].element)
                        g_object_unref(list[i].element);
                    list.removeAt(i);
                    result = AXErr::Success;
                    return;
                }
            }
        });
        return result;
    }

private:
    qint32 m_pid;
    AXObserverCallback m_callback;
};

// ---------------------------------------------------------------------------------------------------

class AtspiAccessibility final : public Accessibility {
public:
    AtspiAccessibility()
        : m_thread(AtspiThread::instance()),
          m_systemWide(std::make_shared<AtspiElement>(AtspiElement::Kind::SystemWide, nullptr))
    {}

    AXElementRef systemWideElement() override { return m_systemWide; }

    AXElementRef createApplication(qint32 pid) override
    {
        if (!m_thread.available() || pid <= 0)
            return nullptr;
        AXElementRef app;
        m_thread.run([&] {
            const auto started = std::chrono::steady_clock::now();
            app = wrapOwned(applicationForPid(pid).release());
            qCDebug(logAccessibility).noquote()
                << "application pid" << pid
                << QStringLiteral("%1 ms").arg(
                       std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                           .count(),
                       0, 'f', 1);
            m_thread.noteOutcome(started);
        });
        return app;
    }

    std::int32_t copyAttributeNames(const AXElementRef &element, QStringList *names) override
    {
        return onElement(
            element,
            [&](const AtspiElement &e) {
                *names = namesOf(e);
                return AXErr::Success;
            },
            "attributeNames");
    }

    std::int32_t copyAttributeValue(const AXElementRef &element, const QString &attribute,
                                    QVariant *value) override
    {
        return onElement(
            element,
            [&](const AtspiElement &e) {
                return e.kind == AtspiElement::Kind::SystemWide ? readSystemWide(attribute, value)
                                                                : readObject(e, attribute, value);
            },
            "attribute", attribute);
    }

    std::int32_t copyParameterizedAttributeNames(const AXElementRef &element, QStringList *names) override
    {
        return onElement(
            element,
            [&](const AtspiElement &e) {
                *names = parameterizedNamesOf(e);
                return AXErr::Success;
            },
            "parameterizedNames");
    }

    std::int32_t copyParameterizedAttributeValue(const AXElementRef &element, const QString &attribute,
                                                 const QVariant &parameter, QVariant *value) override
    {
        return onElement(
            element,
            [&](const AtspiElement &e) {
                if (e.kind != AtspiElement::Kind::Object)
                    return AXErr::ParameterizedAttributeUnsupported;
                return readParameterized(e.obj, attribute, parameter, value);
            },
            "parameterized", attribute);
    }

    std::int32_t isAttributeSettable(const AXElementRef &element, const QString &attribute,
                                     bool *settable) override
    {
        return onElement(
            element,
            [&](const AtspiElement &e) {
                *settable = false;
                if (e.kind != AtspiElement::Kind::Object)
                    return AXErr::Success;
                if (attribute == QLatin1String("AXValue"))
                    *settable =
                        GRef<AtspiEditableText>(atspi_accessible_get_editable_text_iface(e.obj)).get() !=
                            nullptr &&
                        hasState(e.obj, ATSPI_STATE_EDITABLE);
                else if (attribute == QLatin1String("AXSelectedTextRange"))
                    *settable = GRef<AtspiText>(atspi_accessible_get_text_iface(e.obj)).get() != nullptr;
                else if (attribute == QLatin1String("AXFocused"))
                    *settable = hasState(e.obj, ATSPI_STATE_FOCUSABLE);
                return AXErr::Success;
            },
            "settable", attribute);
    }

    std::int32_t setAttributeValue(const AXElementRef &element, const QString &attribute,
                                   const QVariant &value) override
    {
        return onElement(
            element,
            [&](const AtspiElement &e) -> std::int32_t {
                if (e.kind != AtspiElement::Kind::Object)
                    return AXErr::AttributeUnsupported;
                GError *error = nullptr;
                if (attribute == QLatin1String("AXValue") && value.typeId() == QMetaType::QString) {
                    GRef<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(e.obj));
                    if (!editable)
                        return AXErr::AttributeUnsupported;
                    const bool ok = atspi_editable_text_set_text_contents(
                        editable.get(), value.toString().toUtf8().constData(), &error);
                    return succeeded(error) && ok ? AXErr::Success : AXErr::CannotComplete;
                }
                if (attribute == QLatin1String("AXSelectedTextRange") &&
                    value.metaType() == QMetaType::fromType<AXTextRange>()) {
                    GRef<AtspiText> text(atspi_accessible_get_text_iface(e.obj));
                    if (!text)
                        return AXErr::AttributeUnsupported;
                    const AXTextRange range = value.value<AXTextRange>();
                    const QString prefix =
                        textOf(text.get(), 0,
                               static_cast<gint>(std::min<qint64>(range.location + range.length, G_MAXINT)));
                    const TextOffsetUnit unit = textOffsetUnitOf(e.obj);
                    const gint start = toolkitOffset(prefix, range.location, unit);
                    const gint end = toolkitOffset(prefix, range.location + range.length, unit);
                    const gint count = atspi_text_get_n_selections(text.get(), &error);
                    bool ok = false;
                    if (succeeded(error) && count > 0)
                        ok = atspi_text_set_selection(text.get(), 0, start, end, &error);
                    else
                        ok = atspi_text_add_selection(text.get(), start, end, &error);
                    return succeeded(error) && ok ? AXErr::Success : AXErr::CannotComplete;
                }
                if (attribute == QLatin1String("AXFocused") && value.toBool()) {
                    GRef<AtspiComponent> component(atspi_accessible_get_component_iface(e.obj));
                    if (!component)
                        return AXErr::AttributeUnsupported;
                    const bool ok = atspi_component_grab_focus(component.get(), &error);
                    return succeeded(error) && ok ? AXErr::Success : AXErr::CannotComplete;
                }
                return AXErr::AttributeUnsupported;
            },
            "set", attribute);
    }

    std::int32_t copyActionNames(const AXElementRef &element, QStringList *names) override
    {
        return onElement(
            element,
            [&](const AtspiElement &e) {
                names->clear();
                if (e.kind == AtspiElement::Kind::Object)
                    for (const auto &action : actionsOf(e.obj))
                        names->append(action.first);
                return AXErr::Success;
            },
            "actionNames");
    }

    std::int32_t performAction(const AXElementRef &element, const QString &action) override
    {
        return onElement(
            element,
            [&](const AtspiElement &e) -> std::int32_t {
                if (e.kind != AtspiElement::Kind::Object)
                    return AXErr::ActionUnsupported;
                for (const auto &candidate : actionsOf(e.obj)) {
                    if (candidate.first != action)
                        continue;
                    GRef<AtspiAction> iface(atspi_accessible_get_action_iface(e.obj));
                    GError *error = nullptr;
                    const bool ok = iface && atspi_action_do_action(iface.get(), candidate.second, &error);
                    return succeeded(error) && ok ? AXErr::Success : AXErr::CannotComplete;
                }
                return AXErr::ActionUnsupported;
            },
            "perform", action);
    }

    std::int32_t getPid(const AXElementRef &element, qint32 *pid) override
    {
        return onElement(element, [&](const AtspiElement &e) -> std::int32_t {
            if (e.kind == AtspiElement::Kind::SystemWide)
                return AXErr::IllegalArgument;
            const qint32 found = m_thread.pidOf(e.obj);
            if (found <= 0)
                return AXErr::InvalidUIElement;
            *pid = found;
            return AXErr::Success;
        });
    }

    std::int32_t copyElementAtPosition(const AXElementRef &root, float x, float y,
                                       AXElementRef *element) override
    {
        return onElement(
            root,
            [&](const AtspiElement &e) -> std::int32_t {
                const int px = static_cast<int>(x);
                const int py = static_cast<int>(y);
                GRef<AtspiAccessible> found;
                if (e.kind == AtspiElement::Kind::SystemWide) {
                    // The window under the point tells the application; its windows answer the rest.
                    const qint32 pid = m_thread.x11 ? m_thread.x11->pidOfWindowAt(px, py) : 0;
                    // Over one of this program's own windows there is nothing it may ask.
                    if (pid <= 0 || pid == ::getpid())
                        return AXErr::NoValue;
                    auto app = applicationForPid(pid);
                    if (!app)
                        return AXErr::CannotComplete;
                    found = hitInApplication(app.get(), px, py);
                    // The window there is that application's even where no element of it claims the point
                    // (a tip window, a frame): answer the application rather than nothing.
                    if (!found)
                        found = std::move(app);
                } else if (roleOf(e.obj) == ATSPI_ROLE_APPLICATION) {
                    found = hitInApplication(e.obj, px, py);
                } else {
                    found = deepestAt(
                        GRef<AtspiAccessible>(static_cast<AtspiAccessible *>(g_object_ref(e.obj))), px, py);
                }
                if (!found)
                    return AXErr::NoValue;
                *element = wrapOwned(found.release());
                return AXErr::Success;
            },
            "elementAtPosition");
    }

    AXObserverRef createObserver(qint32 pid, AXObserverCallback callback, std::int32_t *error) override
    {
        if (!m_thread.available()) {
            if (error)
                *error = AXErr::APIDisabled;
            return nullptr;
        }
        if (pid <= 0 || !callback) {
            if (error)
                *error = AXErr::IllegalArgument;
            return nullptr;
        }
        if (error)
            *error = AXErr::Success;
        return std::make_shared<AtspiObserver>(pid, std::move(callback));
    }

    void setMessagingTimeout(double seconds) override
    {
        if (!m_thread.available())
            return;
        const int ms = seconds > 0 ? int(std::min(seconds, 3600.0) * 1000.0) : -1;
        m_thread.run([&] {
            // Applications started a moment ago get no grace: a hung one would hold the thread all the same.
            if (ms > 0)
                atspi_set_timeout(ms, ms);
            m_thread.messagingTimeout = std::chrono::milliseconds(std::max(ms, 0));
        });
    }

    bool isProcessTrusted() override
    {
        if (!m_thread.available())
            return false;
        // Toolkits export their trees only while the session's accessibility switch is on; a reachable
        // bus alone is not enough.
        return AccessibilityStatus::shared()->isEnabled();
    }

private:
    std::int32_t onElement(const AXElementRef &element,
                           const std::function<std::int32_t(const AtspiElement &)> &work,
                           const char *call = nullptr, const QString &name = {})
    {
        const AtspiElement *e = atspiElement(element);
        if (!e)
            return AXErr::IllegalArgument;
        if (!m_thread.available())
            return AXErr::APIDisabled;
        std::int32_t result = AXErr::Failure;
        m_thread.run([&] {
            const qint32 pid = e->obj ? m_thread.pidOf(e->obj) : 0;
            if (m_thread.isHung(pid)) {
                result = AXErr::CannotComplete;
                return;
            }
            m_thread.callTarget = pid;
            const auto started = std::chrono::steady_clock::now();
            result = work(*e);
            if (call && logAccessibility().isDebugEnabled())
                qCDebug(logAccessibility).noquote()
                    << call << name << "pid" << pid << "result" << result
                    << QStringLiteral("%1 ms").arg(std::chrono::duration<double, std::milli>(
                                                       std::chrono::steady_clock::now() - started)
                                                       .count(),
                                                   0, 'f', 1);
            m_thread.noteOutcome(started);
        });
        return result;
    }

    AtspiThread &m_thread;
    AXElementRef m_systemWide;
};

} // namespace

std::shared_ptr<Accessibility> makeAtspiAccessibility()
{
    return std::make_shared<AtspiAccessibility>();
}

} // namespace platform