/*
 * Checks the snapshot that describes a build: its JSON form and back, its ASCII text for a request
 * header, the choice of stored snapshots from a folder, and the build ID read from the running
 * executable. The first tests work on values made in memory or on files written to temporary
 * folders. The last one examines this test executable itself and compares the result with the
 * readelf tool, which must be installed.
 */
#include "Kes/crashes/KesSigningInfo.h"

#include "Platform/bundle/fake/FakeBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The fields not set here, such as cert and flags, keep their defaults, so a test sees what an
// absent field does. The trailing Z in the text makes the date UTC.
KesSigningInfo snapshotRecordedAt(const char *iso)
{
    KesSigningInfo info;
    info.uuid = s("0123456789abcdef0123456789abcdef01234567");
    info.build = s("3942");
    info.recorded = QDateTime::fromString(s(iso), Qt::ISODate);
    return info;
}

// The data is flushed and the file closed when the QFile leaves scope, so it can be read or dated
// as soon as this returns.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

TEST(KesSigningInfo, HeaderTextEscapesEverythingOutsidePrintableAscii)
{
    const struct {
        const char *name;
        const char *cert;
        const char *expected; // the "cert" member as the header carries it
    } cases[] = {
        {"plain", "Developer ID", R"("cert":"Developer ID")"},
        {"Latin letter", "Ren\u00e9 M\u00fcller", R"("cert":"Ren\u00e9 M\u00fcller")"},
        {"above U+FFFF", "key \U0001F511", R"("cert":"key \ud83d\udd11")"},
        {"slash stays", "a/b/c", R"("cert":"a/b/c")"},
        {"delete and tab", "a\x7f\tb", R"("cert":"a\u007f\tb")"},
        {"quote", "say \"hi\"", R"("cert":"say \"hi\"")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KesSigningInfo info = snapshotRecordedAt("2025-03-04T05:06:07Z");
        info.cert = s(c.cert);
        info.entitlements.insert(s("appId"), s("/usr/share/x"));
        const std::optional<QByteArray> header = KesSigningInfo::headerText(info);
        ASSERT_TRUE(header);
        EXPECT_TRUE(header->contains(c.expected)) << header->constData();
        for (const char byte : *header)
            EXPECT_TRUE(byte >= 32 && byte <= 126) << int(byte);
        // Sorted keys, compact, "/" unescaped, ISO 8601 dates.
        EXPECT_TRUE(header->startsWith(R"({"build":"3942","cert":)")) << header->constData();
        // "recorded" follows the entitlements directly: flags and identifier would sort between
        // them, so this also shows that unset fields are left out.
        EXPECT_TRUE(
            header->contains(R"("entitlements":{"appId":"/usr/share/x"},"recorded":"2025-03-04T05:06:07Z")"))
            << header->constData();
        // An ordinary JSON parser undoes the escapes, so the reader of the header gets the
        // original text back.
        const std::optional<KesSigningInfo> decoded =
            KesSigningInfo::fromJson(QJsonDocument::fromJson(*header).object());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->cert, s(c.cert));
    }
    // The bytes ff fe are not valid UTF-8, so there is no text to escape and the result is empty
    // rather than garbled.
    EXPECT_FALSE(KesSigningInfo::asciiEscaped(QByteArray("\xff\xfe", 2)));
}

TEST(KesSigningInfo, JsonLeavesAbsentFieldsOutAndNeedsEntitlementsAndDate)
{
    const KesSigningInfo info = snapshotRecordedAt("2025-03-04T05:06:07Z");
    const QJsonObject json = info.toJson();
    // QJsonObject returns its keys sorted, so the list can be compared as a whole. The
    // entitlements are written even when empty, since reading requires them.
    EXPECT_EQ(json.keys(), (QStringList{s("build"), s("entitlements"), s("recorded"), s("uuid")}));
    EXPECT_EQ(json.value(s("entitlements")).toObject(), QJsonObject());

    // Each case changes its own copy, so exactly one required member is missing at a time.
    QJsonObject noDate = json;
    noDate.remove(s("recorded"));
    EXPECT_FALSE(KesSigningInfo::fromJson(noDate));
    QJsonObject noEntitlements = json;
    noEntitlements.remove(s("entitlements"));
    EXPECT_FALSE(KesSigningInfo::fromJson(noEntitlements));
    QJsonObject withFlags = json;
    withFlags.insert(s("flags"), 65536);
    ASSERT_TRUE(KesSigningInfo::fromJson(withFlags));
    EXPECT_EQ(KesSigningInfo::fromJson(withFlags)->flags, 65536u);
    // An empty entitlements object and a date are enough; uuid and build may be missing.
    EXPECT_TRUE(KesSigningInfo::fromJson(
        QJsonObject{{s("entitlements"), QJsonObject()}, {s("recorded"), s("2025-01-01T00:00:00Z")}}));
}

