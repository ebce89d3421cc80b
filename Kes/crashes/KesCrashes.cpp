/*
 * Captures crashes and uncaught exceptions of this run and reports those of earlier ones. start()
 * prepares a cache folder for reports and a sidecar folder for evidence, then installs the signal,
 * terminate and block exception handlers. A failing process leaves a signal record, an exception
 * file or both in the sidecar folder. In a later run deliverEarlierRecords(), which start() does
 * not call itself, turns the records into JSON payloads; didReceiveDiagnosticPayloads() filters
 * them, adds the exception and stores each as a report file before submitting it. Reports still on
 * disk are submitted again by handleStoredReports() until they are too old.
 */
#include "Kes/crashes/KesCrashes.h"

#include "Kes/crashes/KesCrashFiles.h"
#include "Kes/crashes/KesCrashRecord.h"
#include "Kes/crashes/KesCrashReportRequest.h"
#include "Kes/crashes/KesCrashSignalHandler.h"
#include "Kes/crashes/KesSigningInfo.h"
#include "Kes/crashes/KestrixTestException.h"
#include "XVKit/HVFolders.h"
#include "XVKit/HVSupportUtils.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include "Platform/bundle/Bundle.h"
#include "Platform/dispatch/BlockExceptionHandler.h"
#include "Platform/dispatch/ThreadStartHook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include <cxxabi.h>
#include <execinfo.h>

namespace {

const QString kExceptionRecordName = QStringLiteral("exception_info.json");
const QString kSidecarName = QStringLiteral("KesCrashes");
const QString kReportFolderName = QStringLiteral("CrashReports");
const QString kReportExtension = QStringLiteral("mxdiagnostic");
// The lists carried over from a decoded payload; apart from the two time stamps, any other
// top-level key is dropped.
const QStringList kDiagnosticLists = {QStringLiteral("crashDiagnostics"), QStringLiteral("hangDiagnostics"),
                                      QStringLiteral("cpuExceptionDiagnostics"),
                                      QStringLiteral("diskWriteExceptionDiagnostics")};

// Set by start(); read by the exception capture on whatever thread fails.
std::mutex g_captureMutex;
// Empty until start() has set it, which makes recordCurrentException() return without writing.
QString g_captureSidecar;
QString g_captureHome;
std::terminate_handler g_previousTerminate = nullptr;
std::atomic<bool> g_terminateRan{false};

// std::terminate can also run without an exception, in which case nothing is captured here. The
// closing abort raises signal 6, so the signal handler writes its own record as well, and the next
// run joins the two.
[[noreturn]] void onTerminate()
{
    // Once per process: a handler further down the chain that comes back here only aborts.
    if (!g_terminateRan.exchange(true) && std::current_exception())
        KesCrashes::recordCurrentException();
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

void installTerminateHandler()
{
    // start() installs twice. If nothing replaced the handler in between, the second call gets
    // onTerminate itself back; storing that as the previous handler would make onTerminate call
    // itself without end.
    const std::terminate_handler previous = std::set_terminate(onTerminate);
    if (previous != onTerminate)
        g_previousTerminate = previous;
    XVLogInfo(QStringLiteral("installed uncaught exception handler"));
}

QString infoString(const char *key)
{
    return platform::Bundle::main()->objectForInfoDictionaryKey(QLatin1String(key)).toString();
}

// Gives 32 lowercase hex digits: the 36 characters of a UUID without its four dashes. Used for
// record names and for report identifiers.
QString newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')).toLower();
}

// A missing level yields an empty object or string instead of an error, so a diagnostic without
// metadata is compared as having an empty version.
bool isDevelopmentDiagnostic(const QJsonValue &diagnostic)
{
    return diagnostic.toObject()
               .value(QStringLiteral("diagnosticMetaData"))
               .toObject()
               .value(QStringLiteral("appBuildVersion"))
               .toString() == QLatin1String(KesCrashes::kDevelopmentBuildVersion);
}

std::optional<QJsonObject> readExceptionRecord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The read is capped at 1 MiB; a longer file is cut, no longer parses and counts as absent, as
    // does one without a string "name".
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1024 * 1024));
    if (!document.isObject() || !document.object().value(QStringLiteral("name")).isString())
        return std::nullopt;
    return document.object();
}

} // namespace

KesCrashes &KesCrashes::shared()
{
    // Never released: handlers of a dying process may still reach it.
    static KesCrashes *instance = new KesCrashes(defaultEnvironment());
    return *instance;
}

