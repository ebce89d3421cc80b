/*
 * Checks the helpers for files, web addresses, colours and dates. The file tests build small trees
 * with links, pipes and odd names in a temporary folder of their own and look at the disk again
 * after each operation, since what must stay untouched matters as much as what changes. The
 * remaining tests are mostly tables of inputs and expected results, in which std::nullopt or a
 * null value stands for input that is refused.
 */
#include "XVKit/XVExtensions.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// --- Files -------------------------------------------------------------------------------------------

class XVExtensionsFiles : public testing::Test {
protected:
    // The canonical path has no links left in it, so URLs built from m_root can be compared with
    // results in which links were resolved.
    void SetUp() override { m_root = QDir(kestest::makeTempDir()).canonicalPath(); }

    QString path(const QString &relative) const { return m_root + u'/' + relative; }
    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(path(relative)); }

    // Creates missing parent folders and replaces an existing file. A failed assertion leaves only
    // this helper, not the test that called it.
    void write(const QString &relative, const QByteArray &contents) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    void mkdir(const QString &relative) const { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    // The target is stored in the link as given, so it may be relative or point nowhere; only the
    // link's own place is taken relative to m_root.
    void link(const QString &target, const QString &relative) const
    {
        ASSERT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(relative)).constData()),
            0);
    }
    // Gives an empty array for a file that cannot be opened as well as for an empty one, so tests
    // use it where some content is expected.
    QByteArray read(const QString &relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool exists(const QString &relative) const { return QFileInfo::exists(path(relative)); }
    QStringList entries(const QString &relative) const
    {
        // Hidden and System are included so that temporary leftovers, dangling links and pipes
        // show up in the list too.
        return QDir(path(relative))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QString m_root;
};

TEST_F(XVExtensionsFiles, ReachabilityKindsAndSize)
{
    write("file.txt", "12345");
    write("tool.sh", "#!/bin/sh\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path("tool.sh")).constData(), 0755), 0);
    mkdir("folder");
    link(path("folder"), "folder-link");
    link(path("nowhere"), "dangling");

    // The folder normally has execute bits as well, yet it must not count as an executable file.
    // Sizes are given for files only: 5 bytes for "12345", and 10 for the script line with its
    // line break.
    const struct {
        QUrl url;
        bool reachable, fileOnly, directoryOnly, executable;
        std::optional<qint64> size;
    } cases[] = {
        {url("file.txt"), true, true, false, false, 5},
        {url("tool.sh"), true, true, false, true, 10},
        {url("folder"), true, false, true, false, std::nullopt},
        {url("folder-link"), true, false, true, false, std::nullopt}, // links are followed
        {url("dangling"), false, false, false, false, std::nullopt},
        {url("missing"), false, false, false, false, std::nullopt},
        {QUrl("https://example.com/file.txt"), false, false, false, false, std::nullopt},
        {QUrl(), false, false, false, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        EXPECT_EQ(XVExtensions::isReachableFileOrDirectoryURL(c.url), c.reachable);
        EXPECT_EQ(XVExtensions::isReachableFileOnlyURL(c.url), c.fileOnly);
        EXPECT_EQ(XVExtensions::isReachableDirectoryOnlyURL(c.url), c.directoryOnly);
        EXPECT_EQ(XVExtensions::isReachableExecutableFileURL(c.url), c.executable);
        EXPECT_EQ(XVExtensions::fileSize(c.url), c.size);
    }
}

TEST_F(XVExtensionsFiles, ContainsURLMeansStrictlyBelowAfterCleaningAndResolvingLinks)
{
    mkdir("box/inner");
    // Begins with the same letters as "box", so a plain comparison of path prefixes would wrongly
    // count it as being inside.
    mkdir("boxes");
    write("box/inner/file", "x");
    link(path("box"), "box-link");

    const struct {
        QUrl container, item;
        bool contains;
    } cases[] = {
        {url("box"), url("box/inner/file"), true},
        {url("box"), url("box/inner"), true},
        {url("box"), url("box"), false},   // not itself
        {url("box"), url("boxes"), false}, // a sibling whose name starts the same
        {url("box"), url("box/inner/../../boxes"), false},
        {url("box/inner/.."), url("box/inner"), true}, // cleaned before comparing
        {url("box"), url("box-link/inner"), true},     // links resolved
        {url("box-link"), url("box/inner/file"), true},
        {url("box"), url("box/not-yet/made"), true},   // missing parts compare as written
        {url("Box"), url("box/inner"), false},         // case-sensitive
        {QUrl::fromLocalFile("/"), url("box"), false}, // the root contains nothing
        {QUrl::fromLocalFile("/"), QUrl::fromLocalFile("/etc"), false},
        {QUrl("https://example.com/a"), QUrl("https://example.com/a/b"), true},
        {QUrl("https://example.com"), QUrl("https://example.com/a"), false}, // an empty path names nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.container.toString().toStdString() + " ⊃ " + c.item.toString().toStdString());
        EXPECT_EQ(XVExtensions::containsURL(c.container, c.item), c.contains);
    }
}

TEST_F(XVExtensionsFiles, SameObjectComparesDeviceAndInode)
{
    write("a", "same");
    write("b", "same");
    // A hard link is a second name for one inode, so the two paths share no link that could be
    // resolved, only device and inode numbers.
    ASSERT_EQ(::link(QFile::encodeName(path("a")).constData(), QFile::encodeName(path("hard")).constData()),
              0);
    link(path("a"), "soft");
    EXPECT_TRUE(XVExtensions::refersToSameObjectAsURL(url("a"), url("hard")));
    EXPECT_TRUE(XVExtensions::refersToSameObjectAsURL(url("a"), url("soft")));
    // There is no folder "x", so this works only if the path is cleaned as text before the file is
    // looked up.
    EXPECT_TRUE(XVExtensions::refersToSameObjectAsURL(url("a"), url("./x/../a")));
    EXPECT_FALSE(XVExtensions::refersToSameObjectAsURL(url("a"), url("b"))); // equal contents, other file
    EXPECT_FALSE(XVExtensions::refersToSameObjectAsURL(url("a"), url("missing")));
    // Without a file there is no inode to compare, so even identical URLs do not refer to the same
    // object.
    EXPECT_FALSE(XVExtensions::refersToSameObjectAsURL(url("missing"), url("missing")));
}

TEST_F(XVExtensionsFiles, ParentsRunUpToTheRoot)
{
    write("one/two/file", "x");
    const QList<QUrl> parents = XVExtensions::allParentURLs(url("one/./two/file"));
    const QStringList components = path("one/two/file").split(u'/', Qt::SkipEmptyParts);
    // The item comes first, then one URL for each folder above it, then the root: a path with five
    // components gives six URLs.
    ASSERT_EQ(parents.size(), components.size() + 1);
    EXPECT_EQ(parents.first(), url("one/two/file"));
    EXPECT_EQ(parents.at(1), url("one/two"));
    EXPECT_EQ(parents.at(2), url("one"));
    EXPECT_EQ(parents.last(), QUrl::fromLocalFile("/"));

    EXPECT_EQ(XVExtensions::parentURL(url("one/two")), url("one"));
    // The root has nothing above it, a missing item cannot be asked for its parent, and a web
    // address is not a file; all three give no value.
    EXPECT_EQ(XVExtensions::parentURL(QUrl::fromLocalFile("/")), std::nullopt);
    EXPECT_EQ(XVExtensions::parentURL(url("missing")), std::nullopt);
    EXPECT_EQ(XVExtensions::parentURL(QUrl("https://example.com/a/b")), std::nullopt);
    // A missing item has no parents to read: the list is the item alone.
    EXPECT_EQ(XVExtensions::allParentURLs(url("missing")), QList<QUrl>{url("missing")});
    EXPECT_TRUE(XVExtensions::allParentURLs(QUrl("https://example.com/a")).isEmpty());
}

TEST_F(XVExtensionsFiles, RemoveFileAndParentIfEmpty)
{
    // The last visible file beside a hidden one: the folder stays.
    write("kept/last.txt", "x");
    // A listing that leaves out hidden entries would take the folder for empty and this file would
    // be lost with it.
    write("kept/.hidden", "x");
    XVExtensions::removeFileAndParentIfEmpty(url("kept/last.txt"));
    EXPECT_FALSE(exists("kept/last.txt"));
    EXPECT_TRUE(exists("kept/.hidden"));

    // The only file: the folder goes too, but never the grandparent.
    write("grand/parent/only.txt", "x");
    XVExtensions::removeFileAndParentIfEmpty(url("grand/parent/only.txt"));
    EXPECT_FALSE(exists("grand/parent"));
    EXPECT_TRUE(exists("grand"));

    // A folder goes with its contents.
    write("tree/sub/deeper/file", "x");
    write("tree/other", "x");
    XVExtensions::removeFileAndParentIfEmpty(url("tree/sub"));
    EXPECT_EQ(entries("tree"), QStringList{"other"});

    // A link to a folder is removed itself; what it points to is left alone.
    write("target/precious", "x");
    mkdir("links");
    link(path("target"), "links/to-target");
    // Following the link would delete "precious". Only the link goes, which leaves "links" empty,
    // so that folder is removed as well.
    XVExtensions::removeFileAndParentIfEmpty(url("links/to-target"));
    EXPECT_FALSE(exists("links"));
    EXPECT_EQ(read("target/precious"), "x");

    // Names that are not UTF-8 are removed too: they are handled as the file system's bytes.
    mkdir("odd/tree");
    // Built as bytes, because ff and fe cannot occur in UTF-8 and the name might not survive a
    // trip through QString.
    const QByteArray oddName = QFile::encodeName(path("odd/tree")) + "/\xff\xfe-latin1";
    ASSERT_EQ(::mkdir(oddName.constData(), 0700), 0);
    // Creates an empty file. If open() fails, close(-1) fails too, so one assertion covers both
    // calls.
    ASSERT_EQ(::close(::open((oddName + "/\xe9t\xe9").constData(), O_CREAT | O_WRONLY, 0600)), 0);
    XVExtensions::removeFileAndParentIfEmpty(url("odd/tree"));
    // "tree" was the only entry of "odd", so the parent goes as well once the odd names are gone.
    EXPECT_FALSE(exists("odd"));

    // Nothing happens for a missing item, even in an empty folder.
    mkdir("empty");
    // Nothing was removed here, so the parent must not be taken for a folder that has just become
    // empty.
    XVExtensions::removeFileAndParentIfEmpty(url("empty/missing"));
    EXPECT_TRUE(exists("empty"));
}

TEST_F(XVExtensionsFiles, ClobberingCopyReplacesTheDestination)
{
    write("source.txt", "new");
    write("dest.txt", "old");
    KesErrorPtr error;
    EXPECT_TRUE(XVExtensions::clobberingCopyToURL(url("source.txt"), url("dest.txt"), &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(read("dest.txt"), "new");
    EXPECT_EQ(read("source.txt"), "new");

    // Onto itself, through another path: nothing changes.
    EXPECT_TRUE(XVExtensions::clobberingCopyToURL(url("source.txt"), url("./source.txt"), &error));
    EXPECT_EQ(read("source.txt"), "new");

    // A folder over a folder: the old contents go, links and modes come across.
    write("tree/a.txt", "a");
    write("tree/sub/b.txt", "b");
    // The link holds the bare name "a.txt", so its copy has to lead to the file in the new folder
    // and not back to the source tree.
    link(QStringLiteral("a.txt"), "tree/link");
    // 0640 differs from the mode a new file usually gets, so it shows up in the copy only if it
    // was carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(path("tree/a.txt")).constData(), 0640), 0);
    write("copy/stale.txt", "stale");
    EXPECT_TRUE(XVExtensions::clobberingCopyToURL(url("tree"), url("copy"), &error));
    // "stale.txt" must be missing: the folder is replaced, not merged with the old one.
    EXPECT_EQ(entries("copy"), (QStringList{"a.txt", "link", "sub"}));
    EXPECT_EQ(read("copy/sub/b.txt"), "b");
    EXPECT_EQ(QFileInfo(path("copy/link")).symLinkTarget(), path("copy/a.txt"));
    EXPECT_EQ(QFile::permissions(path("copy/a.txt")), QFile::permissions(path("tree/a.txt")));

    // Names that are not UTF-8 come across byte for byte.
    const QByteArray oddName = "/\xff\xfe-latin1";
    ASSERT_EQ(
        ::close(::open((QFile::encodeName(path("tree")) + oddName).constData(), O_CREAT | O_WRONLY, 0600)),
        0);
    EXPECT_TRUE(XVExtensions::clobberingCopyToURL(url("tree"), url("copy"), &error));
    struct stat st;
    // Looks the name up as raw bytes; lstat() finds the entry without following anything.
    EXPECT_EQ(::lstat((QFile::encodeName(path("copy")) + oddName).constData(), &st), 0);
    // Taken out again so that the copies further down start from a tree with plain names.
    ASSERT_EQ(::unlink((QFile::encodeName(path("tree")) + oddName).constData()), 0);

    // A file over a folder and a folder over a file.
    EXPECT_TRUE(XVExtensions::clobberingCopyToURL(url("source.txt"), url("copy"), &error));
    EXPECT_EQ(read("copy"), "new");
    EXPECT_TRUE(XVExtensions::clobberingCopyToURL(url("tree"), url("dest.txt"), &error));
    EXPECT_EQ(read("dest.txt/a.txt"), "a");

    // No temporary items are left beside the destinations.
    for (const QString &name : entries(""))
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
}

TEST_F(XVExtensionsFiles, FailedClobberingCopyKeepsTheOldDestination)
{
    write("dest/keep.txt", "old");
    write("bad/fine.txt", "x");
    // A named pipe has no contents to copy, and opening one to read can block. "fine.txt" lies
    // beside it, so part of the folder can be copied before the failure.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("bad/pipe")).constData(), 0600), 0);
    write("good/file", "x");

    // Three cases must report a POSIX code. The last is refused without an error object, so
    // callers have to look at the returned value and not only at the error.
    const struct {
        const char *name;
        QUrl source, destination;
        int errorCode; // 0: no error is reported
    } cases[] = {
        {"missing source", url("missing"), url("dest"), ENOENT},
        {"special file inside", url("bad"), url("dest"), ENOTSUP},
        {"into itself", url("good"), url("good/inner"), EINVAL},
        {"destination not a file URL", url("good"), QUrl("https://example.com/dest"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KesErrorPtr error;
        EXPECT_FALSE(XVExtensions::clobberingCopyToURL(c.source, c.destination, &error));
        if (c.errorCode == 0) {
            EXPECT_EQ(error, nullptr);
        } else {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->domain(), XVPOSIXErrorDomain);
            EXPECT_EQ(error->code(), c.errorCode);
            EXPECT_FALSE(error->localizedDescription().isEmpty());
        }
        // Checked after each case: the old destination is intact, nothing was created inside
        // "good", and no partial or temporary item lies beside the three folders.
        EXPECT_EQ(read("dest/keep.txt"), "old");
        EXPECT_EQ(entries("good"), QStringList{"file"});
        EXPECT_EQ(entries(""), (QStringList{"bad", "dest", "good"}));
    }
}

TEST_F(XVExtensionsFiles, Utf8StringContents)
{
    write("text", "Grüße"); // UTF-8 in the source
    // The octal bytes are the two special letters in Latin-1; alone they are not valid UTF-8, so
    // the whole text is refused rather than partly decoded.
    write("latin1", "Gr\374\337e");
    write("empty", "");
    mkdir("folder");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    EXPECT_EQ(XVExtensions::utf8StringContents(url("text")), QStringLiteral("Grüße"));
    EXPECT_TRUE(XVExtensions::utf8StringContents(url("latin1")).isNull());
    EXPECT_EQ(XVExtensions::utf8StringContents(url("empty")), QStringLiteral(""));
    // The comparison above would also accept a null string. An empty file has to differ from an
    // unreadable one, which gives null.
    EXPECT_FALSE(XVExtensions::utf8StringContents(url("empty")).isNull());
    EXPECT_TRUE(XVExtensions::utf8StringContents(url("folder")).isNull());
    EXPECT_TRUE(XVExtensions::utf8StringContents(url("pipe")).isNull()); // would block if opened
    EXPECT_TRUE(XVExtensions::utf8StringContents(url("missing")).isNull());
}

TEST_F(XVExtensionsFiles, TrashedFilesAreThoseInATrashFilesFolder)
{
    const QString trash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    // The home trash is the process's, not the fixture's: leave none behind for later tests.
    const std::shared_ptr<void> removeTrash(nullptr, [trash](void *) { QDir(trash).removeRecursively(); });
    // The deleter above runs even though its pointer is null, and on any way out of the test, so a
    // failed assertion from here on still removes the trash folder.
    ASSERT_TRUE(QDir().mkpath(trash + "/files/folder"));
    ASSERT_TRUE(QDir().mkpath(trash + "/info"));
    const auto touch = [](const QString &file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch(trash + "/files/doc.txt");
    touch(trash + "/files/folder/inner.txt");
    touch(trash + "/info/doc.txt.trashinfo");
    // The item in the trash is the link itself, so it counts even though its target does not
    // exist.
    ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(trash + "/files/dangling").constData()), 0);
    write("outside.txt", "x");
    // The opposite case: the link lies outside and only its target is in the trash, so the item's
    // own place decides.
    link(trash + "/files/doc.txt", "points-into-trash");
    // A per-volume trash folder only counts at the top of its volume.
    const QString uid = QString::number(::getuid());
    write(".Trash-" + uid + "/files/fake.txt", "x");

    // The "files" folder is not itself a trashed item, the records in "info" are not either, and a
    // path with nothing at it does not count although it lies in the right folder.
    const struct {
        QString file;
        bool trashed;
    } cases[] = {
        {trash + "/files/doc.txt", true},
        {trash + "/files/folder/inner.txt", true},
        {trash + "/files/dangling", true},
        {trash + "/files", false},
        {trash + "/info/doc.txt.trashinfo", false},
        {trash + "/files/missing", false},
        {path("outside.txt"), false},
        {path("points-into-trash"), false},
        {path(".Trash-" + uid + "/files/fake.txt"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        EXPECT_EQ(XVExtensions::isTrashedFile(QUrl::fromLocalFile(c.file)), c.trashed);
    }
    EXPECT_FALSE(XVExtensions::isTrashedFile(QUrl("https://example.com/Trash/files/x")));
}

// --- Web URLs ----------------------------------------------------------------------------------------

TEST(XVExtensions, QueryDictionary)
{
    EXPECT_TRUE(XVExtensions::queryDictionary(QUrl("https://example.com/path")).isEmpty());
    // Percent escapes are decoded, a key without a value gives an empty string, and a plus sign
    // stays a plus instead of becoming a space.
    EXPECT_EQ(XVExtensions::queryDictionary(QUrl("https://example.com/?a=1&b=two%20words&flag&c=x+y")),
              (QVariantMap{{"a", "1"}, {"b", "two words"}, {"flag", ""}, {"c", "x+y"}}));
}

TEST(XVExtensions, AppendingQueryParametersKeepsExistingItemsAndOnlyStrings)
{
    // The number and the list are left out because only strings are added. A QVariantMap is sorted
    // by key, so the new items follow as a, b, plus. The existing b=0 stays in front of the new
    // b=2.
    const QVariantMap parameters{
        {"b", "2"}, {"a", "x&y=z#w"}, {"n", 5}, {"plus", "1+1 é"}, {"list", QStringList{"no"}}};
    const std::optional<QUrl> url =
        XVExtensions::URLByAppendingQueryParameters(QUrl("https://example.com/p?first=1&b=0"), parameters);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toString(QUrl::FullyEncoded),
              "https://example.com/p?first=1&b=0&a=x%26y%3Dz%23w&b=2&plus=1+1%20%C3%A9");
    // Each value comes back whole.
    const QVariantMap decoded = XVExtensions::queryDictionary(*url);
    EXPECT_EQ(decoded.value("a"), "x&y=z#w");
    EXPECT_EQ(decoded.value("plus"), "1+1 é");
    EXPECT_FALSE(decoded.contains("n"));

    EXPECT_EQ(
        XVExtensions::URLByAppendingQueryParameters(QUrl("https://example.com/"), QVariantMap{{"k", "v"}}),
        QUrl("https://example.com/?k=v"));
    // Nothing to add must leave the address as it was, without a question mark at its end.
    EXPECT_EQ(XVExtensions::URLByAppendingQueryParameters(QUrl("https://example.com/"), QVariantMap{}),
              QUrl("https://example.com/"));
    // A list instead of a map, and below it an empty URL, are refused with no value rather than
    // returned unchanged.
    EXPECT_EQ(XVExtensions::URLByAppendingQueryParameters(QUrl("https://example.com/"), QVariantList{"k"}),
              std::nullopt);
    EXPECT_EQ(XVExtensions::URLByAppendingQueryParameters(QUrl(), QVariantMap{{"k", "v"}}), std::nullopt);
}

TEST(XVExtensions, WebURLSchemes)
{
    EXPECT_TRUE(XVExtensions::isWebURL(QUrl("http://example.com")));
    EXPECT_TRUE(XVExtensions::isWebURL(QUrl("https://example.com/a")));
    EXPECT_FALSE(XVExtensions::isWebURL(QUrl("ftp://example.com")));
    // The scheme has to match as a whole; beginning with "http" is not enough.
    EXPECT_FALSE(XVExtensions::isWebURL(QUrl("httpx://example.com")));
    EXPECT_FALSE(XVExtensions::isWebURL(QUrl::fromLocalFile("/tmp")));
    EXPECT_FALSE(XVExtensions::isWebURL(QUrl("example.com")));
}

// --- Colours -----------------------------------------------------------------------------------------

TEST(XVExtensions, ColorWithHexString)
{
    // Six digits are red, green and blue; eight add alpha at the end, so 00ff0080 is green with
    // alpha 128. Qt's own eight-digit form puts alpha first. Shorter or longer text, prefixes
    // other than "#" and inner spaces are refused.
    const struct {
        QString text;
        std::optional<QColor> color;
    } cases[] = {
        {"#FFA500 ", QColor(255, 165, 0)},
        {"ffa500", QColor(255, 165, 0)},
        {"  ##00ff0080## ", QColor(0, 255, 0, 128)},
        {"00FF0080", QColor(0, 255, 0, 128)},
        {"#000000ff", QColor(0, 0, 0, 255)},
        {"#fff", std::nullopt},
        {"#ffff", std::nullopt},
        {"0xffa500", std::nullopt},
        {"ff a5 00", std::nullopt},
        {"ffa5000", std::nullopt},
        {"ffa500ff00", std::nullopt},
        {"orange", std::nullopt},
        {"\tffa500", std::nullopt}, // only "#" and spaces are trimmed
        {"", std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<QColor> color = XVExtensions::colorWithHexString(c.text);
        // Must stop the test when the two disagree, because the checks below read c.color whenever
        // a colour came back.
        ASSERT_EQ(color.has_value(), c.color.has_value());
        if (color) {
            EXPECT_EQ(color->rgba(), c.color->rgba());
            EXPECT_EQ(color->spec(), QColor::Rgb);
        }
    }
    // alphaF() goes through QColor's 16-bit channels and a floating-point type, so 128 / 255 is
    // matched only closely.
    EXPECT_NEAR(XVExtensions::colorWithHexString("#00ff0080")->alphaF(), 128 / 255.0, 1e-4);
}

// --- Dates -------------------------------------------------------------------------------------------

QDateTime utc(int y, int mo, int d, int h, int mi)
{
    // Without the explicit UTC the time would be read in the zone of the machine, and the results
    // would depend on where the tests run.
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

TEST(XVExtensions, StartOfGMTDayWithOffset)
{
    // The offset counts calendar days from the UTC day of the date. One day before 1 March 2024 is
    // 29 February, and 366 days before 1 January 2024 is 31 December 2022, because 2023 has 365
    // days.
    const struct {
        QDateTime date;
        qint64 offset;
        QDateTime expected;
    } cases[] = {
        {utc(2024, 3, 10, 0, 30), -1, utc(2024, 3, 9, 0, 0)},
        {utc(2024, 3, 10, 23, 59), 0, utc(2024, 3, 10, 0, 0)},
        {utc(2024, 3, 10, 12, 0), 1, utc(2024, 3, 11, 0, 0)},
        {utc(2024, 3, 1, 0, 30), -1, utc(2024, 2, 29, 0, 0)},
        {utc(2023, 12, 31, 18, 0), 1, utc(2024, 1, 1, 0, 0)},
        {utc(2024, 1, 1, 0, 0), -366, utc(2022, 12, 31, 0, 0)},
        // 01:00 at +02:00 is 23:00 UTC the day before.
        {QDateTime(QDate(2024, 6, 2), QTime(1, 0), QTimeZone(2 * 3600)), 0, utc(2024, 6, 1, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const QDateTime start = XVExtensions::startOfGMTDayWithOffset(c.date, c.offset);
        EXPECT_EQ(start, c.expected);
        // Equal QDateTime values only name the same moment, so the time zone of the result is
        // checked on its own.
        EXPECT_EQ(start.timeSpec(), Qt::UTC);
    }
    EXPECT_FALSE(XVExtensions::startOfGMTDayWithOffset(QDateTime(), 1).isValid());
}

TEST(XVExtensions, IsoDateStringIsAlwaysTheGMTDate)
{
    EXPECT_EQ(XVExtensions::isoDateString(utc(2024, 1, 5, 12, 0)), "2024-01-05");
    // 01:30 at +03:00 is still the previous day in GMT.
    EXPECT_EQ(XVExtensions::isoDateString(QDateTime(QDate(2024, 1, 1), QTime(1, 30), QTimeZone(3 * 3600))),
              "2023-12-31");
    // 23:30 at -05:00 is already 04:30 the next day in GMT.
    EXPECT_EQ(XVExtensions::isoDateString(QDateTime(QDate(2024, 1, 1), QTime(23, 30), QTimeZone(-5 * 3600))),
              "2024-01-02");
    // Years below 1000 are padded to four digits.
    EXPECT_EQ(XVExtensions::isoDateString(utc(987, 7, 8, 0, 0)), "0987-07-08");
    EXPECT_TRUE(XVExtensions::isoDateString(QDateTime()).isNull());
}

TEST(XVExtensions, MediumDateStringUsesTheLocaleWithoutWeekday)
{
    // A default QLocale takes on the current default. That setting is shared by the process, so it
    // is put back after the loop for the tests that follow.
    const QLocale saved;
    const QDateTime date = utc(2024, 1, 5, 12, 0);
    // The text shows the local day. Noon UTC on the 5th is already the 6th in zones from +12:00
    // on, so the expected day is worked out instead of being fixed.
    const int localDay = date.toLocalTime().date().day();
    const struct {
        const char *locale;
        QString expected;
    } cases[] = {
        {"en_US", QStringLiteral("Jan %1, 2024").arg(localDay)},
        {"en_GB", QStringLiteral("%1 Jan 2024").arg(localDay)},
        {"ja_JP", QStringLiteral("2024年1月%1日").arg(localDay)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(XVExtensions::mediumDateString(date), c.expected);
    }
    QLocale::setDefault(saved);
    EXPECT_TRUE(XVExtensions::mediumDateString(QDateTime()).isNull());
}

} // namespace
