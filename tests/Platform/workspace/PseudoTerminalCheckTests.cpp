// A terminal is known by the pseudo-terminal master it holds, whatever it is called: this process once it
// opened one, a process that holds none not, and a /proc tree whose descriptors name either multiplexer.

#include "Platform/workspace/linux/PseudoTerminalCheck.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

using platform::processHoldsPseudoTerminalMaster;

TEST(PseudoTerminalCheckTests, AProcessHoldingAMasterIsATerminal)
{
    const qint32 self = qint32(getpid());
    EXPECT_FALSE(processHoldsPseudoTerminalMaster(self));
    // Close-on-exec, so that the child below does not inherit it.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    EXPECT_TRUE(processHoldsPseudoTerminalMaster(self));
    // Its child without the master (a plain program) is none.
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("5")});
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_FALSE(processHoldsPseudoTerminalMaster(qint32(child.processId())));
    child.kill();
    child.waitForFinished();
    close(master);
    EXPECT_FALSE(processHoldsPseudoTerminalMaster(self));
    EXPECT_FALSE(processHoldsPseudoTerminalMaster(0));
    EXPECT_FALSE(processHoldsPseudoTerminalMaster(-1));
}

TEST(PseudoTerminalCheckTests, DescriptorsNamingAMultiplexer)
{
    const QString root = kestest::makeTempDir();
    const struct {
        qint32 pid;
        const char *target;
        bool terminal;
    } cases[] = {
        {11, "/dev/ptmx", true},
        {12, "/dev/pts/ptmx", true},
        {13, "/dev/pts/3", false}, // the slave side: a program running in a terminal
        {14, "/dev/ptmx (deleted)", false},
        {15, "socket:[4242]", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        const QString fd = QStringLiteral("%1/%2/fd").arg(root).arg(c.pid);
        ASSERT_TRUE(QDir().mkpath(fd));
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), fd + QStringLiteral("/0")));
        ASSERT_EQ(symlink(c.target, QFile::encodeName(fd + QStringLiteral("/7")).constData()), 0);
        EXPECT_EQ(processHoldsPseudoTerminalMaster(c.pid, root), c.terminal);
    }
    EXPECT_FALSE(processHoldsPseudoTerminalMaster(99, root)); // no such process
}

} // namespace