KesCrashes::Environment KesCrashes::defaultEnvironment()
{
    Environment environment;
    const QUrl caches = HVFolders::cachesSubDirWithPathComponents({});
    // A cache location that is not a local path gives an empty folder, from which reportFolder()
    // and sidecarFolder() are empty too.
    environment.cacheFolder = caches.isLocalFile() ? QDir::cleanPath(caches.toLocalFile()) : QString();
    environment.home = QDir::homePath();
    environment.now = [] {
        return QDateTime::currentDateTimeUtc();
    };
    environment.server = [] {
        return KesCrashReportRequest::configuredServer();
    };
    return environment;
}

// Fills in a missing clock and server so that later calls need no check. The default server is an
// empty URL, which leaves reports on disk. The uploader comes last because reportFolder() reads
// the environment.
KesCrashes::KesCrashes(Environment environment) : m_environment(std::move(environment))
{
    if (!m_environment.now)
        m_environment.now = [] {
            return QDateTime::currentDateTimeUtc();
        };
    if (!m_environment.server)
        m_environment.server = [] {
            return QUrl();
        };
    m_uploader =
        KesCrashReportUploader::create(reportFolder(), m_environment.sender, m_environment.scheduler);
}

QString KesCrashes::reportFolder() const
{
    return m_environment.cacheFolder.isEmpty() ? QString()
                                               : QDir(m_environment.cacheFolder).filePath(kReportFolderName);
}

QString KesCrashes::sidecarFolder() const
{
    return m_environment.cacheFolder.isEmpty() ? QString()
                                               : QDir(m_environment.cacheFolder).filePath(kSidecarName);
}

// Returns false only when one of the folders cannot be made. A record file that fails to open is
// merely logged, since exception capture and the delivery of stored reports work without it.
bool KesCrashes::start()
{
    if (m_started)
        return true;
    QString error;
    if (!KesCrashFiles::makePrivateFolder(reportFolder(), &error)) {
        XVLogError(QStringLiteral("failed to create reporting directory %@"),
                   error.isEmpty() ? QStringLiteral("no cache folder") : error);
        return false;
    }
    if (!KesCrashFiles::makePrivateFolder(sidecarFolder(), &error)) {
        // Records live there: without it the handlers have nowhere to write.
        XVLogError(QStringLiteral("failed to create sidecar directory %@"), error);
        return false;
    }
    // Set only once both folders exist, so a failed start can be tried again, while a successful
    // one never installs the handlers a second time.
    m_started = true;
    m_recordPath = QDir(sidecarFolder())
                       .filePath(QStringLiteral("crash-") + newIdentifier() + QStringLiteral(".record"));
    if (!KesCrashSignalHandler::install(m_recordPath, infoString("CFBundleVersion"),
                                        infoString("CFBundleShortVersionString"), m_environment.home))
        XVLogError(QStringLiteral("failed to open the crash record %@"), m_recordPath);
    // The dispatch library's threads get alternate stacks of their own as they start.
    platform::setThreadStartHook([] { KesCrashSignalHandler::prepareThread(); });
    KesSigningInfo::recordSnapshot(sidecarFolder());
    {
        // Filled before the terminate handler goes in; an exception arriving earlier would find no
        // sidecar folder and leave no record.
        std::lock_guard lock(g_captureMutex);
        g_captureSidecar = sidecarFolder();
        g_captureHome = m_environment.home;
    }
    installTerminateHandler();
    // The exception pointer passed in is ignored: recordCurrentException() relies on the exception
    // still being the current one on this thread. Ending in abort() bypasses onTerminate, so the
    // exception is not captured twice.
    platform::setBlockExceptionHandler([](std::exception_ptr, const char *) {
        KesCrashes::recordCurrentException();
        std::abort();
    });
    // Once the event loop runs: libraries loaded meanwhile join the module list, and a terminate handler
    // installed meanwhile is chained to.
    XVDispatchMainAsync([] {
        KesCrashSignalHandler::refreshModules();
        installTerminateHandler();
    });
    // This block and the delayed one below hold a plain this, so the instance must outlive them;
    // the shared one is never released.
    XVDispatchBackground([this] { cleanStaleSidecar(); });
    XVDispatchMainAfter([this] { handleStoredReports(); },
                        static_cast<double>(kStoredReportDelayMs) / 1000.0);
    return true;
}

