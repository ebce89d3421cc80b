// The main of the Qt-based test executables: a QApplication on the offscreen platform (unless the
// environment chose another), the dispatch main queue bound to its event loop, and the configuration and
// data folders pointed at a temporary folder so that no test touches the user's files.

#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());

    QApplication app(argc, argv);
    platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
