#include "Kes/crashes/KesCrashReportRequest.h"
#include "Kes/crashes/KesCrashReportUploader.h"

#include "Kes/runtime/KesNetworkThread.h"
#include "XVKit/HVAppInfo.h"

#include "Platform/bundle/fake/FakeBundle.h"

#include "../runtime/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QString kIdentifier = s("0123456789abcdef0123456789abcdef");

struct SentRequest {
    KesNetworkRequest request;
    std::function<void(const KesNetworkResponse &)> completion;
};

// A sender that records each request and answers when the test says, and a scheduler that keeps each
// delayed block with its delay: the retry policy without a network or a clock.
struct Recorder {
    std::mutex mutex;
    QList<SentRequest> sent;
    QList<std::pair<qint64, std::function<void()>>> scheduled;

    KesCrashReportUploaderPtr uploader(const QString &folder)
    {
        return KesCrashReportUploader::create(
            folder,
            [this](KesNetworkRequest request, std::function<void(const KesNetworkResponse &)> completion) {
                std::lock_guard lock(mutex);
                sent.append({std::move(request), std::move(completion)});
            },
            [this](qint64 delayMs, std::function<void()> block) {
                std::lock_guard lock(mutex);
                scheduled.append({delayMs, std::move(block)});
            });
    }
};

KesNetworkResponse answer(int status, KesHeaderList headers = {})
{
    KesNetworkResponse response;
    response.hasHttpResponse = true;
    response.status = status;
    response.headers = std::move(headers);
    response.data = QByteArray();
    return response;
}

QString writeReport(const QTemporaryDir &folder, const QString &name,
                    const QByteArray &body = "{\"crash\":1}")
{
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
    return file.fileName();
}

QByteArray headerValue(const KesNetworkRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers) {
        if (key == name)
            return value;
    }
    return {};
}

} // namespace

TEST(KesCrashReportUploader, PostsTheFileWithItsHeadersInOrder)
{
    platform::ScopedMainBundle bundle(std::make_shared<platform::FakeBundle>(QVariantMap{
        {s("CFBundleIdentifier"), s("com.harrowind.kestrix")}, {s("CFBundleVersion"), s("3942")}}));
    runtimetest::LoopbackHttpServer server;
    server.route("/crashes/reportCrash", {204, "No Content", {}, {}});
    QTemporaryDir reports;
    QTemporaryDir sidecar;
    const QString path = writeReport(reports, kIdentifier + s(".mxdiagnostic"), "{\"payload\":\"\\u00e9\"}");
    KesNetworkThread network;
    std::atomic<bool> answered{false};
    auto uploader = KesCrashReportUploader::create(
        reports.path(),
        [&network, &answered](KesNetworkRequest request,
                              std::function<void(const KesNetworkResponse &)> completion) {
            network.start(
                std::move(request),
                [completion, &answered](const KesNetworkResponse &response) {
                    completion(response);
                    answered = true;
                },
                nullptr);
        },
        [](qint64, std::function<void()>) { ADD_FAILURE() << "no retry for a delivered report"; });
    uploader->submit(path, kIdentifier,
                     KesCrashReportRequest::prepare(kIdentifier, server.url(s("/crashes/")), sidecar.path()));
    const QDeadlineTimer guard(60000);
    while (!answered && !guard.hasExpired())
        QThread::msleep(10);
    ASSERT_TRUE(answered);
    EXPECT_FALSE(QFile::exists(path)); // delivered: deleted

    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray request = server.requests().first();
    const qsizetype end = request.indexOf("\r\n\r\n");
    QList<QByteArray> lines = request.left(end).split('\n');
    EXPECT_EQ(lines.takeFirst().trimmed(), "POST /crashes/reportCrash HTTP/1.1");
    QList<QByteArray> ours;
    for (const QByteArray &line : lines) {
        const QByteArray name = line.left(line.indexOf(':'));
        if (name.startsWith("KesCrashes-") || name == "Content-Type")
            ours << name;
    }
    EXPECT_EQ(ours, (QList<QByteArray>{"KesCrashes-Report-Id", "KesCrashes-Report-Type",
                                       "KesCrashes-Bundle-Id", "KesCrashes-Install-Id", "KesCrashes-Signing",
                                       "KesCrashes-Signing-Snapshots", "Content-Type"}));
    EXPECT_TRUE(request.contains("\r\nKesCrashes-Report-Id: 0123456789abcdef0123456789abcdef\r\n"));
    EXPECT_TRUE(request.contains("\r\nKesCrashes-Report-Type: mxdiagnostic\r\n"));
    EXPECT_TRUE(request.contains("\r\nKesCrashes-Bundle-Id: com.harrowind.kestrix\r\n"));
    EXPECT_TRUE(
        request.contains("\r\nKesCrashes-Install-Id: " + HVAppInfo::appInstallId().toLatin1() + "\r\n"));
    EXPECT_TRUE(request.contains("\r\nKesCrashes-Signing-Snapshots: []\r\n"));
    EXPECT_TRUE(request.contains("\r\nContent-Type: application/json\r\n"));
    EXPECT_EQ(request.mid(end + 4), "{\"payload\":\"\\u00e9\"}");
}

