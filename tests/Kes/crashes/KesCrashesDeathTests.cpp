// Real deaths in child processes of this test executable: the first child starts the reporter and dies
// (a segmentation fault, an exception escaping a dispatched block, an exception no one catches); the
// second starts it again, as the next launch would, and turns the record into a report that it uploads to
// a loopback server in the parent. The children run with ASan's own fault handling off, as a release
// build would, and with a release's build number, whose reports are sent.

#include "Kes/crashes/KesCrashes.h"

#include "Kes/crashes/KesCrashFiles.h"
#include "Kes/crashes/KestrixTestException.h"
#include "Kes/runtime/KesNetworkThread.h"

#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/dispatch/DispatchQueue.h"

#include "../runtime/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

constexpr char kMarker[] = "MARKER-7f3c9e1d-SECRET";

std::unique_ptr<KesCrashes> childReporter()
{
    KesCrashes::Environment environment;
    environment.cacheFolder = qEnvironmentVariable("KES_CRASHES_CACHE");
    environment.home = qEnvironmentVariable("KES_CRASHES_HOME");
    environment.server = [] {
        return QUrl(qEnvironmentVariable("KES_CRASHES_SERVER"));
    };
    return std::make_unique<KesCrashes>(std::move(environment));
}

struct ChildRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QByteArray output;
};

ChildRun runChild(const QString &mode, const QString &cache, const QString &home, const QString &server)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(s("KES_CRASHES_CHILD"), mode);
    environment.insert(s("KES_CRASHES_CACHE"), cache);
    environment.insert(s("KES_CRASHES_HOME"), home);
    environment.insert(s("KES_CRASHES_SERVER"), server);
    environment.insert(s("KES_CRASHES_MARKER"), s(kMarker));
    const QString asan = environment.value(s("ASAN_OPTIONS"));
    environment.insert(s("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + s(":")) +
                                              s("handle_segv=0:handle_abort=0:detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {s("--gtest_also_run_disabled_tests"), s("--gtest_filter=KesCrashesChild.DISABLED_Run"),
                 s("--marker=") + s(kMarker)});
    EXPECT_TRUE(child.waitForFinished(240000));
    return {child.exitCode(), child.exitStatus(), child.readAll()};
}

} // namespace

// What the children do; the parent runs it through the filter above, never in the ordinary run.
TEST(KesCrashesChild, DISABLED_Run)
{
    const QString mode = qEnvironmentVariable("KES_CRASHES_CHILD");
    ASSERT_FALSE(mode.isEmpty());
    platform::ScopedMainBundle bundle(std::make_shared<platform::FakeBundle>(
        QVariantMap{{s("CFBundleIdentifier"), s("com.harrowind.kestrix")},
                    {s("CFBundleVersion"), s("3942")},
                    {s("CFBundleShortVersionString"), s("1.0.0")}}));
    std::unique_ptr<KesCrashes> crashes = childReporter();
    ASSERT_TRUE(crashes->start());
    // Private data in memory, as the selection and the clipboard would be.
    const QByteArray secret = QByteArray(kMarker) + QByteArray(kMarker);
    if (mode == s("segv")) {
        volatile std::uintptr_t address = 16;
        *reinterpret_cast<volatile int *>(address) = secret.size();
    } else if (mode == s("block")) {
        const std::string reason =
            "deliberate failure in " + qEnvironmentVariable("KES_CRASHES_HOME").toStdString() + "/notes\n";
        platform::DispatchQueue::global(platform::QoS::Default)->async([reason] {
            throw KestrixTestException(reason);
        });
        // The handler ends the process; without one the exception would only be logged.
        for (int second = 0; second < 30; ++second)
            QThread::sleep(1);
    } else if (mode == s("thread")) {
        std::thread([] { throw KestrixTestException("Test exception thrown deliberately"); }).join();
    } else if (mode == s("deliver")) {
        crashes->deliverEarlierRecords();
        // The upload deletes the report once the server took it.
        const QDir reports(crashes->reportFolder());
        const QDeadlineTimer guard(120000);
        while (!reports.entryList({s("*.mxdiagnostic")}, QDir::Files).isEmpty() && !guard.hasExpired())
            QThread::msleep(20);
        EXPECT_TRUE(reports.entryList({s("*.mxdiagnostic")}, QDir::Files).isEmpty());
        KesNetworkThread::shutdownShared();
        return;
    }
    FAIL() << "still alive after " << mode.toStdString();
}

