#include "Platform/accessibility/fake/FakeAccessibility.h"

#include "Platform/dispatch/DispatchQueue.h"

#include <thread>

namespace platform {

struct FakeAccessibility::Registration {
    const AXElement *element;
    QString notice;
};

class FakeAccessibility::Observer : public AXObserver, public std::enable_shared_from_this<Observer> {
public:
    Observer(qint32 pid, AXObserverCallback callback) : m_pid(pid), m_callback(std::move(callback)) {}
    qint32 pid() const override { return m_pid; }
    std::int32_t addNotification(const AXElementRef &element, const QString &notice) override
    {
        std::lock_guard lock(m_mutex);
        if (!element)
            return AXErr::IllegalArgument;
        for (const auto &r : m_registrations)
            if (r.element == element.get() && r.notice == notice)
                return AXErr::NotificationAlreadyRegistered;
        m_registrations.append({element.get(), notice});
        return AXErr::Success;
    }
    std::int32_t removeNotification(const AXElementRef &element, const QString &notice) override
    {
        std::lock_guard lock(m_mutex);
        for (qsizetype i = 0; i < m_registrations.size(); ++i) {
            if (m_registrations[i].element == element.get() && m_registrations[i].notice == notice) {
                m_registrations.removeAt(i);
                return AXErr::Success;
            }
        }
        return AXErr::NotificationNotRegistered;
    }
    QStringList notices() const
    {
        std::lock_guard lock(m_mutex);
        QStringList out;
        for (const auto &r : m_registrations)
            out << QStringLiteral("%1:%2").arg(m_pid).arg(r.notice);
        return out;
    }
    bool wants(const QString &notice) const
    {
        std::lock_guard lock(m_mutex);
        for (const auto &r : m_registrations)
            if (r.notice == notice)
                return true;
        return false;
    }
    void deliver(const AXElementRef &element, const QString &notice)
    {
        std::weak_ptr<Observer> weak = shared_from_this();
        // Like the real observers, a notice queued before its removal is dropped.
        DispatchQueue::main()->async([weak, element, notice] {
            auto self = weak.lock();
            if (self && self->wants(notice))
                self->m_callback(self, element, notice);
        });
    }

private:
    qint32 m_pid;
    AXObserverCallback m_callback;
    mutable std::mutex m_mutex;
    QList<Registration> m_registrations;
};

FakeAccessibility::FakeAccessibility()
    : m_systemWide(std::make_shared<FakeAXElement>(QStringLiteral("system-wide")))
{
    m_systemWide->attributes.insert(QStringLiteral("AXRole"), QStringLiteral("AXSystemWide"));
}

FakeAXElementRef FakeAccessibility::makeElement(const QString &role, qint32 pid, const QString &label)
{
    auto element = std::make_shared<FakeAXElement>(label.isEmpty() ? role : label, pid);
    if (!role.isEmpty())
        element->attributes.insert(QStringLiteral("AXRole"), role);
    return element;
}

void FakeAccessibility::appendChild(const FakeAXElementRef &parent, const FakeAXElementRef &child)
{
    std::lock_guard lock(m_mutex);
    QVariantList children = parent->attributes.value(QStringLiteral("AXChildren")).toList();
    children.append(axVariantFromElement(child));
    parent->attributes.insert(QStringLiteral("AXChildren"), children);
    child->parent = parent;
    child->attributes.insert(QStringLiteral("AXParent"), QVariant());
}

void FakeAccessibility::setApplication(qint32 pid, const FakeAXElementRef &app)
{
    std::lock_guard lock(m_mutex);
    m_apps.insert(pid, app);
}

void FakeAccessibility::setFocusedElement(const FakeAXElementRef &element)
{
    std::lock_guard lock(m_mutex);
    if (element)
        m_systemWide->attributes.insert(QStringLiteral("AXFocusedUIElement"), axVariantFromElement(element));
    else
        m_systemWide->attributes.remove(QStringLiteral("AXFocusedUIElement"));
}

void FakeAccessibility::setElementAtPosition(const FakeAXElementRef &element)
{
    std::lock_guard lock(m_mutex);
    m_hitResult = element;
}

void FakeAccessibility::setTrusted(bool trusted)
{
    std::lock_guard lock(m_mutex);
    m_trusted = trusted;
}

void FakeAccessibility::setLookupError(std::int32_t error)
{
    std::lock_guard lock(m_mutex);
    m_lookupError = error;
}

void FakeAccessibility::holdLookups()
{
    std::lock_guard lock(m_mutex);
    m_gateHeld = true;
}

void FakeAccessibility::releaseLookups()
{
    {
        std::lock_guard lock(m_mutex);
        m_gateHeld = false;
    }
    m_gateChanged.notify_all();
}

void FakeAccessibility::setLookupDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_delay = delay;
}

