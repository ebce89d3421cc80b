#pragma once

// The crash reporter's files: its folders in the cache folder (0700) and files written whole (0600),
// so that another user never reads a report and a kill mid-write never leaves half of one.

#include <QByteArray>
#include <QDateTime>
#include <QString>

class KesCrashFiles {
public:
    KesCrashFiles() = delete;

    /// Makes the folder (and its parents) and restricts it to its owner; false with the reason in error.
    static bool makePrivateFolder(const QString &path, QString *error = nullptr);
    /// Writes the bytes to a temporary file beside the path and renames it over the path, 0600.
    static bool writeAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);
    /// The file's modification date; an invalid date when it cannot be read.
    static QDateTime modificationDate(const QString &path);
    /// Whether the name is one the uploader may send: 32 lower-case hexadecimal digits and ".mxdiagnostic".
    static bool isReportFileName(const QString &name);
    /// The path with the home folder written as "~", so that no record names the user's folder.
    static QString withoutHome(const QString &path, const QString &home);
};
