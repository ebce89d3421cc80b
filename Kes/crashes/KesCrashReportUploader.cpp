#include "Kes/crashes/KesCrashReportUploader.h"

#include "Kes/crashes/KesCrashFiles.h"
#include "Kes/runtime/KesNetworkThread.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

std::shared_ptr<KesCrashReportUploader> KesCrashReportUploader::create(QString reportFolder, Sender sender,
                                                                       Scheduler scheduler)
{
    if (!sender)
        sender = [](KesNetworkRequest request, std::function<void(const KesNetworkResponse &)> completion) {
            KesNetworkThread::sharedInstance().start(std::move(request), std::move(completion), nullptr);
        };
    if (!scheduler)
        scheduler = [](qint64 delayMs, std::function<void()> block) {
            XVDispatchMainAfter(std::move(block), static_cast<double>(delayMs) / 1000.0);
        };
    return std::shared_ptr<KesCrashReportUploader>(
        new KesCrashReportUploader(std::move(reportFolder), std::move(sender), std::move(scheduler)));
}

KesCrashReportUploader::KesCrashReportUploader(QString reportFolder, Sender sender, Scheduler scheduler)
    : m_reportFolder(std::move(reportFolder)), m_sender(std::move(sender)), m_scheduler(std::move(scheduler))
{}

void KesCrashReportUploader::submit(const QString &filePath, const QString &identifier,
                                    KesNetworkRequest request)
{
    const QFileInfo info(filePath);
    // The identifier travels in a header: only the fixed name form may reach one.
    if (!KesCrashFiles::isReportFileName(info.fileName()) || info.completeBaseName() != identifier ||
        QDir::cleanPath(info.absolutePath()) !=
            QDir::cleanPath(QFileInfo(m_reportFolder).absoluteFilePath())) {
        XVLogError(QStringLiteral("refusing to send report file %@"),
                   info.fileName().toUtf8().toPercentEncoding());
        if (QDir::cleanPath(info.absolutePath()) ==
            QDir::cleanPath(QFileInfo(m_reportFolder).absoluteFilePath()))
            QFile::remove(filePath);
        return;
    }
    XVLogInfo(QStringLiteral("uploading %@"), filePath);
    send(filePath, request, 0);
}

void KesCrashReportUploader::send(const QString &filePath, const KesNetworkRequest &request, int attempt)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        XVLogError(QStringLiteral("cannot read report file %@: %@"), filePath, file.errorString());
        return;
    }
    KesNetworkRequest sent = request;
    sent.body = file.readAll();
    if (attempt > 0)
        sent.headers.append({QByteArray(kAttemptHeader), QByteArray::number(attempt)});
    std::weak_ptr<KesCrashReportUploader> weakSelf = weak_from_this();
    m_sender(std::move(sent), [weakSelf, filePath, request, attempt](const KesNetworkResponse &response) {
        if (auto self = weakSelf.lock())
            self->finish(filePath, request, attempt, response);
    });
}

void KesCrashReportUploader::finish(const QString &filePath, const KesNetworkRequest &request, int attempt,
                                    const KesNetworkResponse &response)
{
    switch (classify(response)) {
    case Outcome::Delivered:
    case Outcome::Rejected:
        XVLogInfo(QStringLiteral("report %@ answered %@"), QFileInfo(filePath).fileName(), response.status);
        QFile::remove(filePath);
        return;
    case Outcome::TransportFailure:
        XVLogError(QStringLiteral("report %@ not delivered: %@"), QFileInfo(filePath).fileName(),
                   response.errorDescription);
        return;
    case Outcome::Retry:
        break;
    }
    if (attempt >= kMaxRetries) {
        XVLogError(QStringLiteral("report %@ still refused after %@ retries; kept for the next start"),
                   QFileInfo(filePath).fileName(), kMaxRetries);
        return;
    }
    std::weak_ptr<KesCrashReportUploader> weakSelf = weak_from_this();
    m_scheduler(retryDelayMs(response), [weakSelf, filePath, request, attempt] {
        if (auto self = weakSelf.lock())
            self->send(filePath, request, attempt + 1);
    });
}

KesCrashReportUploader::Outcome KesCrashReportUploader::classify(const KesNetworkResponse &response)
{
    if (response.error != KesNetworkError::None || !response.hasHttpResponse || response.status < 200)
        return Outcome::TransportFailure;
    switch (response.status) {
    case 200:
    case 201:
    case 202:
    case 204:
        return Outcome::Delivered;
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
        return Outcome::Retry;
    default:
        return Outcome::Rejected;
    }
}

qint64 KesCrashReportUploader::retryDelayMs(const KesNetworkResponse &response)
{
    bool ok = false;
    const qint64 seconds = response.header(QByteArrayLiteral("Retry-After")).trimmed().toLongLong(&ok);
    const qint64 asked = ok && seconds > 0 ? std::min<qint64>(seconds, 86'400) * 1000 : 0;
    return std::max(asked, kMinimumRetryDelayMs);
}
