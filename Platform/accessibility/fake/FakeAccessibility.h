#pragma once

// A scripted element tree for tests. Elements list exactly the attributes they hold (unless a test sets
// the listed names apart), count every read, and lookups (hit test, focused element, application element)
// can be held at a gate or delayed to exercise the callers' time-outs. Thread-safe: lookups run off the
// caller's thread.

#include "Platform/accessibility/Accessibility.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace platform {

class FakeAXElement : public AXElement {
public:
    explicit FakeAXElement(QString label = {}, qint32 pid = 0) : label(std::move(label)), pid(pid) {}

    QString label; // names the element in test output
    qint32 pid = 0;
    /// Attribute values; their keys are the listed names unless listedNames is set.
    QVariantMap attributes;
    std::optional<QStringList> listedNames;
    QSet<QString> settable;
    QStringList actions;
    /// Parameterized attributes: name -> answer for a parameter (an invalid QVariant counts as failure).
    QHash<QString, std::function<QVariant(const QVariant &)>> parameterized;
    bool namesFail = false;
    /// The element "AXParent" answers with (kept weakly so that a tree frees itself); appendChild sets it.
    std::weak_ptr<FakeAXElement> parent;
};
using FakeAXElementRef = std::shared_ptr<FakeAXElement>;

class FakeAccessibility : public Accessibility {
public:
    FakeAccessibility();

    /// A new element with "AXRole" (when given) and listed names for what it holds.
    FakeAXElementRef makeElement(const QString &role, qint32 pid = 0, const QString &label = {});
    /// Appends child to parent's "AXChildren" and sets child's "AXParent".
    void appendChild(const FakeAXElementRef &parent, const FakeAXElementRef &child);
    /// The application element createApplication answers for the process.
    void setApplication(qint32 pid, const FakeAXElementRef &app);
    /// The system-wide element's "AXFocusedUIElement"; null removes it.
    void setFocusedElement(const FakeAXElementRef &element);
    /// The answer of every hit test; the point asked is recorded.
    void setElementAtPosition(const FakeAXElementRef &element);
    void setTrusted(bool trusted);
    /// The error the lookups (hit test, focused element reads) answer with instead of a value.
    void setLookupError(std::int32_t error);

    /// Lookups wait at the gate while it is held (for time-out tests), then after the delay.
    void holdLookups();
    void releaseLookups();
    void setLookupDelay(std::chrono::milliseconds delay);
    /// Lookups that have finished (returned to their caller) so far.
    int finishedLookups() const;

    /// Calls of one kind: "names", "read", "read:<attribute>", "param:<attribute>", "settable", "set",
    /// "actions", "perform:<action>", "pid", "hit", "app".
    int calls(const QString &kind) const;
    int callsOn(const FakeAXElementRef &element, const QString &kind) const;
    void resetCalls();
    QPointF lastHitPoint() const;
    QList<QPair<FakeAXElementRef, QVariant>> setValues() const;

    /// Delivers a notice to the observers of the element's process registered for it (on the main queue).
    void postNotification(const FakeAXElementRef &element, const QString &notice);
    /// Registrations that are live: "<pid>:<notice>".
    QStringList registrations() const;

    AXElementRef systemWideElement() override;
    AXElementRef createApplication(qint32 pid) override;
    std::int32_t copyAttributeNames(const AXElementRef &element, QStringList *names) override;
    std::int32_t copyAttributeValue(const AXElementRef &element, const QString &attribute,
                                    QVariant *value) override;
    std::int32_t copyParameterizedAttributeNames(const AXElementRef &element, QStringList *names) override;
    std::int32_t copyParameterizedAttributeValue(const AXElementRef &element, const QString &attribute,
                                                 const QVariant &parameter, QVariant *value) override;
    std::int32_t isAttributeSettable(const AXElementRef &element, const QString &attribute,
                                     bool *settable) override;
    std::int32_t setAttributeValue(const AXElementRef &element, const QString &attribute,
                                   const QVariant &value) override;
    std::int32_t copyActionNames(const AXElementRef &element, QStringList *names) override;
    std::int32_t performAction(const AXElementRef &element, const QString &action) override;
    std::int32_t getPid(const AXElementRef &element, qint32 *pid) override;
    std::int32_t copyElementAtPosition(const AXElementRef &root, float x, float y,
                                       AXElementRef *element) override;
    AXObserverRef createObserver(qint32 pid, AXObserverCallback callback, std::int32_t *error) override;
    bool isProcessTrusted() override;
    /// Recorded only: the fake never waits.
    void setMessagingTimeout(double seconds) override;
    double messagingTimeout() const;

private:
    struct Registration;
    class Observer;
    void count(const AXElement *element, const QString &kind);
    void waitAtGate();
    void lookupFinished();
    static const FakeAXElement *fake(const AXElementRef &element);

    mutable std::mutex m_mutex;
    std::condition_variable m_gateChanged;
    bool m_gateHeld = false;
    std::chrono::milliseconds m_delay{0};
    int m_finishedLookups = 0;
    std::int32_t m_lookupError = AXErr::Success;
    bool m_trusted = true;
    double m_messagingTimeout = 0;
    FakeAXElementRef m_systemWide;
    FakeAXElementRef m_hitResult;
    QPointF m_lastHitPoint;
    QHash<qint32, FakeAXElementRef> m_apps;
    QHash<QString, int> m_calls;
    QHash<QPair<const AXElement *, QString>, int> m_callsOn;
    QList<QPair<FakeAXElementRef, QVariant>> m_setValues;
    QList<std::weak_ptr<Observer>> m_observers;
};

} // namespace platform