// Reads the records that earlier runs left in the sidecar folder and passes them on as one batch.
// A file that cannot be opened stays for another try, while one that opens but gives no payload is
// deleted with the rest.
void KesCrashes::deliverEarlierRecords()
{
    if (sidecarFolder().isEmpty() || !QFileInfo(sidecarFolder()).isDir())
        return;
    const QDir sidecar(sidecarFolder());
    const QStringList names =
        sidecar.entryList({QStringLiteral("crash-*.record")}, QDir::Files | QDir::Hidden, QDir::Name);
    QList<QByteArray> payloads;
    QStringList consumed;
    const QString bundleId = infoString("CFBundleIdentifier");
    const QString osVersion = HVSupportUtils::systemVersionDescription();
    for (const QString &name : names) {
        const QString path = sidecar.filePath(name);
        // The record of this run is still open for the signal handler and must be neither read nor
        // removed. Both paths are built from sidecarFolder() in the same way, so comparing the
        // strings is enough.
        if (path == m_recordPath)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray record = file.read(4 * 1024 * 1024);
        file.close();
        if (const std::optional<QJsonObject> payload =
                KesCrashRecord::payloadFromRecord(record, bundleId, osVersion))
            payloads.append(QJsonDocument(*payload).toJson(QJsonDocument::Compact));
        consumed.append(path);
    }
    if (!payloads.isEmpty())
        didReceiveDiagnosticPayloads(payloads);
    // Records are removed after the batch was handled, so a process that dies in between may
    // report a crash twice but does not lose it.
    for (const QString &path : consumed) {
        if (!QFile::remove(path))
            XVLogError(QStringLiteral("failed to remove item at %@ %@"), path,
                       QStringLiteral("cannot remove"));
    }
}

void KesCrashes::didReceiveDiagnosticPayloads(const QList<QByteArray> &payloads)
{
    XVLogInfo(QStringLiteral("received payloads %@"), payloads.size());
    // The sidecar folder, where recordCurrentException() writes, comes first; the report folder is
    // only a fallback.
    std::optional<QJsonObject> exception =
        readExceptionRecord(QDir(sidecarFolder()).filePath(kExceptionRecordName));
    if (!exception)
        exception = readExceptionRecord(QDir(reportFolder()).filePath(kExceptionRecordName));
    for (const QByteArray &json : payloads) {
        // A payload that is not a JSON object is submitted just as it was received; only decoded
        // ones are filtered and rebuilt.
        QByteArray submitted = json;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
        if (!document.isObject()) {
            XVLogError(QStringLiteral("failed to decode payload %@"), parseError.errorString());
        } else {
            const QJsonObject decoded = document.object();
            QJsonObject kept{
                {QStringLiteral("timeStampBegin"), decoded.value(QStringLiteral("timeStampBegin"))},
                {QStringLiteral("timeStampEnd"), decoded.value(QStringLiteral("timeStampEnd"))}};
            bool any = false;
            for (const QString &list : kDiagnosticLists) {
                QJsonArray diagnostics;
                // Development diagnostics are dropped one by one. Of three crashes with two from
                // development builds, one is kept; a list left empty is omitted, and a payload
                // whose lists are all empty is neither stored nor sent.
                for (const QJsonValue &diagnostic : decoded.value(list).toArray()) {
                    if (!isDevelopmentDiagnostic(diagnostic))
                        diagnostics.append(diagnostic);
                }
                if (!diagnostics.isEmpty()) {
                    kept.insert(list, diagnostics);
                    any = true;
                }
            }
            if (!any) {
                XVLogInfo(QStringLiteral("skipping payload containing only dev build diagnostics"));
                continue;
            }
            QJsonArray crashes = kept.value(QStringLiteral("crashDiagnostics")).toArray();
            if (exception && !crashes.isEmpty()) {
                QJsonObject last = crashes.last().toObject();
                const int signal = last.value(QStringLiteral("diagnosticMetaData"))
                                       .toObject()
                                       .value(QStringLiteral("signal"))
                                       .toInt();
                // An uncaught exception ends in abort(), which is signal 6, and signal 5 is
                // accepted as well. A crash such as signal 11 did not come from the exception, so
                // it is left as it is.
                if (signal == 5 || signal == 6) {
                    last.insert(QStringLiteral("exceptionInfo"), *exception);
                    // JSON values are copies, so the changed crash must be put back into the array
                    // and the array back into the payload.
                    crashes.replace(crashes.size() - 1, last);
                    kept.insert(QStringLiteral("crashDiagnostics"), crashes);
                }
            }
            submitted = QJsonDocument(kept).toJson(QJsonDocument::Compact);
        }
        QString error;
        if (!storeAndSubmit(submitted, &error))
            XVLogError(QStringLiteral("failed to submit payload %@"), error);
    }
    // Removed after the whole batch, even if payloads were skipped, so that an old exception is
    // not attached to a later, unrelated crash.
    removeExceptionRecords();
}

