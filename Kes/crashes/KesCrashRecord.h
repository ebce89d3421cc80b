#pragma once

// A crash record of an earlier run (written by KesCrashSignalHandler) turned into a diagnostic payload:
// {"timeStampBegin", "timeStampEnd", "crashDiagnostics": [{"version", "diagnosticMetaData": {
// "appBuildVersion", "appVersion", "bundleIdentifier", "signal", "exceptionCode", "osVersion",
// "platformArchitecture"}, "callStackTree": {"callStackPerThread", "callStacks": [{"threadAttributed",
// "callStackRootFrames"}]}}]}. Each frame names its module ("binaryName", "binaryUUID" = the build-id,
// "offsetIntoBinaryTextSegment"), resolved against the record's own module list.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

class KesCrashRecord {
public:
    KesCrashRecord() = delete;

    /// The payload of a record; nothing when the record holds no signal (a run that did not crash).
    static std::optional<QJsonObject>
    payloadFromRecord(const QByteArray &record, const QString &bundleIdentifier, const QString &osVersion);
    /// Frames (innermost first) for the addresses, resolved against module lines of the record form.
    static QJsonArray framesForAddresses(const QList<quint64> &addresses, const QByteArray &moduleLines);
    /// Nests the frames as root frame and sub-frames, the call-stack tree's form.
    static QJsonArray rootFrames(const QJsonArray &frames);
};
