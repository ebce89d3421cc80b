#pragma once

// The crash reporter. At start it opens this run's crash record and installs the fatal-signal handler
// (KesCrashSignalHandler), the terminate handler and the dispatch library's exception handler (an
// exception escaping a block or event handler is recorded, then the process aborts), and records the
// signing snapshot. Once the HTTP thread exists, the records earlier runs left become diagnostic
// payloads: development-build diagnostics are dropped, an exception record joins the last crash of
// signal 5 or 6, and each payload is written as "<32 hex>.mxdiagnostic" in the report folder and
// uploaded. Ten seconds after the start, the report folder is aged: reports under 7 days old are sent
// again, older ones, and files of any other name, are deleted.
//
// Folders, in the cache folder only (never a shared temporary folder), 0700, files 0600:
//   <cache>/<bundle id>/CrashReports  the reports (the uploader's folder)
//   <cache>/<bundle id>/KesCrashes    crash records ("crash-<id>.record"), "exception_info.json",
//                                     signing snapshots

#include "Kes/crashes/KesCrashReportUploader.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class KesCrashes {
public:
    struct Environment {
        /// <cache>/<bundle id>; reporting stays off when empty.
        QString cacheFolder;
        /// Written as "~" in every record.
        QString home;
        std::function<QDateTime()> now;
        /// The endpoint's server, read at each submission; an empty URL leaves reports on disk.
        std::function<QUrl()> server;
        KesCrashReportUploader::Sender sender;
        KesCrashReportUploader::Scheduler scheduler;
    };

    /// The program's instance: the cache folder of the bundle, the setting "CrashReportServer".
    static KesCrashes &shared();
    static Environment defaultEnvironment();

    explicit KesCrashes(Environment environment);
    KesCrashes(const KesCrashes &) = delete;
    KesCrashes &operator=(const KesCrashes &) = delete;

    /// Installs the handlers and records the signing snapshot; false (logged) when the folders cannot be
    /// made, which leaves reporting off for the run. Once per process.
    bool start();
    /// Turns the crash records of earlier runs into payloads and runs the intake; removes the records.
    /// Nothing without the sidecar folder (reporting off).
    void deliverEarlierRecords();
    /// The intake of payload JSON texts.
    void didReceiveDiagnosticPayloads(const QList<QByteArray> &payloads);
    /// The stored-report ageing: resubmits reports younger than 7 days, deletes the rest.
    void handleStoredReports();
    /// Deletes sidecar files older than 7 days.
    void cleanStaleSidecar();

    bool isStarted() const { return m_started; }
    QString reportFolder() const;
    QString sidecarFolder() const;
    QString recordPath() const { return m_recordPath; }

    /// Records the exception being handled (inside a catch block or the terminate handler) as
    /// "exception_info.json" in the sidecar folder of the started reporter.
    static void recordCurrentException();
    /// The exception's text as a record keeps it: the home folder as "~", printable ASCII, 256 bytes.
    static QByteArray scrubbedReason(const QByteArray &what, const QString &home);

    /// Test switches of development builds.
    [[noreturn]] static void crashPlease();
    [[noreturn]] static void exceptionPlease();
    static void exceptionViaTimerPlease();

    static constexpr qint64 kMaxAgeSeconds = 604'800;
    static constexpr qint64 kStoredReportDelayMs = 10'000;
    static constexpr char kDevelopmentBuildVersion[] = "9999999";

private:
    bool storeAndSubmit(const QByteArray &json, QString *error);
    void submitStored(const QString &path, const QString &identifier);
    void removeExceptionRecords();
    bool isOld(const QDateTime &date) const;

    Environment m_environment;
    KesCrashReportUploaderPtr m_uploader;
    QString m_recordPath;
    bool m_started = false;
};
