#include "Platform/dispatch/linux/QtMainThreadExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <utility>

namespace platform {

void QtMainThreadExecutor::post(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        // Before the application exists or after it is gone there is no loop to run it on.
        std::fprintf(stderr, "dispatch: no QCoreApplication; main-queue work dropped\n");
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

bool QtMainThreadExecutor::isMainThread() const
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace platform