TEST(KesSigningInfo, StoredSnapshotsAreTheFiveNewestByRecordedDate)
{
    QTemporaryDir folder;
    // Six dates out of order for five places: the one of January 1 has to drop out.
    const char *dates[] = {"2025-01-03T00:00:00Z", "2025-01-06T00:00:00Z", "2025-01-01T00:00:00Z",
                           "2025-01-05T00:00:00Z", "2025-01-02T00:00:00Z", "2025-01-04T00:00:00Z"};
    int index = 0;
    for (const char *date : dates) {
        KesSigningInfo info = snapshotRecordedAt(date);
        info.uuid = QString::number(index);
        const QString path = folder.filePath(s("signing-%1.json").arg(index));
        writeFile(path, QJsonDocument(info.toJson()).toJson());
        // File dates run against the recorded dates: only the records count.
        const struct utimbuf times {
            100000 - index * 10, 100000 - index * 10
        };
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
        ++index;
    }
    // Dated 2030, this would lead the list if either wrongly named file were read: one has the
    // prefix without the extension, the other the extension without the prefix.
    const QByteArray newest = QJsonDocument(snapshotRecordedAt("2030-01-01T00:00:00Z").toJson()).toJson();
    writeFile(folder.filePath(s("signing-other.txt")), newest);
    writeFile(folder.filePath(s("snapshot.json")), newest);
    // The name fits but the JSON breaks off; the file must be skipped without losing the others.
    writeFile(folder.filePath(s("signing-damaged.json")), "{\"entitlements\": {}, \"recorded\": ");

    const QList<KesSigningInfo> stored = KesSigningInfo::storedSnapshots(folder.path());
    QStringList order;
    for (const KesSigningInfo &info : stored)
        order << info.recorded.toString(Qt::ISODate);
    EXPECT_EQ(order,
              (QStringList{s("2025-01-06T00:00:00Z"), s("2025-01-05T00:00:00Z"), s("2025-01-04T00:00:00Z"),
                           s("2025-01-03T00:00:00Z"), s("2025-01-02T00:00:00Z")}));

    QTemporaryDir empty;
    // An empty folder and a missing one both give an empty list, which is still valid header text.
    EXPECT_EQ(KesSigningInfo::headerText(KesSigningInfo::storedSnapshots(empty.path())), QByteArray("[]"));
    EXPECT_EQ(KesSigningInfo::headerText(KesSigningInfo::storedSnapshots(empty.filePath(s("missing")))),
              QByteArray("[]"));
}

TEST(KesSigningInfo, TheUuidIsTheBuildIdThatReadelfShows)
{
    // The link is resolved here because /proc/self/exe, opened by readelf, would name readelf
    // itself.
    const QString executable = QFileInfo(s("/proc/self/exe")).canonicalFilePath();
    QProcess readelf;
    readelf.start(s("readelf"), {s("-n"), executable});
    ASSERT_TRUE(readelf.waitForFinished(60000));
    const QRegularExpressionMatch match = QRegularExpression(s("Build ID: ([0-9a-f]+)"))
                                              .match(QString::fromLatin1(readelf.readAllStandardOutput()));
    ASSERT_TRUE(match.hasMatch());
    // Forty hex digits are 20 bytes, so the test executable must be linked with a build ID of that
    // length.
    EXPECT_EQ(match.captured(1).size(), 40);
    EXPECT_EQ(KesSigningInfo::executableBuildId(), match.captured(1));

    // Must be in place before recordSnapshot, which takes the build number from the main bundle.
    platform::ScopedMainBundle bundle(
        std::make_shared<platform::FakeBundle>(QVariantMap{{s("CFBundleVersion"), s("3942")}}));
    QTemporaryDir sidecar;
    KesSigningInfo::recordSnapshot(sidecar.path());
    // The file name carries the build ID, so another run of the same executable uses the same
    // name.
    const QString path = sidecar.filePath(s("signing-") + match.captured(1) + s(".json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(written.value(s("uuid")).toString(), match.captured(1));
    EXPECT_EQ(written.value(s("build")).toString(), s("3942"));
    // No code signature on Linux: the signing fields stay out, the entitlements empty.
    for (const char *absent : {"team", "identifier", "flags", "cert"})
        EXPECT_FALSE(written.contains(s(absent))) << absent;
    EXPECT_EQ(written.value(s("entitlements")).toObject(), QJsonObject());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(KesSigningInfo::current().uuid, match.captured(1));
}
