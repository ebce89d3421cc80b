#pragma once

// The GUI application object of a program whose crash reporter runs: an exception that escapes an event
// handler leaves notify() through a noexcept frame, so it ends the process in the terminate handler
// while the throw site's stack is still there, instead of unwinding through the event loop.

#include <QApplication>

class KesCrashesApplication : public QApplication {
public:
    KesCrashesApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    bool deliver(QObject *receiver, QEvent *event) noexcept;
};
