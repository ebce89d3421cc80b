/*
 * Feeds the crash reporter diagnostic payloads and stored files, then checks what it would upload,
 * what it keeps on disk and what it deletes. The reporter tests share a fixture with its own
 * clock, sender and scheduler, so they read the collected requests right after the call. File ages
 * are set against the same fixed clock, which makes the age limits independent of the day of the
 * run. The last two tests need no reporter: they pass text and a crash record to static functions
 * and compare the results.
 */
#include "Kes/crashes/KesCrashes.h"

#include "Kes/crashes/KesCrashFiles.h"
#include "Kes/crashes/KesCrashRecord.h"

#include "Platform/bundle/fake/FakeBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

#include <utime.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The reporter takes this instant as the present and setAge counts back from it, so both sides of
// an age comparison share one clock. A file aged 8 days is dated 2026-05-24 12:00 UTC.
const QDateTime kNow = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// The reporter over a temporary cache folder, a fixed clock and a sender that only records: its intake
// and ageing without handlers, network or waiting.
struct Reporter {
    // Members are destroyed in reverse order: the reporter goes first, while the list and the
    // mutex its sender uses still exist, and the folder goes last.
    QTemporaryDir cache;
    std::mutex mutex;
    QList<KesNetworkRequest> sent;
    std::unique_ptr<KesCrashes> crashes;

    Reporter()
    {
        KesCrashes::Environment environment;
        environment.cacheFolder = cache.path();
        environment.home = s("/home/someone");
        environment.now = [] {
            return kNow;
        };
        environment.server = [] {
            return QUrl(s("https://crashes.example"));
        };
        // The lambda holds this, so the fixture must stay at one address; the mutex member already
        // rules out copying and moving. The completion callback is dropped, so an upload has no
        // outcome and its stored report is still on disk when the test looks.
        environment.sender = [this](KesNetworkRequest request,
                                    std::function<void(const KesNetworkResponse &)>) {
            std::lock_guard lock(mutex);
            sent.append(std::move(request));
        };
        // Work handed over for later is discarded, so nothing runs after a delay.
        environment.scheduler = [](qint64, std::function<void()>) {
        };
        crashes = std::make_unique<KesCrashes>(std::move(environment));
        // No test here calls start(), so the folders are made before a test puts files into them.
        EXPECT_TRUE(KesCrashFiles::makePrivateFolder(crashes->reportFolder()));
        EXPECT_TRUE(KesCrashFiles::makePrivateFolder(crashes->sidecarFolder()));
    }

    QStringList reports() const
    {
        return QDir(crashes->reportFolder()).entryList({s("*.mxdiagnostic")}, QDir::Files, QDir::Name);
    }
    // The index must be below sent.size() and the request must have a body, so callers assert the
    // size first. A body that is not JSON gives an empty object.
    QJsonObject sentPayload(int index) const
    {
        return QJsonDocument::fromJson(*sent.at(index).body).object();
    }
    // ASSERT_TRUE returns from the function it stands in, so the helper must return void, and a
    // failure ends the helper but not the calling test.
    void writeExceptionRecord() const
    {
        const QJsonObject record{{s("name"), s("KestrixTestException")},
                                 {s("reason"), s("Test exception thrown deliberately")},
                                 {s("backtrace"), QJsonArray()}};
        ASSERT_TRUE(
            KesCrashFiles::writeAtomically(QDir(crashes->sidecarFolder()).filePath(s("exception_info.json")),
                                           QJsonDocument(record).toJson()));
    }
};

// The build number, a string, decides whether a diagnostic is sent; the signal decides whether it
// can take the exception record.
QJsonObject diagnostic(const char *build, int signal = 11)
{
    return QJsonObject{
        {s("diagnosticMetaData"), QJsonObject{{s("appBuildVersion"), s(build)}, {s("signal"), signal}}}};
}

