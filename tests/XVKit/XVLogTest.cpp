/*
 * Checks the log function by recording the lines it would send to the system log. A recorder is
 * put in place first, the log call follows, and the recorded lines are compared in full, so the
 * level filter, label, source name and expanded message are tested together.
 */
#include "XVKit/XVLog.h"

#include "Platform/syslog/fake/RecordingSystemLog.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(XVLog, WritesOnlyLevelsUpToTheThreshold)
{
    // The threshold is 2 and counts as written, while 3 is dropped. Negative levels pass too, and
    // the two int extremes guard against a comparison that overflows.
    const struct {
        int level;
        bool written;
    } cases[] = {{3, false}, {INT_MAX, false}, {2, true}, {0, true}, {-1, true}, {INT_MIN, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        // A new recorder for each case keeps lines of earlier cases out of the comparison.
        platform::ScopedRecordingSystemLog log;
        XVLog("INFO", c.level, "/src/Thing.cpp", "level %d", c.level);
        EXPECT_EQ(log.lines(), c.written ? QStringList{QStringLiteral("[INFO] Thing: level %1").arg(c.level)}
                                         : QStringList{});
    }
}

TEST(XVLog, BuildsTheLineFromLabelSourceNameAndMessage)
{
    platform::ScopedRecordingSystemLog log;
    XVLog("ERROR", 0, "/home/build/src/XVKit/XVWindow.mm", "Could not %@ %d item(s)", "open", 3);
    EXPECT_EQ(log.lines(), QStringList{"[ERROR] XVWindow: Could not open 3 item(s)"});
}

TEST(XVLog, FormattedTextIsNotExpandedASecondTime)
{
    platform::ScopedRecordingSystemLog log;
    // The argument contains directives of its own, which must come out untouched. A second
    // expansion would look for arguments that were not passed.
    XVLog("INFO", 0, "/src/A.cpp", "%@", "50%d done, %@ left %s");
    XVLog("INFO", 0, "/src/A.cpp", "rate 100%% %s", "%x");
    EXPECT_EQ(log.lines(), (QStringList{"[INFO] A: 50%d done, %@ left %s", "[INFO] A: rate 100% %x"}));
}

TEST(XVLog, SourceNameIsTheLastComponentUpToItsFirstFullStop)
{
    // Only the last path component is cut, so dots in directory names do not matter. A trailing
    // slash is ignored, and ".hidden" leaves an empty name because its first full stop is at the
    // start.
    const struct {
        const char *path;
        const char *name;
    } cases[] = {
        {"/src/XVKit/XVLogger.test.cpp", "XVLogger"},
        {"/src/tools/Makefile", "Makefile"},
        {"Plain.cpp", "Plain"},
        {"/src/dir.with.dots/Inner.h", "Inner"},
        {"/src/dir.with.dots/NoDot", "NoDot"},
        {"/src/trailing/", "trailing"},
        {"/src/.hidden", ""},
        {nullptr, "(null)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path ? c.path : "nullptr");
        platform::ScopedRecordingSystemLog log;
        XVLog("INFO", 0, c.path, "m");
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("[INFO] %1: m").arg(QString::fromUtf8(c.name))});
    }
}

TEST(XVLog, NullFormatWritesNothingAndNullLabelPrintsNull)
{
    platform::ScopedRecordingSystemLog log;
    XVLog("ERROR", 0, "/src/A.cpp", QString());
    XVLog("ERROR", 0, "/src/A.cpp", nullptr);
    EXPECT_TRUE(log.lines().isEmpty());

    // Empty differs from null: an empty label prints "[]" and an empty format still writes a line.
    XVLog(QString(), 0, "/src/A.cpp", "x");
    XVLog("", 0, "/src/A.cpp", "");
    EXPECT_EQ(log.lines(), (QStringList{"[(null)] A: x", "[] A: "}));
}

TEST(XVLog, MacrosPassTheirLabelAndThisFile)
{
    platform::ScopedRecordingSystemLog log;
    // The expected "XVLogTest" is the name of this source file, so renaming the file means
    // changing the expected lines.
    XVLogError("failed with %d", 7);
    XVLogInfo("no arguments");
    EXPECT_EQ(log.lines(),
              (QStringList{"[ERROR] XVLogTest: failed with 7", "[INFO] XVLogTest: no arguments"}));
}

} // namespace