TEST(KesCrashReportUploader, RetriesBusyAnswersAfterAMinuteAndDeletesRejectedReports)
{
    QTemporaryDir reports;
    Recorder recorder;
    auto uploader = recorder.uploader(reports.path());
    KesNetworkRequest request;
    request.url = QUrl(s("https://crashes.example/reportCrash"));
    request.method = "POST";

    // 503 with Retry-After 10: retried after 60 s, carrying the attempt number; the file stays meanwhile.
    const QString busy = writeReport(reports, kIdentifier + s(".mxdiagnostic"));
    uploader->submit(busy, kIdentifier, request);
    ASSERT_EQ(recorder.sent.size(), 1);
    EXPECT_TRUE(headerValue(recorder.sent[0].request, KesCrashReportUploader::kAttemptHeader).isNull());
    EXPECT_EQ(recorder.sent[0].request.body, QByteArray("{\"crash\":1}"));
    recorder.sent[0].completion(answer(503, {{"Retry-After", "10"}}));
    ASSERT_EQ(recorder.scheduled.size(), 1);
    EXPECT_EQ(recorder.scheduled[0].first, 60000);
    EXPECT_TRUE(QFile::exists(busy));
    recorder.scheduled[0].second();
    ASSERT_EQ(recorder.sent.size(), 2);
    EXPECT_EQ(headerValue(recorder.sent[1].request, KesCrashReportUploader::kAttemptHeader), "1");
    // A longer Retry-After is kept.
    recorder.sent[1].completion(answer(429, {{"Retry-After", "120"}}));
    ASSERT_EQ(recorder.scheduled.size(), 2);
    EXPECT_EQ(recorder.scheduled[1].first, 120000);
    recorder.scheduled[1].second();
    // Up to the fifth retry, then the file waits for the next start.
    for (int attempt = 2; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_EQ(recorder.sent.size(), attempt + 1);
        EXPECT_EQ(headerValue(recorder.sent.last().request, KesCrashReportUploader::kAttemptHeader),
                  QByteArray::number(attempt));
        recorder.sent.last().completion(answer(500));
        if (attempt < 5) {
            ASSERT_EQ(recorder.scheduled.size(), attempt + 1);
            recorder.scheduled.last().second();
        }
    }
    EXPECT_EQ(recorder.sent.size(), 6);
    EXPECT_EQ(recorder.scheduled.size(), 5);
    EXPECT_TRUE(QFile::exists(busy));

    // 404: deleted without a retry.
    const QString rejected = writeReport(reports, s("fedcba9876543210fedcba9876543210.mxdiagnostic"));
    uploader->submit(rejected, s("fedcba9876543210fedcba9876543210"), request);
    recorder.sent.last().completion(answer(404));
    EXPECT_FALSE(QFile::exists(rejected));
    EXPECT_EQ(recorder.scheduled.size(), 5);

    // A transport failure keeps the file for the next start, without a retry in this run.
    const QString unreachable = writeReport(reports, s("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.mxdiagnostic"));
    uploader->submit(unreachable, s("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), request);
    KesNetworkResponse failed;
    failed.error = KesNetworkError::Transport;
    recorder.sent.last().completion(failed);
    EXPECT_TRUE(QFile::exists(unreachable));
    EXPECT_EQ(recorder.scheduled.size(), 5);
}

TEST(KesCrashReportUploader, ClassifiesAnswersByStatus)
{
    using Outcome = KesCrashReportUploader::Outcome;
    const std::pair<int, Outcome> cases[] = {
        {200, Outcome::Delivered},
        {201, Outcome::Delivered},
        {202, Outcome::Delivered},
        {204, Outcome::Delivered},
        {203, Outcome::Rejected},
        {301, Outcome::Rejected},
        {400, Outcome::Rejected},
        {404, Outcome::Rejected},
        {408, Outcome::Retry},
        {429, Outcome::Retry},
        {500, Outcome::Retry},
        {501, Outcome::Rejected},
        {502, Outcome::Retry},
        {503, Outcome::Retry},
        {504, Outcome::Retry},
        {505, Outcome::Rejected},
        {100, Outcome::TransportFailure},
    };
    for (const auto &[status, outcome] : cases) {
        SCOPED_TRACE(status);
        EXPECT_EQ(KesCrashReportUploader::classify(answer(status)), outcome);
    }
    KesNetworkResponse none;
    EXPECT_EQ(KesCrashReportUploader::classify(none), Outcome::TransportFailure);
    EXPECT_EQ(KesCrashReportUploader::retryDelayMs(answer(503)), 60000);
    EXPECT_EQ(KesCrashReportUploader::retryDelayMs(answer(503, {{"Retry-After", "soon"}})), 60000);
}

TEST(KesCrashReportUploader, NeverSendsAFileOfAnotherName)
{
    QTemporaryDir reports;
    QTemporaryDir elsewhere;
    Recorder recorder;
    auto uploader = recorder.uploader(reports.path());
    const struct {
        const char *name;
        const char *identifier;
    } cases[] = {
        {"x\r\nInjected: 1", "x\r\nInjected: 1"},
        {"x\r\nInjected: 1.mxdiagnostic", "x\r\nInjected: 1"},
        {"0123456789ABCDEF0123456789ABCDEF.mxdiagnostic", "0123456789ABCDEF0123456789ABCDEF"},
        {"0123456789abcdef0123456789abcdef.json", "0123456789abcdef0123456789abcdef"},
        // The right form under another identifier: the header would not name the file.
        {"0123456789abcdef0123456789abcdef.mxdiagnostic", "fedcba9876543210fedcba9876543210"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeReport(reports, s(c.name));
        ASSERT_TRUE(QFile::exists(path));
        uploader->submit(path, s(c.identifier), KesNetworkRequest{});
        EXPECT_FALSE(QFile::exists(path));
    }
    // Outside the report folder nothing is sent and nothing deleted.
    const QString outside = writeReport(elsewhere, kIdentifier + s(".mxdiagnostic"));
    uploader->submit(outside, kIdentifier, KesNetworkRequest{});
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(recorder.sent.isEmpty());
}

TEST(KesCrashReportRequest, ServersAreHttpsOrLoopback)
{
    const std::pair<const char *, bool> cases[] = {
        {"https://crashes.harrowind.com", true},
        {"http://127.0.0.1:8080", true},
        {"http://[::1]:80/", true},
        {"http://localhost:1", true},
        {"http://crashes.harrowind.com", false},
        {"ftp://127.0.0.1", false},
        {"https://user:pw@example.com", false},
        {"", false},
    };
    for (const auto &[url, allowed] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(KesCrashReportRequest::isAllowedServer(QUrl(s(url))), allowed);
    }
}