// An empty list leaves its key out instead of writing an empty array, so a payload with hangs
// alone has no crashDiagnostics member.
QByteArray payload(const QJsonArray &crashes, const QJsonArray &hangs = {})
{
    QJsonObject object{{s("timeStampBegin"), s("2026-05-31T10:00:00Z")},
                       {s("timeStampEnd"), s("2026-05-31T11:00:00Z")}};
    if (!crashes.isEmpty())
        object.insert(s("crashDiagnostics"), crashes);
    if (!hangs.isEmpty())
        object.insert(s("hangDiagnostics"), hangs);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Sets access and modification time alike, in whole seconds. Call it after writing the file, since
// writing dates it by the real clock.
void setAge(const QString &path, qint64 ageSeconds)
{
    const time_t when = static_cast<time_t>(kNow.toSecsSinceEpoch() - ageSeconds);
    const struct utimbuf times {
        when, when
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
}

} // namespace

TEST(KesCrashes, DevelopmentBuildDiagnosticsAreNeverSent)
{
    Reporter reporter;
    // The first payload mixes a development crash with a release hang and must shrink to the hang;
    // the second holds development diagnostics alone and must vanish. Two payloads in, one request
    // out.
    reporter.crashes->didReceiveDiagnosticPayloads(
        {payload({diagnostic("9999999")}, {diagnostic("3942")}),
         payload({diagnostic("9999999")}, {diagnostic("9999999")})});
    ASSERT_EQ(reporter.sent.size(), 1);
    const QJsonObject sent = reporter.sentPayload(0);
    EXPECT_FALSE(sent.contains(s("crashDiagnostics")));
    EXPECT_EQ(sent.value(s("hangDiagnostics")).toArray(), QJsonArray{diagnostic("3942")});
    EXPECT_EQ(sent.value(s("timeStampBegin")).toString(), s("2026-05-31T10:00:00Z"));
    EXPECT_EQ(reporter.reports().size(), 1);
    // The stored file is named after the report id in the request's first header, which ties the
    // upload to its file.
    EXPECT_EQ(reporter.reports().first(),
              QString::fromLatin1(reporter.sent[0].headers[0].second) + s(".mxdiagnostic"));
}

TEST(KesCrashes, TheExceptionRecordJoinsOnlyTheLastCrashOfSignalFiveOrSix)
{
    // The first crash has signal 6 in every case, so a record attached to the first match instead
    // of the last crash would show. With 11 last, neither crash may take it.
    const struct {
        int lastSignal;
        bool attached;
    } cases[] = {{5, true}, {6, true}, {11, false}, {4, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lastSignal);
        Reporter reporter;
        // Must be on disk before the intake, which removes it; a fresh reporter for each case
        // keeps the cases apart.
        reporter.writeExceptionRecord();
        reporter.crashes->didReceiveDiagnosticPayloads(
            {payload({diagnostic("3942", 6), diagnostic("3942", c.lastSignal)})});
        ASSERT_EQ(reporter.sent.size(), 1);
        const QJsonArray crashes = reporter.sentPayload(0).value(s("crashDiagnostics")).toArray();
        ASSERT_EQ(crashes.size(), 2);
        EXPECT_FALSE(crashes[0].toObject().contains(s("exceptionInfo")));
        // A missing exceptionInfo reads as an empty object and its name as an empty string, which
        // equals QString(), so one comparison serves both outcomes.
        EXPECT_EQ(crashes[1].toObject().value(s("exceptionInfo")).toObject().value(s("name")).toString(),
                  c.attached ? s("KestrixTestException") : QString());
        // Removed whether or not a crash took it.
        EXPECT_FALSE(
            QFile::exists(QDir(reporter.crashes->sidecarFolder()).filePath(s("exception_info.json"))));
    }
}

TEST(KesCrashes, APayloadThatCannotBeDecodedIsSentAsItCame)
{
    Reporter reporter;
    // The JSON breaks off inside the array, so no build number can be read from it and the bytes
    // must pass unchanged.
    reporter.crashes->didReceiveDiagnosticPayloads({QByteArray("{\"crashDiagnostics\": [")});
    ASSERT_EQ(reporter.sent.size(), 1);
    EXPECT_EQ(*reporter.sent[0].body, QByteArray("{\"crashDiagnostics\": ["));
}

TEST(KesCrashes, StoredReportsAgeOnTheClock)
{
    Reporter reporter;
    const QDir reports(reporter.crashes->reportFolder());
    const qint64 day = 86400;
    // Ages of 6 and 8 days lie on either side of the limit. Signing and exception files may stay
    // while young but are not reports, so they are not sent; notes.txt fits no known kind and goes
    // after a single day.
    const struct {
        const char *name;
        qint64 age;
        bool kept;
        bool resent;
    } cases[] = {
        {"0123456789abcdef0123456789abcdef.mxdiagnostic", 6 * day, true, true},
        {"fedcba9876543210fedcba9876543210.mxdiagnostic", 8 * day, false, false},
        {"signing-young.json", 6 * day, true, false},
        {"signing-old.json", 8 * day, false, false},
        {"exception_info.json", 1 * day, true, false},
        {"exception_info.json.old", 8 * day, false, false},
        // Never sent, whatever its age: its name would travel in a header.
        {"x\r\nInjected: 1", 0, false, false},
        {"notes.txt", day, false, false},
    };
    for (const auto &c : cases) {
        const QString path = reports.filePath(s(c.name));
        ASSERT_TRUE(KesCrashFiles::writeAtomically(path, "{}"));
        setAge(path, c.age);
    }
    reporter.crashes->handleStoredReports();
    for (const auto &c : cases)
        EXPECT_EQ(QFile::exists(reports.filePath(s(c.name))), c.kept) << c.name;
    // Of the eight files one is sent, and its id is the file name without the extension.
    ASSERT_EQ(reporter.sent.size(), 1);
    EXPECT_EQ(reporter.sent[0].headers[0], (std::pair<QByteArray, QByteArray>(
                                               "KesCrashes-Report-Id", "0123456789abcdef0123456789abcdef")));
}

TEST(KesCrashes, StaleSidecarFilesAreRemoved)
{
    Reporter reporter;
    const QDir sidecar(reporter.crashes->sidecarFolder());
    ASSERT_TRUE(KesCrashFiles::writeAtomically(sidecar.filePath(s("signing-a.json")), "{}"));
    ASSERT_TRUE(KesCrashFiles::writeAtomically(sidecar.filePath(s("signing-b.json")), "{}"));
    // The limit in the sidecar folder also lies between 6 and 8 days.
    setAge(sidecar.filePath(s("signing-a.json")), 8 * 86400);
    setAge(sidecar.filePath(s("signing-b.json")), 6 * 86400);
    reporter.crashes->cleanStaleSidecar();
    EXPECT_FALSE(QFile::exists(sidecar.filePath(s("signing-a.json"))));
    EXPECT_TRUE(QFile::exists(sidecar.filePath(s("signing-b.json"))));
}

TEST(KesCrashes, ExceptionTextsKeepNoHomeNoControlsAndAtMost256Bytes)
{
    // The home folder becomes "~". The newline, the 0x01 byte and both bytes of the UTF-8 letter
    // (c3 a9) are dropped, so "ok" closes up to "notes".
    EXPECT_EQ(
        KesCrashes::scrubbedReason("cannot open /home/someone/notes\n\x01\xc3\xa9ok", s("/home/someone")),
        QByteArray("cannot open ~/notesok"));
    // Longer text is cut, not rejected: 300 bytes in, 256 out.
    EXPECT_EQ(KesCrashes::scrubbedReason(QByteArray(300, 'a'), s("/home/someone")).size(), 256);
}

TEST(KesCrashRecord, ARecordBecomesACrashPayloadWithItsFramesResolved)
{
    // The module lines follow the frames, so an address can be matched only once the modules are
    // read too. 0x401010 lies in the module at 0x400000 of size 0x10000, 0x7f0000002000 in the one
    // at 0x7f0000000000, and 0x9 in neither.
    const QByteArray record = "signal 11\ncode 1\ntime 1780000000\nframe 0x401010\nframe 0x7f0000002000\n"
                              "frame 0x9\nbuild 3942\nversion 1.0.0\n"
                              "module 0x400000 0x10000 0123abcd ~/bin/Kestrix\n"
                              "module 0x7f0000000000 0x4000 - /usr/lib/libc.so.6\nend\n";
    const std::optional<QJsonObject> payload =
        KesCrashRecord::payloadFromRecord(record, s("com.harrowind.kestrix"), s("Debian 12"));
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->value(s("timeStampBegin")).toString(), s("2026-05-28T20:26:40Z"));
    const QJsonObject crash = payload->value(s("crashDiagnostics")).toArray().first().toObject();
    const QJsonObject metadata = crash.value(s("diagnosticMetaData")).toObject();
    EXPECT_EQ(metadata.value(s("signal")).toInt(), 11);
    EXPECT_EQ(metadata.value(s("appBuildVersion")).toString(), s("3942"));
    EXPECT_EQ(metadata.value(s("appVersion")).toString(), s("1.0.0"));
    // Comes from the argument, as the record has no line for it.
    EXPECT_EQ(metadata.value(s("bundleIdentifier")).toString(), s("com.harrowind.kestrix"));
    QJsonObject frame = crash.value(s("callStackTree"))
                            .toObject()
                            .value(s("callStacks"))
                            .toArray()
                            .first()
                            .toObject()
                            .value(s("callStackRootFrames"))
                            .toArray()
                            .first()
                            .toObject();
    EXPECT_EQ(frame.value(s("binaryName")).toString(), s("Kestrix"));
    EXPECT_EQ(frame.value(s("binaryUUID")).toString(), s("0123abcd"));
    // The address minus the module's start: 0x401010 - 0x400000.
    EXPECT_EQ(frame.value(s("offsetIntoBinaryTextSegment")).toInteger(), 0x1010);
    // Frames nest: each further frame line becomes the sub-frame of the one before.
    frame = frame.value(s("subFrames")).toArray().first().toObject();
    EXPECT_EQ(frame.value(s("binaryName")).toString(), s("libc.so.6"));
    // The "-" in the module line means no id, and the key is left out.
    EXPECT_FALSE(frame.contains(s("binaryUUID")));
    frame = frame.value(s("subFrames")).toArray().first().toObject();
    // An address outside both modules is kept as it is, without a binary.
    EXPECT_EQ(frame.value(s("address")).toInteger(), 9);
    EXPECT_FALSE(frame.contains(s("binaryName")));

    // A run that did not crash leaves an empty record.
    EXPECT_FALSE(KesCrashRecord::payloadFromRecord(QByteArray(), s("x"), s("y")));
}