int FakeAccessibility::finishedLookups() const
{
    std::lock_guard lock(m_mutex);
    return m_finishedLookups;
}

int FakeAccessibility::calls(const QString &kind) const
{
    std::lock_guard lock(m_mutex);
    return m_calls.value(kind);
}

int FakeAccessibility::callsOn(const FakeAXElementRef &element, const QString &kind) const
{
    std::lock_guard lock(m_mutex);
    return m_callsOn.value({element.get(), kind});
}

void FakeAccessibility::resetCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_callsOn.clear();
}

QPointF FakeAccessibility::lastHitPoint() const
{
    std::lock_guard lock(m_mutex);
    return m_lastHitPoint;
}

QList<QPair<FakeAXElementRef, QVariant>> FakeAccessibility::setValues() const
{
    std::lock_guard lock(m_mutex);
    return m_setValues;
}

void FakeAccessibility::postNotification(const FakeAXElementRef &element, const QString &notice)
{
    QList<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &weak : m_observers)
            if (auto observer = weak.lock(); observer && observer->pid() == element->pid)
                targets.append(observer);
    }
    for (const auto &observer : targets)
        if (observer->wants(notice))
            observer->deliver(element, notice);
}

QStringList FakeAccessibility::registrations() const
{
    QList<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &weak : m_observers)
            if (auto observer = weak.lock())
                observers.append(observer);
    }
    QStringList out;
    for (const auto &observer : observers)
        out << observer->notices();
    return out;
}

const FakeAXElement *FakeAccessibility::fake(const AXElementRef &element)
{
    return dynamic_cast<const FakeAXElement *>(element.get());
}

void FakeAccessibility::count(const AXElement *element, const QString &kind)
{
    ++m_calls[kind];
    ++m_callsOn[{element, kind}];
}

void FakeAccessibility::waitAtGate()
{
    std::chrono::milliseconds delay;
    {
        std::unique_lock lock(m_mutex);
        m_gateChanged.wait(lock, [this] { return !m_gateHeld; });
        delay = m_delay;
    }
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
}

void FakeAccessibility::lookupFinished()
{
    std::lock_guard lock(m_mutex);
    ++m_finishedLookups;
}

AXElementRef FakeAccessibility::systemWideElement()
{
    return m_systemWide;
}

AXElementRef FakeAccessibility::createApplication(qint32 pid)
{
    std::lock_guard lock(m_mutex);
    ++m_calls[QStringLiteral("app")];
    return m_apps.value(pid);
}

std::int32_t FakeAccessibility::copyAttributeNames(const AXElementRef &element, QStringList *names)
{
    const FakeAXElement *e = fake(element);
    if (!e)
        return AXErr::IllegalArgument;
    std::lock_guard lock(m_mutex);
    count(e, QStringLiteral("names"));
    if (e->namesFail)
        return AXErr::CannotComplete;
    *names = e->listedNames ? *e->listedNames : e->attributes.keys();
    return AXErr::Success;
}

std::int32_t FakeAccessibility::copyAttributeValue(const AXElementRef &element, const QString &attribute,
                                                   QVariant *value)
{
    const FakeAXElement *e = fake(element);
    if (!e)
        return AXErr::IllegalArgument;
    // Reading the focused element is a lookup: it may be held or delayed, and it may fail as scripted.
    const bool lookup = attribute == QStringLiteral("AXFocusedUIElement");
    if (lookup)
        waitAtGate();
    std::int32_t result = AXErr::Success;
    {
        std::lock_guard lock(m_mutex);
        count(e, QStringLiteral("read"));
        count(e, QStringLiteral("read:") + attribute);
        if (lookup && m_lookupError != AXErr::Success) {
            result = m_lookupError;
        } else if (!e->attributes.contains(attribute)) {
            result = AXErr::NoValue;
        } else if (attribute == QStringLiteral("AXParent")) {
            auto parent = e->parent.lock();
            if (parent)
                *value = axVariantFromElement(parent);
            else
                result = AXErr::NoValue;
        } else {
            *value = e->attributes.value(attribute);
        }
    }
    if (lookup)
        lookupFinished();
    return result;
}

std::int32_t FakeAccessibility::copyParameterizedAttributeNames(const AXElementRef &element,
                                                                QStringList *names)
{
    const FakeAXElement *e = fake(element);
    if (!e)
        return AXErr::IllegalArgument;
    std::lock_guard lock(m_mutex);
    count(e, QStringLiteral("paramNames"));
    *names = e->parameterized.keys();
    return AXErr::Success;
}

