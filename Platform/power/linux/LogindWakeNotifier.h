#pragma once

// Wakes through logind: org.freedesktop.login1.Manager's PrepareForSleep signal on the system bus, whose
// argument is false when the machine has woken. Subscribed on the first observer; without a system bus or
// without logind on it (a container) nothing is subscribed and one line is logged.

#include "Platform/foundation/HandlerList.h"
#include "Platform/power/WakeNotifier.h"

#include <QObject>

namespace platform {

class LogindWakeNotifier final : public QObject, public WakeNotifier {
    Q_OBJECT
public:
    LogindWakeNotifier();
    ~LogindWakeNotifier() override;

    int addWakeObserver(Handler handler) override;
    void removeWakeObserver(int token) override;

private slots:
    void prepareForSleep(bool sleeping);

private:
    bool subscribe();

    enum class State { NotTried, Subscribed, Unavailable };
    State m_state = State::NotTried;
    HandlerList m_handlers;
};

} // namespace platform
