/*
 * Events pass through notify() into deliver(), whose noexcept does the work; the qualified base
 * call keeps notify() from recursing.
 */
#include "Kes/crashes/KesCrashesApplication.h"

KesCrashesApplication::KesCrashesApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool KesCrashesApplication::notify(QObject *receiver, QEvent *event)
{
    return deliver(receiver, event);
}

bool KesCrashesApplication::deliver(QObject *receiver, QEvent *event) noexcept
{
    return QApplication::notify(receiver, event);
}
