#pragma once

// A record of how the running executable is built: its build-id, build number and when the record was
// taken. Linux programs carry no code signature, so the signing fields stay absent and the entitlements
// empty; the record keeps their places so that the endpoint reads one shape from every system. One file
// per build ("signing-<build-id>.json") in the crash reporter's sidecar folder; every upload carries the
// current record and the newest stored ones as ASCII JSON header text.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class KesSigningInfo {
public:
    std::optional<QString> uuid;
    std::optional<QString> build;
    std::optional<QString> team;
    std::optional<QString> identifier;
    std::optional<quint32> flags;
    std::optional<QString> cert;
    QMap<QString, QString> entitlements;
    QDateTime recorded;

    /// A new record of the running process.
    static KesSigningInfo take();
    /// The GNU build-id of the main executable as 40 (for SHA-1) lower-case hexadecimal digits; empty when
    /// the executable has none.
    static QString executableBuildId();

    QJsonObject toJson() const;
    /// Nothing when "entitlements" or "recorded" is missing or a field has the wrong type.
    static std::optional<KesSigningInfo> fromJson(const QJsonObject &object);

    /// Takes the record of this run, keeps it as the current one and writes its file into the folder.
    static void recordSnapshot(const QString &sidecarFolder);
    /// The kept record, taken now when there is none yet.
    static KesSigningInfo current();
    /// The stored records of the folder, newest first by `recorded`, at most kStoredSnapshotLimit.
    static QList<KesSigningInfo> storedSnapshots(const QString &sidecarFolder);

    /// Compact JSON with sorted keys, every character outside ASCII 32..126 written as a \u escape.
    static std::optional<QByteArray> headerText(const KesSigningInfo &info);
    static std::optional<QByteArray> headerText(const QList<KesSigningInfo> &infos);
    /// The UTF-8 text with every scalar outside 32..126 as \u escapes (surrogate pairs above U+FFFF);
    /// nothing when the bytes are not UTF-8.
    static std::optional<QByteArray> asciiEscaped(const QByteArray &utf8);

    static QString fileNameForUuid(const QString &uuid);

    static constexpr int kStoredSnapshotLimit = 5;
};
