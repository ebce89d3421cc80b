// Kestrix: a status-bar utility that offers actions for the text the user selects.

#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"
#include "XVKit/XVDefaults.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A status-bar program has no main window: closing the last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Kestrix"));
    platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());

    // Opening the defaults store here makes a broken settings file show up at start, not on first use.
    XVDefaults::defaults();

    const int status = QApplication::exec();
    XVDefaults::defaults().synchronize();
    return status;
}
