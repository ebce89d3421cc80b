#pragma once

// Sends report files of the report folder, one POST each, and keeps to the retry policy: delivered
// (200, 201, 202, 204) and rejected (any other status) reports are deleted; 408, 429, 500, 502, 503 and
// 504 are retried after Retry-After seconds but never sooner than 60 s, at most five times in a run, each
// retry carrying its attempt number; after a transport failure the file stays for the next start. Only
// files named by kReportFileName's pattern are ever read or sent: any other name is deleted unsent.

#include "Kes/runtime/KesNetworkTransfer.h"

#include <QString>

#include <functional>
#include <memory>

class KesCrashReportUploader : public std::enable_shared_from_this<KesCrashReportUploader> {
public:
    /// Sends the request; the completion runs once, on any thread.
    using Sender =
        std::function<void(KesNetworkRequest request, std::function<void(const KesNetworkResponse &)>)>;
    /// Runs the block after the delay, on any thread.
    using Scheduler = std::function<void(qint64 delayMs, std::function<void()> block)>;

    enum class Outcome { Delivered, Retry, Rejected, TransportFailure };

    /// Without a sender the program's HTTP thread sends; without a scheduler the main queue waits.
    static std::shared_ptr<KesCrashReportUploader> create(QString reportFolder, Sender sender = {},
                                                          Scheduler scheduler = {});

    /// Sends the file of the report folder as the request's body. A name the filter refuses, or an
    /// identifier that is not the name's stem, deletes the file unsent; an unreadable file is logged.
    void submit(const QString &filePath, const QString &identifier, KesNetworkRequest request);

    static Outcome classify(const KesNetworkResponse &response);
    /// The wait before a retry: Retry-After's seconds, never less than kMinimumRetryDelayMs.
    static qint64 retryDelayMs(const KesNetworkResponse &response);

    const QString &reportFolder() const { return m_reportFolder; }

    static constexpr qint64 kMinimumRetryDelayMs = 60'000;
    static constexpr int kMaxRetries = 5;
    static constexpr char kAttemptHeader[] = "KesCrashes-Attempt";

private:
    KesCrashReportUploader(QString reportFolder, Sender sender, Scheduler scheduler);
    void send(const QString &filePath, const KesNetworkRequest &request, int attempt);
    void finish(const QString &filePath, const KesNetworkRequest &request, int attempt,
                const KesNetworkResponse &response);

    QString m_reportFolder;
    Sender m_sender;
    Scheduler m_scheduler;
};

using KesCrashReportUploaderPtr = std::shared_ptr<KesCrashReportUploader>;
