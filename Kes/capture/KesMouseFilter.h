#pragma once

// Tells mouse activity that selects nothing from a selection: a window dragged or resized, a file
// dragged (the drag-and-drop selection changed owner), a click that opened or closed a window. It
// compares the on-screen window list at mouse down with the list during and after the activity. The
// click detector owns one, feeds it the stages of every sequence and asks shouldRejectActivity() before
// it hands an event on. Main thread only; clicked() blocks it for 0.05 s through the environment's wait
// (the click detector gives it none and calls clicked() from a timer 0.05 s after the release instead).

#include "Kes/capture/KesWindowInfo.h"

#include <QPointF>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Workspace;
}

class KesMouseFilter {
public:
    static constexpr double kDragCheckDistance = 5;
    static constexpr unsigned kMaxDragChecks = 17;
    static constexpr double kWindowMargin = 5;
    static constexpr int kMaxCountedLayer = 500;
    static constexpr double kClickWaitSeconds = 0.05;

    /// What the filter reads from the desktop; every member left empty takes the real source.
    struct Environment {
        std::shared_ptr<platform::Workspace> workspace;
        /// The pointer in top-left-origin global coordinates.
        std::function<QPointF()> mouseLocation;
        std::function<void(double seconds)> wait;
        std::function<QString(qint32 pid)> bundleIdentifierForPid;
        qint64 ownPid = 0;
        std::optional<QSet<QString>> windowsMayAppearApps;
        std::optional<QSet<QString>> windowsMayDisappearApps;
    };

    KesMouseFilter();
    explicit KesMouseFilter(Environment environment);

    /// The applications whose windows may appear or disappear at a click: the macro lists
    /// ":allow-window-appear-apps:" and ":allow-window-disappear-apps:", read once per process.
    static const QSet<QString> &windowsMayAppearApps();
    static const QSet<QString> &windowsMayDisappearApps();

    /// A fresh sequence: verdict cleared, drag count, pointer and window list taken.
    void mouseDown();
    /// One drag step: at most 17 checks per sequence, only beyond 5 points from the mouse-down point.
    void dragged();
    /// The sequence ended as a click: waits 0.05 s for windows to open or close, then compares.
    void clicked();
    /// The press was held long enough for a hold.
    void held();

    double distance() const;
    bool checkPasteboard();
    bool checkWindowsForDragging(bool isDragging);
    bool shouldRejectWindowWithStartInfo(const std::optional<KesWindowInfo> &start,
                                         const std::optional<KesWindowInfo> &end, bool isDragging);

    bool shouldRejectActivity() const { return m_shouldRejectActivity; }
    QString lastRejectionReason() const { return m_lastRejectionReason; }
    unsigned checkCount() const { return m_checkCount; }
    const KesWindowSnapshot &mouseDownWindows() const { return m_mouseDownWindows; }

    /// The on-screen windows now (or as at the latest press), by number.
    KesWindowSnapshot windowSnapshot(bool atLastPress = false) const;

private:
    std::shared_ptr<platform::Workspace> workspace() const;
    QPointF mouseLocation() const;
    QString bundleIdentifierForPid(qint32 pid) const;
    const QSet<QString> &mayAppear() const;
    const QSet<QString> &mayDisappear() const;

    Environment m_env;
    bool m_shouldRejectActivity = false;
    QString m_lastRejectionReason;
    unsigned m_checkCount = 0;
    QPointF m_mouseDownPoint;
    qint64 m_mouseDownChangeCount = 0;
    KesWindowSnapshot m_mouseDownWindows;
};
