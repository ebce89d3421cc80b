#pragma once

// A timer whose work is a block. A scheduled timer keeps itself (and so its block) alive until it is
// invalidated; a one-shot timer invalidates itself after it fired. Timers live on the thread that
// schedules them, which must run a Qt event loop (the main thread, in the program).

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class XVBlockTimer : public QObject, public std::enable_shared_from_this<XVBlockTimer> {
    Q_OBJECT
public:
    /// A timer scheduled at once on the calling thread's event loop.
    static std::shared_ptr<XVBlockTimer>
    scheduledTimerWithTimeInterval(double intervalSeconds, std::function<void()> block, bool repeats);
    /// The same timer, not scheduled yet: schedule() starts it.
    static std::shared_ptr<XVBlockTimer> timerWithTimeInterval(double intervalSeconds,
                                                               std::function<void()> block, bool repeats);
    ~XVBlockTimer() override;

    void schedule();
    /// Runs the block now; a one-shot timer is then invalid.
    void fire();
    void invalidate();
    bool isValid() const { return m_valid; }
    bool repeats() const { return m_repeats; }
    double timeInterval() const { return m_intervalSeconds; }

private:
    XVBlockTimer(double intervalSeconds, std::function<void()> block, bool repeats);

    QTimer m_timer;
    std::function<void()> m_block;
    double m_intervalSeconds;
    bool m_repeats;
    bool m_valid = true;
    std::shared_ptr<XVBlockTimer> m_selfWhileScheduled;
};