void KesCrashes::removeExceptionRecords()
{
    // Covers the same two folders that are searched for the exception; a file left in either would
    // be picked up again.
    for (const QString &folder : {sidecarFolder(), reportFolder()}) {
        const QString path = QDir(folder).filePath(kExceptionRecordName);
        if (QFileInfo::exists(path) && !QFile::remove(path))
            XVLogError(QStringLiteral("failed to remove item at %@ %@"), path,
                       QStringLiteral("cannot remove"));
    }
}

// The report is on disk before it is sent, so it survives a failed transfer. True means that the
// file was stored, not that it was delivered. The identifier must be the file name's stem, since
// the uploader deletes a file where the two differ.
bool KesCrashes::storeAndSubmit(const QByteArray &json, QString *error)
{
    const QString identifier = newIdentifier();
    const QString path = QDir(reportFolder()).filePath(identifier + QLatin1Char('.') + kReportExtension);
    if (!KesCrashFiles::writeAtomically(path, json, error))
        return false;
    XVLogInfo(QStringLiteral("submitting %@"), path);
    submitStored(path, identifier);
    return true;
}

void KesCrashes::submitStored(const QString &path, const QString &identifier)
{
    const QUrl server = m_environment.server();
    // Without a server the file stays, and handleStoredReports() submits or expires it in a later
    // run.
    if (server.isEmpty()) {
        XVLogError(QStringLiteral("no crash report server; %@ stays for a later start"), identifier);
        return;
    }
    m_uploader->submit(path, identifier, KesCrashReportRequest::prepare(identifier, server, sidecarFolder()));
}

bool KesCrashes::isOld(const QDateTime &date) const
{
    // A file whose date cannot be read counts as old, or it might never be cleaned up. A date
    // exactly at the limit is not old yet.
    return !date.isValid() || date < m_environment.now().addSecs(-kMaxAgeSeconds);
}

void KesCrashes::handleStoredReports()
{
    const QDir folder(reportFolder());
    // An empty path would make QDir mean the working directory, and the loop below would delete
    // files there.
    if (reportFolder().isEmpty())
        return;
    // Reports are written once, whole, so the modification date is the date the report was made.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString path = folder.filePath(name);
        const bool old = isOld(KesCrashFiles::modificationDate(path));
        // Snapshots and the exception file are not reports. They are recognised before the name
        // filter so that age alone decides about them.
        if (name.startsWith(QLatin1String("signing-"))) {
            if (!old)
                continue;
            XVLogInfo(QStringLiteral("removing stale signing snapshot %@"), path);
        } else if (name == kExceptionRecordName) {
            if (!old)
                continue;
            XVLogInfo(QStringLiteral("removing stale exception info"));
        } else if (!KesCrashFiles::isReportFileName(name)) {
            // Never sent: the name would travel in a header.
            XVLogInfo(QStringLiteral("removing unexpected file %@"), name.toUtf8().toPercentEncoding());
        } else if (old) {
            XVLogInfo(QStringLiteral("removing old log %@"), path);
        } else {
            XVLogInfo(QStringLiteral("resubmitting %@"), path);
            // From here the uploader decides when the file is deleted; the continue keeps it from
            // being removed below before it was sent. For "ab12.mxdiagnostic" the identifier is
            // "ab12".
            submitStored(path, QFileInfo(name).completeBaseName());
            continue;
        }
        if (!QFile::remove(path))
            XVLogError(QStringLiteral("failed to remove item at %@ %@"), path,
                       QStringLiteral("cannot remove"));
    }
}

