/*
 * Builds, stores and reads back the description of the running executable, and turns it into ASCII
 * header text. take() gathers the values, recordSnapshot() keeps them as the process-wide snapshot
 * and writes them to a file named after the build id, and storedSnapshots() reads such files back
 * through fromJson(). Files and headers share the form made by toJson(), so fromJson() has to
 * accept what it writes. A mutex guards the process-wide snapshot, while file access happens
 * outside it.
 */
#include "Kes/crashes/KesSigningInfo.h"

#include "Kes/crashes/KesCrashFiles.h"
#include "Kes/crashes/KesElfBuildId.h"
#include "XVKit/XVLog.h"

#include "Platform/bundle/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <elf.h>
#include <link.h>

namespace {

// A function-local static is built on first use, in a thread-safe way, so the lock does not depend
// on the order in which source files are initialised.
std::mutex &currentMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<KesSigningInfo> &currentSnapshot()
{
    static std::optional<KesSigningInfo> snapshot;
    return snapshot;
}

// The first object the loader reports is the main program.
int findBuildId(struct dl_phdr_info *info, size_t, void *data)
{
    *static_cast<QByteArray *>(data) = KesElfBuildId::ofLoadedObject(*info);
    // A non-zero return stops dl_iterate_phdr, so the shared libraries that follow cannot
    // overwrite the id.
    return 1;
}

QJsonObject sortedEntitlements(const QMap<QString, QString> &entitlements)
{
    QJsonObject object;
    for (auto it = entitlements.cbegin(); it != entitlements.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace

QString KesSigningInfo::executableBuildId()
{
    QByteArray id;
    dl_iterate_phdr(findBuildId, &id);
    return QString::fromLatin1(id.toHex());
}

KesSigningInfo KesSigningInfo::take()
{
    KesSigningInfo info;
    info.recorded = QDateTime::currentDateTimeUtc();
    const QString build =
        platform::Bundle::main()->objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString();
    // An empty value leaves the optional unset, so toJson() omits the key instead of writing an
    // empty string.
    if (!build.isEmpty())
        info.build = build;
    const QString uuid = executableBuildId();
    if (!uuid.isEmpty())
        info.uuid = uuid;
    return info;
}

QJsonObject KesSigningInfo::toJson() const
{
    QJsonObject object;
    if (uuid)
        object.insert(QStringLiteral("uuid"), *uuid);
    if (build)
        object.insert(QStringLiteral("build"), *build);
    if (team)
        object.insert(QStringLiteral("team"), *team);
    if (identifier)
        object.insert(QStringLiteral("identifier"), *identifier);
    if (flags)
        object.insert(QStringLiteral("flags"), static_cast<qint64>(*flags));
    if (cert)
        object.insert(QStringLiteral("cert"), *cert);
    // These last two keys are written even when there are no entitlements, because fromJson()
    // rejects an object that lacks either.
    object.insert(QStringLiteral("entitlements"), sortedEntitlements(entitlements));
    object.insert(QStringLiteral("recorded"), recorded.toUTC().toString(Qt::ISODate));
    return object;
}

std::optional<KesSigningInfo> KesSigningInfo::fromJson(const QJsonObject &object)
{
    const QJsonValue entitlements = object.value(QStringLiteral("entitlements"));
    const QJsonValue recorded = object.value(QStringLiteral("recorded"));
    if (!entitlements.isObject() || !recorded.isString())
        return std::nullopt;
    KesSigningInfo info;
    info.recorded = QDateTime::fromString(recorded.toString(), Qt::ISODate).toUTC();
    if (!info.recorded.isValid())
        return std::nullopt;
    const QJsonObject map = entitlements.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        info.entitlements.insert(it.key(), it.value().toString());
    }
    // An absent or null key leaves the field unset and counts as success; a value of another type
    // makes the whole record invalid.
    const auto text = [&object](const char *key, std::optional<QString> &field) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return true;
        if (!value.isString())
            return false;
        field = value.toString();
        return true;
    };
    if (!text("uuid", info.uuid) || !text("build", info.build) || !text("team", info.team) ||
        !text("identifier", info.identifier) || !text("cert", info.cert))
        return std::nullopt;
    const QJsonValue flags = object.value(QStringLiteral("flags"));
    if (!flags.isUndefined() && !flags.isNull()) {
        // The range is checked before the cast, since converting a double that does not fit is
        // undefined: 4294967295 passes, 4294967296 and -1 are refused. A fraction is cut off, so
        // 3.7 becomes 3.
        if (!flags.isDouble() || flags.toDouble() < 0 || flags.toDouble() > 4294967295.0)
            return std::nullopt;
        info.flags = static_cast<quint32>(flags.toDouble());
    }
    return info;
}

QString KesSigningInfo::fileNameForUuid(const QString &uuid)
{
    return QStringLiteral("signing-") + uuid + QStringLiteral(".json");
}

void KesSigningInfo::recordSnapshot(const QString &sidecarFolder)
{
    const KesSigningInfo info = take();
    {
        // Published before the build-id check below, so current() returns this record even when no
        // file is written.
        std::lock_guard lock(currentMutex());
        currentSnapshot() = info;
    }
    if (!info.uuid) {
        XVLogError(QStringLiteral("no executable UUID; not recording signing snapshot"));
        return;
    }
    QString error;
    const QByteArray data = QJsonDocument(info.toJson()).toJson(QJsonDocument::Compact);
    // The name depends only on the build id, so a later run of the same build writes to the same
    // path and adds no second file.
    if (!KesCrashFiles::writeAtomically(QDir(sidecarFolder).filePath(fileNameForUuid(*info.uuid)), data,
                                        &error))
        XVLogError(QStringLiteral("failed to write signing snapshot %@"), error);
}

KesSigningInfo KesSigningInfo::current()
{
    std::lock_guard lock(currentMutex());
    // Checked and taken under one lock, so that two first callers cannot each make a record with
    // its own time.
    if (!currentSnapshot())
        currentSnapshot() = take();
    return *currentSnapshot();
}

QList<KesSigningInfo> KesSigningInfo::storedSnapshots(const QString &sidecarFolder)
{
    QList<KesSigningInfo> snapshots;
    const QDir folder(sidecarFolder);
    if (sidecarFolder.isEmpty() || !folder.exists())
        return snapshots;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1String("signing-")) || QFileInfo(name).suffix() != QLatin1String("json"))
            continue;
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (!document.isObject())
            continue;
        if (std::optional<KesSigningInfo> info = fromJson(document.object()))
            snapshots.append(*info);
    }
    // Sorting comes before the cut, so the oldest records are dropped: of seven, the five latest
    // remain. The sort is stable, so equal times keep the name order of the listing.
    std::stable_sort(
        snapshots.begin(), snapshots.end(),
        [](const KesSigningInfo &a, const KesSigningInfo &b) { return a.recorded > b.recorded; });
    if (snapshots.size() > kStoredSnapshotLimit)
        snapshots.resize(kStoredSnapshotLimit);
    return snapshots;
}

