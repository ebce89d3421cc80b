// The crash reporter in the running program: the crash test switches of a development build leave
// records, the next start turns them into reports, and what reaches the server holds nothing the user
// had selected or copied and not the home folder.

#include "Kes/crashes/KesCrashes.h"

#include "Platform/plist/PropertyList.h"

#include "../runtime/LoopbackHttpServer.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

constexpr char kMarker[] = "QX7-crash-marker-5d1e";
// What any selection of the marker's words holds.
constexpr char kMarkerCore[] = "crash-marker-5d1e";

class KesCrashesDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable())
            << "build the Kestrix target first";
        m_server.route("/reportCrash", {200, "OK", {}, "{}"});
    }

    void writeSettings(const QVariantMap &settings, bool reportsOn = true)
    {
        ASSERT_TRUE(QDir().mkpath(m_home.filePath(s("config/kestrix"))));
        QVariantMap all = settings;
        if (reportsOn)
            all.insert(s("EnableCrashReports"), true);
        all.insert(s("CrashReportServer"), m_server.url(QString()).toString());
        QFile file(m_home.filePath(s("config/kestrix/com.harrowind.kestrix.plist")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(platform::PropertyList::toData(all, platform::PropertyList::Format::Xml));
    }

    kestest::KestrixProcess::Options options(const QString &resources = {}) const
    {
        kestest::KestrixProcess::Options options;
        options.home = m_home.path();
        // The build folder as the program's home: its own path must reach no report.
        options.environment.insert(s("HOME"), buildFolder());
        // The program's own handlers record the crash, as in a release build.
        options.environment.insert(s("ASAN_OPTIONS"),
                                   qEnvironmentVariable("ASAN_OPTIONS") + s(":handle_segv=0:detect_leaks=0"));
        if (!resources.isEmpty())
            options.environment.insert(s("KESTRIX_RESOURCE_DIR"), resources);
        return options;
    }

    static QString buildFolder()
    {
        return QFileInfo(QFileInfo(kestest::KestrixProcess::programPath()).absolutePath()).absolutePath();
    }

    QDir sidecar() const { return QDir(m_home.filePath(s("cache/com.harrowind.kestrix/KesCrashes"))); }
    QDir reports() const { return QDir(m_home.filePath(s("cache/com.harrowind.kestrix/CrashReports"))); }

    /// Starts the program and waits until it dies of its crash test.
    void runUntilItDies(const QVariantMap &switches, const QString &resources = {})
    {
        writeSettings(switches);
        kestest::KestrixProcess kestrix(options(resources));
        ASSERT_TRUE(kestrix.start());
        // The early switch ends the program before it is ready.
        if (!switches.contains(s("ExceptionTestEarly")))
            ASSERT_TRUE(kestrix.waitUntilReady());
        // The switches fire 10 s after launch; the guard only bounds a program that never dies.
        ASSERT_TRUE(kestrix.process().waitForFinished(120000)) << kestrix.output().toStdString();
        EXPECT_EQ(kestrix.process().exitStatus(), QProcess::CrashExit) << kestrix.output().toStdString();
        m_lastOutput = kestrix.output();
    }

    QByteArray onlyRecord() const
    {
        const QStringList records = sidecar().entryList({s("crash-*.record")}, QDir::Files);
        EXPECT_EQ(records.size(), 1) << m_lastOutput.toStdString();
        QFile file(sidecar().filePath(records.value(0)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QJsonObject exceptionRecord() const
    {
        QFile file(sidecar().filePath(s("exception_info.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    QTemporaryDir m_home;
    runtimetest::LoopbackHttpServer m_server;
    QString m_lastOutput;
};

TEST_F(KesCrashesDesktop, ReportsStayOffUntilTheUserTurnsThemOn)
{
    writeSettings({}, false);
    kestest::KestrixProcess kestrix(options());
    ASSERT_TRUE(kestrix.start());
    ASSERT_TRUE(kestrix.waitUntilReady());
    kestrix.stop();
    EXPECT_FALSE(sidecar().exists());
    EXPECT_FALSE(reports().exists());
    EXPECT_FALSE(kestrix.output().contains(s("installed uncaught exception handler")));
}

TEST_F(KesCrashesDesktop, ExceptionSwitchesLeaveRecordsThatADevelopmentBuildNeverSends)
{
    const struct {
        const char *key;
        const char *reason; // null: a crash without an exception
    } cases[] = {
        {"CrashTest", nullptr},
        {"ExceptionTest", "Test exception thrown deliberately"},
        {"ExceptionTestTimer", "Test exception thrown deliberately from timer"},
        {"ExceptionTestEarly", "Test exception thrown deliberately"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        runUntilItDies({{s(c.key), true}});
        if (!c.reason) {
            // A trap: the fatal-error message, signal 4 and no exception record.
            EXPECT_TRUE(m_lastOutput.contains(s("App Crashed!!!")));
            EXPECT_TRUE(onlyRecord().startsWith("signal 4\n"));
            EXPECT_FALSE(sidecar().exists(s("exception_info.json")));
        } else {
            EXPECT_TRUE(onlyRecord().startsWith("signal 6\n"));
            const QJsonObject exception = exceptionRecord();
            EXPECT_EQ(exception.value(s("name")).toString(), s("KestrixTestException"));
            EXPECT_EQ(exception.value(s("reason")).toString(), s(c.reason));
            EXPECT_FALSE(exception.value(s("backtrace")).toArray().isEmpty());
        }
        EXPECT_TRUE(onlyRecord().contains("\nbuild 9999999\n"));

        // The next start reads the record; a development build's crash is dropped, not sent.
        writeSettings({});
        kestest::KestrixProcess next(options());
        ASSERT_TRUE(next.start());
        ASSERT_TRUE(next.waitUntilReady());
        const QStringList left = sidecar().entryList({s("crash-*.record")}, QDir::Files);
        EXPECT_EQ(left.size(), 1); // the new run's own record
        EXPECT_FALSE(sidecar().exists(s("exception_info.json")));
        EXPECT_TRUE(reports().entryList(QDir::Files).isEmpty()) << next.output().toStdString();
        next.stop();
        EXPECT_TRUE(m_server.requests().isEmpty());
        for (const QString &name : sidecar().entryList({s("crash-*.record")}, QDir::Files))
            QFile::remove(sidecar().filePath(name));
    }
}

TEST_F(KesCrashesDesktop, AReleaseCrashIsSentWithoutTheSelectionTheClipboardOrTheHome)
{
    // The same program with a release's bundle version: the resources with another Info.plist.
    QTemporaryDir resources;
    const QDir shipped(QFileInfo(kestest::KestrixProcess::programPath()).absolutePath() +
                       s("/../share/kestrix"));
    for (const QString &name : shipped.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (name != s("Info.plist"))
            ASSERT_TRUE(QFile::link(shipped.absoluteFilePath(name), resources.filePath(name)));
    }
    QFile info(shipped.filePath(s("Info.plist")));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    QFile releaseInfo(resources.filePath(s("Info.plist")));
    ASSERT_TRUE(releaseInfo.open(QIODevice::WriteOnly));
    releaseInfo.write(info.readAll().replace("<string>9999999</string>", "<string>3942</string>"));
    releaseInfo.close();

    // The user selects words of the marker in the test application, so the program reads them and shows
    // its bar, and has the marker on the clipboard; then the program dies of a segmentation fault.
    kestest::TestApp::Options appOptions;
    appOptions.toolkit = s("gtk"); // it says where its text is
    appOptions.text = s(kMarker) + s(" ") + s(kMarker) + s(" ") + s(kMarker);
    kestest::TestApp app(appOptions);
    ASSERT_TRUE(app.isReady());
    QRectF textFrame;
    for (const QString &line : app.lines()) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 5 && parts[0] == s("text-frame"))
            textFrame =
                QRectF(parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble(), parts[4].toDouble());
    }
    ASSERT_FALSE(textFrame.isEmpty());
    ASSERT_TRUE(kestest::xclipWrite(QByteArray("the clipboard holds ") + kMarker));
    writeSettings({});
    {
        kestest::KestrixProcess kestrix(options(resources.path()));
        ASSERT_TRUE(kestrix.start());
        ASSERT_TRUE(kestrix.waitUntilReady());
        ASSERT_TRUE(kestest::repeatUntilTheBarShows([&textFrame] {
            kestest::dragFrom(textFrame.topLeft() + QPointF(8, 12), textFrame.topLeft() + QPointF(160, 12));
        })) << kestrix.output().toStdString();
        kestest::saveScreenshot(s("crashes-bar-before-the-crash"));
        ASSERT_EQ(::kill(static_cast<pid_t>(kestrix.pid()), SIGSEGV), 0);
        ASSERT_TRUE(kestrix.process().waitForFinished(60000));
        EXPECT_EQ(kestrix.process().exitStatus(), QProcess::CrashExit);
        m_lastOutput = kestrix.output();
    }
    const QByteArray record = onlyRecord();
    EXPECT_TRUE(record.startsWith("signal 11\n")) << record.left(200).constData();
    EXPECT_FALSE(record.contains(kMarkerCore));

    writeSettings({});
    kestest::KestrixProcess next(options(resources.path()));
    ASSERT_TRUE(next.start());
    ASSERT_TRUE(next.waitUntilReady());
    const QDeadlineTimer guard(60000);
    while (!reports().entryList(QDir::Files).isEmpty() && !guard.hasExpired())
        QThread::msleep(50);
    next.stop();
    ASSERT_EQ(m_server.requests().size(), 1) << next.output().toStdString();
    const QByteArray request = m_server.requests().first();
    EXPECT_FALSE(request.contains(kMarkerCore));
    EXPECT_FALSE(request.contains(buildFolder().toUtf8()));
    EXPECT_FALSE(request.contains(m_home.path().toUtf8()));
    EXPECT_TRUE(request.startsWith("POST /reportCrash HTTP/1.1\r\n"));
    const QByteArray body = request.mid(request.indexOf("\r\n\r\n") + 4);
    EXPECT_TRUE(body.contains("\"binaryPath\":\"~/bin/Kestrix\""));
    const QJsonObject crash =
        QJsonDocument::fromJson(body).object().value(s("crashDiagnostics")).toArray().first().toObject();
    EXPECT_EQ(crash.value(s("diagnosticMetaData")).toObject().value(s("signal")).toInt(), 11);
    EXPECT_EQ(crash.value(s("diagnosticMetaData")).toObject().value(s("appBuildVersion")).toString(),
              s("3942"));
    // Clipboard and selection are the user's still.
    EXPECT_EQ(kestest::xclipRead(), QByteArray("the clipboard holds ") + kMarker);
}

} // namespace