void KesCrashes::cleanStaleSidecar()
{
    const QDir folder(sidecarFolder());
    if (sidecarFolder().isEmpty() || !folder.exists())
        return;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString path = folder.filePath(name);
        // This run's record is kept whatever its age, because a long-running process may not touch
        // it for a long time. Younger records of earlier runs stay for deliverEarlierRecords().
        if (path == m_recordPath || !isOld(KesCrashFiles::modificationDate(path)))
            continue;
        XVLogInfo(QStringLiteral("removing stale sidecar file %@"), path);
        if (!QFile::remove(path))
            XVLogError(QStringLiteral("failed to remove item at %@ %@"), path,
                       QStringLiteral("cannot remove"));
    }
}

// Reduces text to at most 256 printable ASCII characters; newlines and the bytes of accented
// letters are dropped, which lets callers use fromLatin1. With home "/home/user",
// "/home/user/a.txt" becomes "~/a.txt". The home folder is replaced before the length is cut, so a
// truncated path cannot leave part of it behind.
QByteArray KesCrashes::scrubbedReason(const QByteArray &what, const QString &home)
{
    QByteArray text = what;
    const QByteArray homeBytes = QDir::cleanPath(home).toUtf8();
    // A home of "/" would turn each slash into "~", and an empty one is no valid search text, so
    // both are skipped.
    if (homeBytes.size() > 1)
        text.replace(homeBytes, "~");
    QByteArray out;
    for (const char c : text) {
        if (c >= 32 && c <= 126)
            out.append(c);
        if (out.size() == 256)
            break;
    }
    return out;
}

// Must run while the exception is still being handled on the calling thread, as both its type and
// its text are taken from the runtime's current exception. For "throw 42" the name is "int" and
// the reason stays empty.
void KesCrashes::recordCurrentException()
{
    QString sidecar;
    QString home;
    {
        // Held only for the two copies, so the slow work below does not block another failing
        // thread.
        std::lock_guard lock(g_captureMutex);
        sidecar = g_captureSidecar;
        home = g_captureHome;
    }
    if (sidecar.isEmpty())
        return;
    QByteArray name = "unknown";
    if (const std::type_info *type = abi::__cxa_current_exception_type()) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        name = status == 0 && demangled ? QByteArray(demangled) : QByteArray(type->name());
        // The demangler allocates its result with malloc, and name already holds a copy. Freeing
        // null after a failed demangling is harmless.
        std::free(demangled);
    }
    QByteArray what;
    // A bare throw without a current exception would call std::terminate, hence the test.
    // Rethrowing is the way to reach what() without knowing the type.
    if (std::current_exception()) {
        try {
            throw;
        } catch (const std::exception &error) {
            what = error.what();
        } catch (...) {
        }
    }
    XVLogError(QStringLiteral("capturing uncaught exception %@"),
               QString::fromLatin1(scrubbedReason(name, home)));
    void *addresses[128];
    const int count = backtrace(addresses, 128);
    QList<quint64> frames;
    for (int i = 0; i < count; ++i)
        frames.append(reinterpret_cast<quint64>(addresses[i]));
    // Addresses are matched with modules now, because the next process may load its libraries
    // elsewhere. The file name is fixed, so the sidecar folder holds at most one exception.
    const QJsonObject record{
        {QStringLiteral("name"), QString::fromLatin1(scrubbedReason(name, home))},
        {QStringLiteral("reason"), QString::fromLatin1(scrubbedReason(what, home))},
        {QStringLiteral("backtrace"),
         KesCrashRecord::framesForAddresses(frames, KesCrashSignalHandler::moduleLines())}};
    QString error;
    if (!KesCrashFiles::writeAtomically(QDir(sidecar).filePath(kExceptionRecordName),
                                        QJsonDocument(record).toJson(QJsonDocument::Compact), &error))
        XVLogError(QStringLiteral("failed to write exception info %@"), error);
}

// Ends the process through a trap instruction, with no exception involved, which exercises the
// signal path alone. The resulting signal depends on the processor: an illegal instruction on x86,
// a trap on 64-bit ARM.
void KesCrashes::crashPlease()
{
    std::fputs("App Crashed!!!\n", stderr);
    std::fflush(stderr);
    __builtin_trap();
}

void KesCrashes::exceptionPlease()
{
    throw KestrixTestException("Test exception thrown deliberately");
}

// Throws from the event loop half a second later, when the caller's frames and catch blocks are no
// longer on the stack. It needs a running event loop in the calling thread.
void KesCrashes::exceptionViaTimerPlease()
{
    QTimer::singleShot(500,
                       [] { throw KestrixTestException("Test exception thrown deliberately from timer"); });
}
