// The AT-SPI backend never asks its own process: that process's tree is answered by its main thread,
// which is the one waiting for the backend. Other processes see it on the bus as usual.

#include "Platform/accessibility/Accessibility.h"
#include "TestDesktop.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

/// The process ids of the applications on the accessibility bus, as another process reads them.
QList<qint64> pidsOnTheBus()
{
    const QString script = QStringLiteral("import gi\n"
                                          "gi.require_version('Atspi', '2.0')\n"
                                          "from gi.repository import Atspi\n"
                                          "desktop = Atspi.get_desktop(0)\n"
                                          "for i in range(desktop.get_child_count()):\n"
                                          "    try:\n"
                                          "        print(desktop.get_child_at_index(i).get_process_id())\n"
                                          "    except Exception:\n"
                                          "        pass\n");
    QList<qint64> pids;
    for (const QByteArray &line :
         kestest::runTool(QStringLiteral("/usr/bin/python3"), {"-c", script}).split('\n'))
        if (!line.trimmed().isEmpty())
            pids.append(line.trimmed().toLongLong());
    return pids;
}

TEST(AtspiOwnProcessDesktop, NeverAsksItsOwnProcessButStillAsksOthers)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kestrix Own Window"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLineEdit(QStringLiteral("own text")));
    window.setGeometry(200, 200, 400, 200);
    window.show();
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    const auto own = static_cast<qint32>(QCoreApplication::applicationPid());
    ASSERT_TRUE(kestest::pumpUntil([&] { return pidsOnTheBus().contains(own); }, 10000))
        << "this process's window is on the bus";

    const std::shared_ptr<platform::Accessibility> ax = platform::Accessibility::shared();
    ASSERT_TRUE(ax->isProcessTrusted());
    EXPECT_EQ(ax->createApplication(own), nullptr);
    // Over its own window the system-wide hit test finds nothing.
    const QPoint centre = window.mapToGlobal(window.rect().center());
    platform::AXElementRef hit;
    EXPECT_EQ(ax->copyElementAtPosition(ax->systemWideElement(), float(centre.x()), float(centre.y()), &hit),
              platform::AXErr::NoValue);
    EXPECT_EQ(hit, nullptr);
    window.hide();

    kestest::TestApp other;
    ASSERT_TRUE(other.isReady());
    EXPECT_TRUE(kestest::pumpUntil(
        [&] { return ax->createApplication(static_cast<qint32>(other.pid())) != nullptr; }, 10000));
}

} // namespace