std::int32_t FakeAccessibility::copyParameterizedAttributeValue(const AXElementRef &element,
                                                                const QString &attribute,
                                                                const QVariant &parameter, QVariant *value)
{
    const FakeAXElement *e = fake(element);
    if (!e)
        return AXErr::IllegalArgument;
    std::function<QVariant(const QVariant &)> answer;
    {
        std::lock_guard lock(m_mutex);
        count(e, QStringLiteral("param:") + attribute);
        answer = e->parameterized.value(attribute);
    }
    if (!answer)
        return AXErr::ParameterizedAttributeUnsupported;
    QVariant result = answer(parameter);
    if (!result.isValid())
        return AXErr::NoValue;
    *value = result;
    return AXErr::Success;
}

std::int32_t FakeAccessibility::isAttributeSettable(const AXElementRef &element, const QString &attribute,
                                                    bool *settable)
{
    const FakeAXElement *e = fake(element);
    if (!e)
        return AXErr::IllegalArgument;
    std::lock_guard lock(m_mutex);
    count(e, QStringLiteral("settable"));
    if (!e->attributes.contains(attribute))
        return AXErr::AttributeUnsupported;
    *settable = e->settable.contains(attribute);
    return AXErr::Success;
}

std::int32_t FakeAccessibility::setAttributeValue(const AXElementRef &element, const QString &attribute,
                                                  const QVariant &value)
{
    const FakeAXElement *e = fake(element);
    if (!e)
        return AXErr::IllegalArgument;
    std::lock_guard lock(m_mutex);
    count(e, QStringLiteral("set"));
    if (!e->settable.contains(attribute))
        return AXErr::AttributeUnsupported;
    auto mutableElement =
        std::const_pointer_cast<FakeAXElement>(std::static_pointer_cast<const FakeAXElement>(element));
    mutableElement->attributes.insert(attribute, value);
    m_setValues.append({mutableElement, value});
    return AXErr::Success;
}

std::int32_t FakeAccessibility::copyActionNames(const AXElementRef &element, QStringList *names)
{
    const FakeAXElement *e = fake(element);
    if (!e)
        return AXErr::IllegalArgument;
    std::lock_guard lock(m_mutex);
    count(e, QStringLiteral("actions"));
    *names = e->actions;
    return AXErr::Success;
}

std::int32_t FakeAccessibility::performAction(const AXElementRef &element, const QString &action)
{
    const FakeAXElement *e = fake(element);
    if (!e)
        return AXErr::IllegalArgument;
    std::lock_guard lock(m_mutex);
    count(e, QStringLiteral("perform:") + action);
    return e->actions.contains(action) ? AXErr::Success : AXErr::ActionUnsupported;
}

std::int32_t FakeAccessibility::getPid(const AXElementRef &element, qint32 *pid)
{
    const FakeAXElement *e = fake(element);
    if (!e)
        return AXErr::IllegalArgument;
    std::lock_guard lock(m_mutex);
    count(e, QStringLiteral("pid"));
    if (e->pid <= 0)
        return AXErr::InvalidUIElement;
    *pid = e->pid;
    return AXErr::Success;
}

std::int32_t FakeAccessibility::copyElementAtPosition(const AXElementRef &root, float x, float y,
                                                      AXElementRef *element)
{
    if (!fake(root))
        return AXErr::IllegalArgument;
    waitAtGate();
    std::int32_t result = AXErr::Success;
    {
        std::lock_guard lock(m_mutex);
        count(root.get(), QStringLiteral("hit"));
        m_lastHitPoint = QPointF(x, y);
        if (m_lookupError != AXErr::Success)
            result = m_lookupError;
        else if (!m_hitResult)
            result = AXErr::NoValue;
        else
            *element = m_hitResult;
    }
    lookupFinished();
    return result;
}

AXObserverRef FakeAccessibility::createObserver(qint32 pid, AXObserverCallback callback, std::int32_t *error)
{
    std::lock_guard lock(m_mutex);
    if (pid <= 0 || !callback) {
        if (error)
            *error = AXErr::IllegalArgument;
        return nullptr;
    }
    auto observer = std::make_shared<Observer>(pid, std::move(callback));
    m_observers.append(observer);
    if (error)
        *error = AXErr::Success;
    return observer;
}

bool FakeAccessibility::isProcessTrusted()
{
    std::lock_guard lock(m_mutex);
    return m_trusted;
}

void FakeAccessibility::setMessagingTimeout(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_messagingTimeout = seconds;
}

double FakeAccessibility::messagingTimeout() const
{
    std::lock_guard lock(m_mutex);
    return m_messagingTimeout;
}

} // namespace platform
