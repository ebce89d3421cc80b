#pragma once

// The accessibility element model the program is written against: elements with attributes named by
// strings ("AXRole", "AXSelectedText", ...), parameterized attributes ("AXBoundsForRange"), settable
// attributes, actions ("AXPress"), the system-wide and per-application focused element, the hit test at a
// screen point, and observers of notices such as "AXSelectedTextChanged".
//
// The Linux implementation serves the model over AT-SPI 2 (one thread of its own makes every AT-SPI call;
// the calls here wait for it); the fake serves a scripted element tree. Coordinates are X11 physical
// pixels with the origin at the top left.
//
// Values: strings as QString, numbers and booleans as QVariant numbers/bool, arrays as QVariantList,
// elements as QVariant holding an AXElementRef, points as QPointF, sizes as QSizeF, rectangles as QRectF,
// character ranges (UTF-16 units) as AXTextRange.

#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

/// Error codes of the element model, with the values the program's logs and callers know.
namespace AXErr {
inline constexpr std::int32_t Success = 0;
inline constexpr std::int32_t Failure = -25200;
inline constexpr std::int32_t IllegalArgument = -25201;
inline constexpr std::int32_t InvalidUIElement = -25202;
inline constexpr std::int32_t InvalidUIElementObserver = -25203;
inline constexpr std::int32_t CannotComplete = -25204;
inline constexpr std::int32_t AttributeUnsupported = -25205;
inline constexpr std::int32_t ActionUnsupported = -25206;
inline constexpr std::int32_t NotificationUnsupported = -25207;
inline constexpr std::int32_t NotImplemented = -25208;
inline constexpr std::int32_t NotificationAlreadyRegistered = -25209;
inline constexpr std::int32_t NotificationNotRegistered = -25210;
inline constexpr std::int32_t APIDisabled = -25211;
inline constexpr std::int32_t NoValue = -25212;
inline constexpr std::int32_t ParameterizedAttributeUnsupported = -25213;
} // namespace AXErr

/// One element of another application's accessibility tree. Backends subclass it; callers only hold
/// and pass references. An element of an application that quit stays valid; its reads fail.
class AXElement {
public:
    virtual ~AXElement();
};
using AXElementRef = std::shared_ptr<const AXElement>;

/// A character range in UTF-16 units, the value of "AXSelectedTextRange" and the parameter of
/// "AXBoundsForRange" and "AXStringForRange".
struct AXTextRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const AXTextRange &) const = default;
};

/// The element a value holds, or null when it holds none.
AXElementRef axElementFromVariant(const QVariant &value);
QVariant axVariantFromElement(const AXElementRef &element);
bool axVariantHoldsElement(const QVariant &value);

class AXObserver;
using AXObserverRef = std::shared_ptr<AXObserver>;
/// Called on the main queue with the element that reported the notice and the notice's name.
using AXObserverCallback =
    std::function<void(const AXObserverRef &observer, const AXElementRef &element, const QString &notice)>;

/// Receives notices of one application's elements. Removing the last reference unregisters everything.
class AXObserver {
public:
    virtual ~AXObserver();
    virtual qint32 pid() const = 0;
    /// Registers the notice on the element (usually the application element). AXErr codes.
    virtual std::int32_t addNotification(const AXElementRef &element, const QString &notice) = 0;
    virtual std::int32_t removeNotification(const AXElementRef &element, const QString &notice) = 0;
};

class Accessibility {
public:
    virtual ~Accessibility();

    /// The element standing for the whole desktop: its "AXFocusedUIElement" is the focused element of the
    /// active application, and hit tests on it search every application.
    virtual AXElementRef systemWideElement() = 0;
    /// The application element of a process; null when no application with that id is on the bus.
    virtual AXElementRef createApplication(qint32 pid) = 0;

    virtual std::int32_t copyAttributeNames(const AXElementRef &element, QStringList *names) = 0;
    virtual std::int32_t copyAttributeValue(const AXElementRef &element, const QString &attribute,
                                            QVariant *value) = 0;
    virtual std::int32_t copyParameterizedAttributeNames(const AXElementRef &element, QStringList *names) = 0;
    virtual std::int32_t copyParameterizedAttributeValue(const AXElementRef &element,
                                                         const QString &attribute, const QVariant &parameter,
                                                         QVariant *value) = 0;
    virtual std::int32_t isAttributeSettable(const AXElementRef &element, const QString &attribute,
                                             bool *settable) = 0;
    virtual std::int32_t setAttributeValue(const AXElementRef &element, const QString &attribute,
                                           const QVariant &value) = 0;
    virtual std::int32_t copyActionNames(const AXElementRef &element, QStringList *names) = 0;
    virtual std::int32_t performAction(const AXElementRef &element, const QString &action) = 0;
    virtual std::int32_t getPid(const AXElementRef &element, qint32 *pid) = 0;
    /// The deepest element at the screen point (top-left origin) below the application or system-wide
    /// element.
    virtual std::int32_t copyElementAtPosition(const AXElementRef &root, float x, float y,
                                               AXElementRef *element) = 0;

    /// An observer of one process's notices; null with *error set when none can be made.
    virtual AXObserverRef createObserver(qint32 pid, AXObserverCallback callback, std::int32_t *error) = 0;

    /// Whether this process may use the accessibility interface: the accessibility bus is reachable and
    /// toolkit accessibility is on.
    virtual bool isProcessTrusted() = 0;

    /// How long one message to an application may take before the call gives up. An application whose
    /// call failed after that long counts as hung for a few seconds: calls to it fail at once meanwhile,
    /// so that one stopped program costs one time-out, not one per call. Not positive: the backend's own
    /// default.
    virtual void setMessagingTimeout(double seconds) = 0;

    /// The installed backend; the AT-SPI implementation until another is installed. Thread-safe.
    static std::shared_ptr<Accessibility> shared();
    /// Installs a backend (nullptr restores the AT-SPI implementation). Thread-safe.
    static void setShared(std::shared_ptr<Accessibility> accessibility);
};

} // namespace platform

Q_DECLARE_METATYPE(platform::AXElementRef)
Q_DECLARE_METATYPE(platform::AXTextRange)
