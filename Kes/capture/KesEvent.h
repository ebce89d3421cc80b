#pragma once

// One selection event: everything the program knows about one gesture of the user and its target. Made
// on the main thread from a click sequence and a trigger, it captures the target application and its
// accessibility element at once and refuses to exist when the target is excluded (the reason goes to its
// log); later stages fill in the captured text and its analysis. Script work sees it through the objects
// `input`, `context` and the `kestrix` methods object that the runtime attaches.
//
// Triggers (KesEventTrigger): "single", "shift", "multi", "drag", "hold", "synthetic"; a mock event has
// none. Intention bits (KesEventIntention): 1 select, 2 paste.
//
// Values set after creation are read and written under a lock, since script and clipboard queues read
// them while the pipeline fills them in.

#include "Kes/capture/KesClickSequence.h"
#include "Kes/capture/KesSelectionReader.h"
#include "Kes/runtime/KesScriptEvent.h"
#include "XVKit/XVPoint.h"
#include "XVKit/XVUIElement.h"

#include <QDateTime>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class KesIntel;
class KesJSRef;
class KesKeyPresser;
class KesLogger;
class KesPolicyManifest;
class XVCommander;
class XVMenuCommander;
class KesEvent;
using KesEventPtr = std::shared_ptr<KesEvent>;

namespace KesEventTrigger {
inline const QString Single = QStringLiteral("single");
inline const QString Shift = QStringLiteral("shift");
inline const QString Multi = QStringLiteral("multi");
inline const QString Drag = QStringLiteral("drag");
inline const QString Hold = QStringLiteral("hold");
inline const QString Synthetic = QStringLiteral("synthetic");
} // namespace KesEventTrigger

namespace KesEventIntention {
inline constexpr quint32 None = 0;
inline constexpr quint32 Select = 1;
inline constexpr quint32 Paste = 2;
} // namespace KesEventIntention

class KesEvent : public KesScriptEvent, public std::enable_shared_from_this<KesEvent> {
public:
    /// Asks the clipboard helper for more kinds of the selection; the completion gets what it found.
    using AsyncPasteboardGrabBlock = std::function<void(
        quint32 contentKinds, std::function<void(const QVariantMap &captured)> completion)>;

    /// An empty event (nothing captured); prefer the factories below.
    KesEvent();
    ~KesEvent();

    /// An event for the sequence and trigger, or none when it is refused; its log is flushed under
    /// "EventComplete" either way.
    static KesEventPtr eventWithSequence(const KesClickSequencePtr &sequence, const QString &trigger);
    /// The event of the summon shortcut and scripting commands: the focused element, trigger "synthetic".
    static KesEventPtr syntheticEvent();
    /// An event without a selection, for the command-line harness and tests; flushed under
    /// "MockEventCreate".
    static KesEventPtr mockEvent();
    /// A mock event whose captured plain text is the text and whose application is the identifier.
    static KesEventPtr mockEventWithSelectedText(const QString &text, const QString &app);
    /// The roles of text controls (":text-controls:"), expanded at each call.
    static QStringList textControlRoles();
    /// The time-out of every element lookup ("ElementTimeout").
    static double elementTimeout();
    /// The pasteboard type the plain text is captured under.
    static QString plainTextType();
    /// Makes the script-facing objects (input, context, the kestrix methods) of each new event; the script
    /// API, which stands above capture, installs it at start-up. Empty: events carry none.
    using ScriptObjectsMaker = std::function<void(const KesEventPtr &event)>;
    static void setScriptObjectsMaker(ScriptObjectsMaker maker);

    /// Completes a fresh event: captures the target; false refuses the event (the reason is in its log,
    /// which the caller flushes).
    bool initWithSequence(const KesClickSequencePtr &sequence, const QString &trigger);
    bool completeWithTrigger(const QString &trigger);
    void captureApp(qint32 pid, const QString &debugKey);
    void captureElement(const XVUIElementRef &element);
    /// The page's address and title for a known browser; any thread, once (later calls return at once).
    void captureBrowserInfo();
    /// The selection's bounds from the text control or web area; called by discovery.
    void captureSelectionBounds();
    /// The bounds of the selection found in these elements' ranges together (discovery read the ranges
    /// already).
    void captureSelectionBounds(const QList<KesSelectionReader::Piece> &pieces);
    void mergeCapturedData(const QVariantMap &data);
    void removeCapturedDataForKey(const QString &type);
    void mergeAvailableTypes(const QStringList &types);
    KesPolicyManifest manifest() const;
    /// The shared policy's answer for the event's situation; true lets the event go on.
    bool checkPolicy(const QString &policy, bool fallback);

    // Identity and origin
    quint64 serialNumber() const { return m_serialNumber; }
    const std::shared_ptr<KesLogger> &log() const { return m_log; }
    QString trigger() const { return m_trigger; }
    bool synthetic() const { return m_synthetic; }
    bool mock() const { return m_mock; }
    qint64 windowNumber() const { return m_windowNumber; }
    const XVPoint &locationStart() const { return m_locationStart; }
    const XVPoint &locationEnd() const { return m_locationEnd; }
    quint64 modifierFlagsStart() const { return m_modifierFlagsStart; }
    quint64 modifierFlagsEnd() const { return m_modifierFlagsEnd; }
    const QDateTime &timeStart() const { return m_timeStart; }
    const std::optional<QDateTime> &timeDragged() const { return m_timeDragged; }
    /// When the gesture's last release happened, as the helper told it; none when it did not.
    const std::optional<QDateTime> &timeReleased() const { return m_timeReleased; }
    const QDateTime &timeEnd() const { return m_timeEnd; }
    QSet<QString> cursors() const;
    void addCursor(const QString &cursor);

