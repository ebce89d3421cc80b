#pragma once

// What was true when a gesture's first mouse down arrived: time, place, modifier keys, the window
// number the helper reported, the application owning the menu bar, and the cursors seen during the
// gesture. Made by the click detector (or as a synthetic or mock sequence) and read by the event made
// from it. Main thread only.

#include "XVKit/XVPoint.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class KesLogger;
class KesClickSequence;
using KesClickSequencePtr = std::shared_ptr<KesClickSequence>;

class KesClickSequence {
public:
    /// A sequence for the window number, logged as it is filled in. Every sequence made this way takes
    /// the next process-wide serial.
    explicit KesClickSequence(qint64 windowNumber);

    /// A new sequence, or none when the policy "app" excludes the active application ("The (active) app
    /// is excluded"); its log is flushed under "ClickSequence" in both cases.
    static KesClickSequencePtr sequenceWithWindowNumber(qint64 windowNumber);
    /// A sequence for the summon shortcut and scripting commands: window number 0, marked synthetic;
    /// flushed under "SyntheticEventCreate".
    static KesClickSequencePtr syntheticSequence();
    /// A bare sequence for the script harness: no log, no cursors, serial 0, nothing captured.
    static KesClickSequencePtr mockSequence();

    /// Adds the current cursor's description to the set (not for synthetic or mock sequences).
    void captureCursor();
    /// A drag update: the cursor, then the time.
    void dragged();

    const std::shared_ptr<KesLogger> &log() const { return m_log; }
    qint64 windowNumber() const { return m_windowNumber; }
    quint64 sequenceNumber() const { return m_sequenceNumber; }
    bool synthetic() const { return m_synthetic; }
    bool mock() const { return m_mock; }
    const QDateTime &timeStart() const { return m_timeStart; }
    const XVPoint &locationStart() const { return m_locationStart; }
    quint64 modifierFlagsStart() const { return m_modifierFlagsStart; }
    const std::optional<QDateTime> &timeDragged() const { return m_timeDragged; }
    /// When the gesture's last release happened, when the helper told; none otherwise.
    const std::optional<QDateTime> &timeReleased() const { return m_timeReleased; }
    void setTimeReleased(const std::optional<QDateTime> &time) { m_timeReleased = time; }
    QSet<QString> cursors() const { return m_cursors.value_or(QSet<QString>()); }
    qint32 activePid() const { return m_activePid; }
    const QString &activeApp() const { return m_activeApp; }
    const QString &activeAppName() const { return m_activeAppName; }

    /// "[seq N]".
    QString description() const;

private:
    struct Mock {};
    explicit KesClickSequence(Mock);

    std::shared_ptr<KesLogger> m_log;
    qint64 m_windowNumber = 0;
    quint64 m_sequenceNumber = 0;
    bool m_synthetic = false;
    bool m_mock = false;
    QDateTime m_timeStart;
    XVPoint m_locationStart;
    quint64 m_modifierFlagsStart = 0;
    std::optional<QDateTime> m_timeDragged;
    std::optional<QDateTime> m_timeReleased;
    std::optional<QSet<QString>> m_cursors;
    qint32 m_activePid = 0;
    QString m_activeApp;
    QString m_activeAppName;
};