TEST(KesCrashesDeath, ACrashOfOneRunIsUploadedByTheNext)
{
    const struct {
        const char *mode;
        int signal;
        const char *exceptionReason; // null: no exception record
    } cases[] = {
        {"segv", 11, nullptr},
        {"block", 6, "deliberate failure in ~/notes"},
        {"thread", 6, "Test exception thrown deliberately"},
    };
    // The build folder as the children's home: the test executable's own path must reach no record.
    const QString home = QFileInfo(QCoreApplication::applicationDirPath()).absolutePath();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir cache;
        runtimetest::LoopbackHttpServer server;
        server.route("/reportCrash", {200, "OK", {}, "{}"});

        const ChildRun crashed = runChild(s(c.mode), cache.path(), home, QString());
        EXPECT_EQ(crashed.status, QProcess::CrashExit) << crashed.output.constData();
        const QDir sidecar(cache.filePath(s("KesCrashes")));
        const QStringList records = sidecar.entryList({s("crash-*.record")}, QDir::Files);
        ASSERT_EQ(records.size(), 1) << crashed.output.constData();
        QFile recordFile(sidecar.filePath(records.first()));
        ASSERT_TRUE(recordFile.open(QIODevice::ReadOnly));
        const QByteArray record = recordFile.readAll();
        EXPECT_TRUE(record.startsWith("signal " + QByteArray::number(c.signal) + "\n")) << record.constData();
        EXPECT_TRUE(record.endsWith("end\n"));
        EXPECT_EQ(QFileInfo::exists(sidecar.filePath(s("exception_info.json"))),
                  c.exceptionReason != nullptr);

        const ChildRun next = runChild(s("deliver"), cache.path(), home, server.url(QString()).toString());
        EXPECT_EQ(next.status, QProcess::NormalExit);
        EXPECT_EQ(next.exitCode, 0) << next.output.constData();
        ASSERT_EQ(server.requests().size(), 1);
        const QByteArray request = server.requests().first();
        const QByteArray body = request.mid(request.indexOf("\r\n\r\n") + 4);
        EXPECT_FALSE(request.contains(kMarker));
        EXPECT_FALSE(request.contains(home.toUtf8())) << home.toStdString();
        const QJsonObject crash =
            QJsonDocument::fromJson(body).object().value(s("crashDiagnostics")).toArray().first().toObject();
        EXPECT_EQ(crash.value(s("diagnosticMetaData")).toObject().value(s("signal")).toInt(), c.signal);
        EXPECT_EQ(crash.value(s("diagnosticMetaData")).toObject().value(s("appBuildVersion")).toString(),
                  s("3942"));
        const QJsonObject exception = crash.value(s("exceptionInfo")).toObject();
        if (c.exceptionReason) {
            EXPECT_EQ(exception.value(s("name")).toString(), s("KestrixTestException"));
            EXPECT_EQ(exception.value(s("reason")).toString(), s(c.exceptionReason));
            EXPECT_FALSE(exception.value(s("backtrace")).toArray().isEmpty());
        } else {
            EXPECT_TRUE(exception.isEmpty());
        }
        // The test executable's frames name it by its path under the home, written as "~".
        EXPECT_TRUE(body.contains("\"binaryPath\":\"~/bin/KesTests\"")) << body.left(2000).constData();
        // The earlier record and the exception record are gone; the new run's own record is there.
        EXPECT_FALSE(sidecar.exists(records.first()));
        EXPECT_FALSE(sidecar.exists(s("exception_info.json")));
        EXPECT_EQ(sidecar.entryList({s("crash-*.record")}, QDir::Files).size(), 1);
    }
}
