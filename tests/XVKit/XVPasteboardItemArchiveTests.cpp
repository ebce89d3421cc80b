#include "XVKit/XVPasteboardItemArchive.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using platform::PasteboardItem;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

PasteboardItem makeItem(const QList<std::pair<QString, QByteArray>> &entries)
{
    PasteboardItem item;
    for (const auto &[type, data] : entries)
        item.setData(type, data);
    return item;
}

QStringList filesIn(const QString &path)
{
    return QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

const auto acceptAll = [](const QString &, const QStringList &) {
    return true;
};

TEST(XVPasteboardItemArchive, SavesEachTypeAsAFileAndLoadsThemInOrder)
{
    const QString folder = kestest::makeTempDir();
    const PasteboardItem item = makeItem({{s("public.utf8-plain-text"), "text"},
                                          {s("public.html"), "<p>html</p>"},
                                          {s("public.rtf"), "{\\rtf1}"}});
    auto archive = XVPasteboardItemArchive::initWithItem(item, QUrl::fromLocalFile(folder));
    ASSERT_TRUE(archive);
    EXPECT_EQ(filesIn(folder), QStringList({s("0-public.utf8-plain-text.txt"), s("1-public.html.html"),
                                            s("2-public.rtf.rtf")}));
    EXPECT_EQ(archive->item(), item);

    auto reopened = XVPasteboardItemArchive::initWithItemInFolder(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->itemWithTypesFilteredByBlock([](const QString &type, const QStringList &all) {
        return type == s("public.html") && all.size() == 3;
    }),
              makeItem({{s("public.html"), "<p>html</p>"}}));
    EXPECT_FALSE(
        reopened->itemWithTypesFilteredByBlock([](const QString &, const QStringList &) { return false; }));
}

TEST(XVPasteboardItemArchive, KeepsTheOrderOfTwelveTypes)
{
    const QString folder = kestest::makeTempDir();
    PasteboardItem item;
    for (int i = 0; i < 12; ++i)
        item.setData(QStringLiteral("org.example.type%1").arg(i), QByteArray::number(i));
    ASSERT_TRUE(XVPasteboardItemArchive::initWithItem(item, QUrl::fromLocalFile(folder)));
    EXPECT_EQ(XVPasteboardItemArchive::loadItemFromFolder(QUrl::fromLocalFile(folder), acceptAll), item);
}

TEST(XVPasteboardItemArchive, ChoosesExtensions)
{
    struct Case {
        const char *type;
        const char *expected;
    };
    const Case cases[] = {
        {"public.utf8-plain-text", "txt"},
        {"public.c-source", "txt"},
        {"public.png", "png"},
        {"public.html", "html"},
        {"image/png", "png"},
        {"application/x-tar", "tar"},
        {"org.example.unknown", "dummy"},
        {"application/x-unknown", "dummy"},
        {"public.data", "dummy"},
        // The system's preferred suffix of this MIME type has a dot in it.
        {"application/x-compressed-tar", "dummy"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XVPasteboardItemArchive::extensionForType(s(c.type), s("dummy")), s(c.expected)) << c.type;
}

TEST(XVPasteboardItemArchive, EscapesTypesOtherProgramsChose)
{
    const QString root = kestest::makeTempDir();
    const QString folder = root + s("/archive");
    ASSERT_TRUE(QDir().mkpath(folder));
    // MIME types hold "/", and a hostile type could try to climb out of the folder.
    const PasteboardItem item = makeItem({{s("text/html"), "<p>x</p>"},
                                          {s("../../escaped"), "up"},
                                          {s("x-kde-passwordManagerHint"), "secret"},
                                          {s("we%2Fird\nname"), "odd"}});
    ASSERT_TRUE(XVPasteboardItemArchive::initWithItem(item, QUrl::fromLocalFile(folder)));
    EXPECT_EQ(filesIn(root), QStringList());
    const QStringList files = filesIn(folder);
    ASSERT_EQ(files.size(), 4);
    for (const QString &file : files)
        EXPECT_FALSE(file.contains(u'/') || file.contains(u'\n')) << file.toStdString();
    EXPECT_TRUE(files.contains(s("0-text%2Fhtml.html")));
    EXPECT_EQ(XVPasteboardItemArchive::loadItemFromFolder(QUrl::fromLocalFile(folder), acceptAll), item);
}

TEST(XVPasteboardItemArchive, RefusesFoldersAndIgnoresForeignFiles)
{
    const QString folder = kestest::makeTempDir();
    {
        QFile other(folder + s("/notes.txt"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    }
    const PasteboardItem item = makeItem({{s("public.html"), "<p>x</p>"}});
    EXPECT_FALSE(XVPasteboardItemArchive::initWithItem(item, QUrl::fromLocalFile(folder)));
    EXPECT_EQ(filesIn(folder), QStringList{s("notes.txt")});
    EXPECT_FALSE(XVPasteboardItemArchive::initWithItem(item, QUrl::fromLocalFile(folder + s("/missing"))));
    EXPECT_FALSE(XVPasteboardItemArchive::initWithItemInFolder(QUrl::fromLocalFile(folder + s("/missing"))));

    // Names that do not follow the pattern are not types.
    for (const char *name :
         {"x-public.html.html", "1-.txt", "2-public", "3-public.html.", "-4-public.html.html"}) {
        QFile file(folder + u'/' + s(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile kept(folder + s("/7-public.rtf.rtf"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("{\\rtf1}");
    kept.close();
    QStringList seen;
    EXPECT_EQ(XVPasteboardItemArchive::loadItemFromFolder(QUrl::fromLocalFile(folder),
                                                          [&](const QString &type, const QStringList &) {
                                                              seen.append(type);
                                                              return true;
                                                          }),
              makeItem({{s("public.rtf"), "{\\rtf1}"}}));
    EXPECT_EQ(seen, QStringList{s("public.rtf")});
}

TEST(XVPasteboardItemArchive, RelocatesAndObliterates)
{
    const QString root = kestest::makeTempDir();
    const QString folder = root + s("/a");
    ASSERT_TRUE(QDir().mkpath(folder));
    auto archive = XVPasteboardItemArchive::initWithItem(makeItem({{s("public.html"), "<p>x</p>"}}),
                                                         QUrl::fromLocalFile(folder));
    ASSERT_TRUE(archive);
    archive->relocateToFolder(QUrl::fromLocalFile(root + s("/b")));
    EXPECT_EQ(archive->folder(), QUrl::fromLocalFile(root + s("/b")));
    archive->relocateToFolder(QUrl::fromLocalFile(root + s("/missing/deeper/c")));
    EXPECT_EQ(archive->folder(), QUrl::fromLocalFile(root + s("/b")));
    EXPECT_TRUE(archive->item());

    archive->obliterate();
    EXPECT_FALSE(QDir(root + s("/b")).exists());
    EXPECT_TRUE(archive->folder().isEmpty());
    EXPECT_FALSE(archive->item());
}

} // namespace
