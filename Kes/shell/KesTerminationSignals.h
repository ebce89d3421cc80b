#pragma once

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl-C, a closed terminal) into an ordinary quit
// on the main thread, so that the server stops, the settings are written and the single-instance lock
// is released as when the user quits from the menu.

#include <QObject>
#include <QSocketNotifier>

#include <functional>

class KesTerminationSignals : public QObject {
    Q_OBJECT
public:
    /// One per process; handler runs on the thread that made the object, once per signal received.
    explicit KesTerminationSignals(std::function<void()> handler, QObject *parent = nullptr);
    ~KesTerminationSignals() override;

private:
    std::function<void()> m_handler;
    QSocketNotifier *m_notifier = nullptr;
};