    // Target
    /// The target application's process id; 0 when there is none.
    qint32 pid() const { return m_pid; }
    /// For mock events and tests: the target without a capture.
    void setPid(qint32 pid) { m_pid = pid; }
    const QString &app() const { return m_app; }
    const QString &appName() const { return m_appName; }
    /// The standardised page address when the page is a web URL, else "".
    QString site() const;
    const XVUIElementRef &element() const { return m_element; }
    XVUIElementRef enclosingTextControl() const { return m_enclosingTextControl.lock(); }
    XVUIElementRef enclosingTextValueControl() const { return m_enclosingTextValueControl.lock(); }
    XVUIElementRef enclosingWebArea() const { return m_enclosingWebArea.lock(); }
    XVUIElementRef outermostWebArea() const { return m_outermostWebArea.lock(); }
    const QString &role() const { return m_role; }
    const QString &subRole() const { return m_subRole; }
    const QSet<QString> &parentRoles() const { return m_parentRoles; }
    bool isBrowserAddressBar() const { return m_isBrowserAddressBar; }
    bool isAutoSelectingField() const { return m_isBrowserAddressBar; }
    QRectF selectionBounds() const;
    bool hasSelectionBounds() const;
    /// None until captureBrowserInfo() ran, then the page's address and title, or "".
    std::optional<QString> browserUrl() const;
    std::optional<QString> browserTitle() const;

    // Capture and commanders
    QVariantMap capturedData() const;
    void setCapturedData(const QVariantMap &data);
    QString selectedText() const;
    QSet<QString> availableTypes() const;
    void setAvailableTypes(const QSet<QString> &types);
    AsyncPasteboardGrabBlock asyncPasteboardGrabBlock() const;
    void setAsyncPasteboardGrabBlock(AsyncPasteboardGrabBlock block);
    std::shared_ptr<XVMenuCommander> menuCommander() const;
    void setMenuCommander(std::shared_ptr<XVMenuCommander> commander);
    const std::shared_ptr<KesKeyPresser> &keyPresser() const { return m_keyPresser; }
    std::shared_ptr<XVCommander> commanderInUse() const;
    void setCommanderInUse(const std::shared_ptr<XVCommander> &commander);

    // Analysis
    quint32 intention() const;
    void setIntention(quint32 intention);
    std::shared_ptr<KesIntel> intel() const;
    void setIntel(std::shared_ptr<KesIntel> intel);

    // The script-facing objects (input, context, the kestrix methods) come from KesScriptEvent.

    /// "[serial][manifest]".
    QString description() const;

    /// Hooks for tests: the frontmost process, this program's process id, the pointer and modifiers, and
    /// the wait before element capture. Empty members take the real sources.
    struct Environment {
        std::function<qint32()> frontmostPid;
        qint64 ownPid = 0;
        std::function<XVPoint()> mouseLocation;
        std::function<quint64()> modifierFlags;
        std::function<void()> elementCaptureWait;
    };
    static void setEnvironmentForTesting(Environment environment);

private:
    void refuse(const QString &reason, const QVariant &object);
    /// Keeps the bounds when they lie in the answering element's window.
    void keepSelectionBounds(const QRectF &bounds, const XVUIElementRef &answering);
    static void makeScriptObjects(const KesEventPtr &event);
    void initCommon(const KesClickSequencePtr &sequence);

    quint64 m_serialNumber = 0;
    std::shared_ptr<KesLogger> m_log;
    QString m_trigger;
    bool m_synthetic = false;
    bool m_mock = false;
    qint64 m_windowNumber = 0;
    XVPoint m_locationStart, m_locationEnd;
    quint64 m_modifierFlagsStart = 0, m_modifierFlagsEnd = 0;
    QDateTime m_timeStart, m_timeEnd;
    std::optional<QDateTime> m_timeDragged;
    std::optional<QDateTime> m_timeReleased;
    QSet<QString> m_cursors;

    qint32 m_pid = 0;
    QString m_app, m_appName;
    XVUIElementRef m_element;
    std::weak_ptr<XVUIElement> m_enclosingTextControl, m_enclosingTextValueControl, m_enclosingWebArea,
        m_outermostWebArea;
    QString m_role, m_subRole;
    QSet<QString> m_parentRoles;
    bool m_isBrowserAddressBar = false;
    QRectF m_selectionBounds;
    bool m_hasSelectionBounds = false;
    std::optional<QString> m_browserUrl, m_browserTitle;

    QVariantMap m_capturedData;
    QSet<QString> m_availableTypes;
    AsyncPasteboardGrabBlock m_asyncPasteboardGrabBlock;
    std::shared_ptr<XVMenuCommander> m_menuCommander;
    std::shared_ptr<KesKeyPresser> m_keyPresser;
    std::weak_ptr<XVCommander> m_commanderInUse;
    quint32 m_intention = 0;
    std::shared_ptr<KesIntel> m_intel;

    mutable std::mutex m_propertyMutex;
    std::mutex m_browserMutex; // serialises captureBrowserInfo()
};