std::optional<QByteArray> KesSigningInfo::asciiEscaped(const QByteArray &utf8)
{
    // Stateless makes a sequence cut off at the end of the input an error, instead of bytes kept
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(utf8);
    if (decoder.hasError())
        return std::nullopt;
    QByteArray out;
    out.reserve(utf8.size());
    for (const QChar unit : text) {
        const char16_t code = unit.unicode();
        // Quotes and backslashes pass unchanged; the JSON that headerText() hands in has already
        // escaped them.
        if (code >= 32 && code <= 126) {
            out.append(static_cast<char>(code));
        } else {
            // A scalar above U+FFFF is already its two UTF-16 units here: each becomes one escape.
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
            out.append(escape, 6);
        }
    }
    return out;
}

std::optional<QByteArray> KesSigningInfo::headerText(const KesSigningInfo &info)
{
    // QJsonObject keeps its keys sorted and Qt's writer leaves "/" as it is.
    return asciiEscaped(QJsonDocument(info.toJson()).toJson(QJsonDocument::Compact));
}

std::optional<QByteArray> KesSigningInfo::headerText(const QList<KesSigningInfo> &infos)
{
    QJsonArray array;
    for (const KesSigningInfo &info : infos)
        array.append(info.toJson());
    return asciiEscaped(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
