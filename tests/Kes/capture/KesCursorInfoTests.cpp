/*
 * Checks how the current cursor image is turned into a classification, which unknown cursors are
 * reported, and how cursor images are named on disk. The fixture swaps the process-wide cursor
 * source, workspace, defaults and recorder for fakes, then resets the configuration and the table
 * so that both are built from them. A case usually sets the fake's current cursor, asks
 * KesCursorInfo for its info and looks at the classification, the table, the recorded pairs or the
 * saved files. Changes to the configuration count only after reload(), and file checks first pump
 * the event loop.
 */
#include "Kes/capture/KesCursorInfo.h"

#include "Kes/capture/KesActivity.h"

#include "Kes/shell/core/KesAppInfo.h"
#include "Kes/shell/core/KesConfig.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDigest.h"

#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/cursor/fake/FakeCursorSource.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/plist/PropertyList.h"
#include "Platform/workspace/fake/FakeWorkspace.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using platform::makeSyntheticCursor;

// The shapes are drawn row by row, and the rows of one shape may differ in length. Together they
// must fit a 24 by 24 image at the origins used: the widest has 14 columns and the tallest 15
// rows, so at (7, 5) they end at 21 and 20.
const QStringList kArrow = {"#",      "##",      "#o#",      "#oo#",      "#ooo#",
                            "#oooo#", "#ooooo#", "#oooooo#", "#ooooooo#", "#oooo#####",
                            "#o#o#",  "##.#o#",  "#...#o#",  ".....#o#",  ".....##"};
const QStringList kBeam = {"###.###", "...#...", "...#...", "...#...", "...#...", "...#...", "...#...",
                           "...#...", "...#...", "...#...", "...#...", "...#...", "###.###"};
const QStringList kHand = {"....##",         "...#oo#",       "...#oo#",       "...#oo#",
                           "...#oo###",      "...#oo#oo###",  "##.#oo#oo#oo#", "#o##oooooooo#",
                           "#oo#ooooooooo#", ".#oooooooooo#", "..#ooooooooo#", "...#ooooooo#",
                           "....#######"};
const QStringList kResize = {"....#", "...#o#",  "..#ooo#",  ".#ooooo#", "###o###", "..#o#", "..#o#",
                             "..#o#", "###o###", ".#ooooo#", "..#ooo#",  "...#o#",  "....#"};
// A checkerboard far from the four shapes above, so neither an exact nor a near match in the theme
// claims it.
const QStringList kStrange = {"#.#.#.#.#", ".#.#.#.#.", "#.#.#.#.#", ".#.#.#.#.", "#.#.#.#.#"};

platform::CursorImage cursor(const QStringList &shape, QPoint origin = {2, 1})
{
    return makeSyntheticCursor(24, 24, shape, origin);
}

// Works on its own copy, so the shared constants stay as they are. The row must exist; a row too
// short for the column is filled up with dots first, so column 4 of "##" gives "##..#".
QStringList withPixel(QStringList shape, int row, int column, QChar c)
{
    while (shape[row].size() <= column)
        shape[row] += QLatin1Char('.');
    shape[row][column] = c;
    return shape;
}

platform::RunningApplication application(qint32 pid, const QString &identifier)
{
    platform::RunningApplication app;
    app.pid = pid;
    app.bundleIdentifier = identifier;
    app.localizedName = QStringLiteral("App");
    return app;
}

// The members are built in the order of declaration, and that order matters: the resources path
// needs the home, the bundle needs the path and the scoped main bundle needs the bundle.
class KesCursorInfoTest : public ::testing::Test {
protected:
    QString m_home = kestest::makeTempDir();
    QString m_resources = m_home + QStringLiteral("/resources");
    // Kept so that TearDown can put the variable back; if it was unset, it comes back empty, which
    // the XDG base directory rules treat alike.
    QByteArray m_savedData = qgetenv("XDG_DATA_HOME");
    std::shared_ptr<platform::FakeBundle> m_bundle = std::make_shared<platform::FakeBundle>(
        QVariantMap{{"HVAppInfoProviderClass", "KesAppInfo"}, {"CFBundleVersion", "3942"}}, m_resources);
    platform::ScopedMainBundle m_mainBundle{m_bundle};
    // Settings live in memory and are new for each test, so a SaveCursors or Cursors setting never
    // reaches the next one.
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    std::shared_ptr<platform::FakeCursorSource> m_source = std::make_shared<platform::FakeCursorSource>();
    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
    QList<QPair<KesCursorInfoPtr, QString>> m_recorded;

    // The fakes go in first and the two resets come last; the other way round, the configuration
    // and the table could be filled from what an earlier test left behind.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(m_resources));
        // Saved cursors land below this folder, which is where cursorsFolder() and savedFiles()
        // look.
        qputenv("XDG_DATA_HOME", (m_home + QStringLiteral("/data")).toLocal8Bit());
        XVDefaults::setDefaultsForTesting(m_defaults);
        KesAppInfo::registerProviderClass();
        HVAppInfo::resetForTesting();

        m_source->setStandardCursor("left_ptr", cursor(kArrow));
        m_source->setStandardCursor("xterm", cursor(kBeam));
        m_source->setStandardCursor("pointer", cursor(kHand));
        m_source->setStandardCursor("n-resize", cursor(kResize));
        // Themes alias cursors they lack to others: this one is the arrow under another name.
        m_source->setStandardCursor("context-menu", cursor(kArrow));
        platform::CursorSource::setShared(m_source);

        // Makes this application the frontmost one, whose identifier the recorder is expected to
        // receive with an unknown cursor.
        m_workspace->launch(application(4242, "org.example.Editor"));
        m_workspace->activate(4242);
        platform::Workspace::setShared(m_workspace);

        // Takes the place of the default recorder. The lambda holds this fixture's address, so
        // TearDown must remove it before the fixture is gone.
        KesCursorInfo::setCursorRecorder([this](const KesCursorInfoPtr &info, const QString &app) {
            m_recorded.append({info, app});
        });
        reload();
        KesCursorInfo::resetForTesting(); // the table outlives configuration changes, not tests
    }

    void TearDown() override
    {
        KesCursorInfo::setCursorRecorder({});
        qputenv("XDG_DATA_HOME", m_savedData);
        HVAppInfo::resetForTesting();
        XVDefaults::setDefaultsForTesting(nullptr);
        XVClearConfigForTesting();
        platform::Workspace::setShared(nullptr);
        platform::CursorSource::setShared(nullptr);
    }

    // Replaces the whole file, so entries of an earlier call are gone, and has no effect until
    // reload(). A failed open ends only this helper, not the test that called it.
    void writeCursorsResource(const QVariantMap &cursors)
    {
        QFile file(m_resources + QStringLiteral("/Config-Cursors.plist"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::PropertyList::toData(QVariantMap{{"Cursors", cursors}},
                                                  platform::PropertyList::Format::Xml));
    }

    /// A configuration change: the table is filled again from the configuration and the theme.
    static void reload() { KesConfig::resetForTesting(); }

    // Gives a null string for an unknown cursor. Asking can change the table: a near match is
    // added to it.
    QString classify(const platform::CursorImage &image)
    {
        m_source->setCurrentCursor(image);
        return KesCursorInfo::currentCursorInfo()->classification();
    }

    QString cursorsFolder() const { return m_home + QStringLiteral("/data/Kestrix/Cursors"); }

    // Lists everything below the data folder, not just the cursors folder, so a file that landed
    // elsewhere in it shows up too. Sorted because the iterator promises no order and the lists
    // are compared.
    QStringList savedFiles() const
    {
        QStringList files;
        QDirIterator it(m_home + QStringLiteral("/data"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(m_home + QStringLiteral("/data")).relativeFilePath(it.next()));
        files.sort();
        return files;
    }
};

TEST_F(KesCursorInfoTest, ClassifiesTheThemesStandardCursors)
{
    const struct {
        QStringList shape;
        const char *expected;
    } cases[] = {
        {kArrow, "arrow"}, // also "context-menu" in this theme: the first classification stands
        {kBeam, "beam"},
        {kHand, "pointing-hand"},
        {kResize, "resize"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        m_source->setCurrentCursor(cursor(c.shape, {7, 5})); // drawn elsewhere in its image: same shape
        const KesCursorInfoPtr info = KesCursorInfo::currentCursorInfo();
        EXPECT_EQ(info->classification(), QString::fromUtf8(c.expected));
        EXPECT_EQ(info->description(), QString::fromUtf8(c.expected));
    }
    // The fake theme has no such cursor, so this shows that names are asked for even when the
    // theme cannot supply them.
    EXPECT_TRUE(m_source->requestedStandardNames().contains("vertical-text"));
}

TEST_F(KesCursorInfoTest, ANearMatchIsClassifiedLikeTheKnownCursorAndRemembered)
{
    // Widens the beam's one-pixel stem to two pixels in rows 6 and 7, leaving the other eleven
    // rows alone.
    const QStringList nearBeam = withPixel(withPixel(kBeam, 6, 4, '#'), 7, 4, '#');
    const qsizetype before = KesCursorInfo::classificationTable().size();
    EXPECT_EQ(classify(cursor(nearBeam)), "beam");

    const QList<QPair<XVCursorFingerprint, QString>> table = KesCursorInfo::classificationTable();
    ASSERT_EQ(table.size(), before + 1);
    EXPECT_EQ(table.last().first, *XVCursorFingerprint::fingerprintWithCursor(cursor(nearBeam)));
    EXPECT_EQ(table.last().second, "beam");
}

// With no classification, the description falls back to the fingerprint's text. The table must not
// grow here, unlike after a near match.
TEST_F(KesCursorInfoTest, AnUnknownCursorIsDescribedByItsFingerprintAndRecordedWithTheFrontmostApp)
{
    const qsizetype before = KesCursorInfo::classificationTable().size();
    m_source->setCurrentCursor(cursor(kStrange));
    const KesCursorInfoPtr info = KesCursorInfo::currentCursorInfo();
    ASSERT_TRUE(info->fingerprint());
    EXPECT_TRUE(info->classification().isNull());
    EXPECT_EQ(info->description(), info->fingerprint()->standardString());
    ASSERT_EQ(m_recorded.size(), 1);
    EXPECT_EQ(m_recorded[0].first, info);
    EXPECT_EQ(m_recorded[0].second, "org.example.Editor");
    EXPECT_EQ(KesCursorInfo::classificationTable().size(), before);
}

TEST_F(KesCursorInfoTest, ByDefaultUnknownCursorsReachTheActivityRecordAndKnownOnesDoNot)
{
    KesCursorInfo::setCursorRecorder({}); // the default recorder
    m_source->setCurrentCursor(cursor(kStrange));
    const KesCursorInfoPtr unknown = KesCursorInfo::currentCursorInfo();
    ASSERT_TRUE(unknown->fingerprint());
    // The activity record is one shared instance that the fixture does not reset, so the test
    // looks up its own key instead of counting entries.
    EXPECT_EQ(KesActivity::sharedInstance().cursors().value(unknown->fingerprint()->description()),
              QStringLiteral("org.example.Editor"));

    m_source->setCurrentCursor(cursor(kArrow));
    const KesCursorInfoPtr arrow = KesCursorInfo::currentCursorInfo();
    ASSERT_TRUE(arrow->fingerprint());
    EXPECT_FALSE(KesActivity::sharedInstance().cursors().contains(arrow->fingerprint()->description()));
}

TEST_F(KesCursorInfoTest, ACursorWithoutAUsableImageIsNeitherRecordedNorSaved)
{
    m_defaults->setBool(true, "SaveCursors");
    // Files that turning the setting on may bring must be there before the list is taken, or they
    // would count against the cases below.
    kestest::pumpFor(50);
    const QStringList before = savedFiles();
    platform::CursorImage huge;
    // The pixels are never filled in, so the outcome cannot rest on them: the size of 96 by 96 has
    // to rule the image out.
    huge.representations.append(QImage(96, 96, QImage::Format_ARGB32_Premultiplied));
    for (const std::optional<platform::CursorImage> &current :
         {std::optional<platform::CursorImage>(), std::optional(platform::CursorImage()),
          std::optional(huge)}) {
        m_source->setCurrentCursor(current);
        const KesCursorInfoPtr info = KesCursorInfo::currentCursorInfo();
        EXPECT_FALSE(info->fingerprint());
        EXPECT_EQ(info->description(), "???");
    }
    // A late write would slip past the comparison below without this wait.
    kestest::pumpFor(50);
    EXPECT_TRUE(m_recorded.isEmpty());
    EXPECT_EQ(savedFiles(), before);
}

// Of "checkers/seen in a game" only "checkers" becomes the classification. The two keys that are
// no usable fingerprints must leave no trace in the table.
TEST_F(KesCursorInfoTest, ConfigurationEntriesClassifyByThePartBeforeTheSlashAndStayAfterRemoval)
{
    const QString strange = XVCursorFingerprint::fingerprintWithCursor(cursor(kStrange))->standardString();
    const QString hand = XVCursorFingerprint::fingerprintWithCursor(cursor(kHand))->standardString();
    writeCursorsResource({{strange, "checkers/seen in a game"},
                          {hand, "configured-hand"},
                          {"not a fingerprint", "ignored"},
                          {":AwUA1:", "ignored"}});
    reload();
    EXPECT_EQ(classify(cursor(kStrange)), "checkers");
    // The theme's own cursor is known exactly and wins over a configured near match.
    EXPECT_EQ(classify(cursor(kHand)), "pointing-hand");
    for (const auto &[fingerprint, classification] : KesCursorInfo::classificationTable())
        EXPECT_NE(classification, "ignored");

    // A setting of the same name adds entries; a later change that drops them leaves them in the table.
    const QStringList resizeLike = withPixel(kResize, 0, 0, '#');
    const platform::CursorImage user = cursor({"#.#", "###", "#.#", "#.#"});
    // Here the value has no slash, so all of it is the classification.
    m_defaults->setObject(
        QVariantMap{{XVCursorFingerprint::fingerprintWithCursor(user)->standardString(), "user"}}, "Cursors");
    reload();
    EXPECT_EQ(classify(user), "user");
    // Drops the setting, and the next line empties the resource, so after the reload only the
    // table itself can still know these two cursors.
    m_defaults->setObject(QVariant(), "Cursors");
    writeCursorsResource({});
    reload();
    EXPECT_EQ(classify(user), "user");
    EXPECT_EQ(classify(cursor(kStrange)), "checkers");
    // One extra pixel in the top left corner keeps this a near match of the theme's resize cursor.
    EXPECT_EQ(classify(cursor(resizeLike)), "resize");
}

// A name reads classification, two-digit index, digest, label. For the aliased cursor the test
// cuts "arrow 00 ", nine characters, off the arrow's file name and expects the rest, digest and
// label, again under "other".
TEST_F(KesCursorInfoTest, SavedCursorsAreNamedByClassificationIndexDigestAndLabel)
{
    m_defaults->setBool(true, "SaveCursors");
    reload();
    ASSERT_TRUE(kestest::pumpUntil([&] { return QDir(cursorsFolder() + "/beam").exists(); }));
    // The beam folder appearing does not mean that the other cursors are written yet.
    kestest::pumpFor(50);

    const QStringList beams = QDir(cursorsFolder() + "/beam").entryList(QDir::Files);
    ASSERT_EQ(beams.size(), 1);
    QFile file(cursorsFolder() + "/beam/" + beams[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    // The digest is taken over the PNG file's bytes, not the pixels. Plain base64 may contain a
    // slash, which would split the file name; the URL-safe alphabet has none.
    const QString digest = XVDataEncoding::xv_urlSafeBase64String(XVSHA1(png)).left(6);
    EXPECT_EQ(beams[0], "beam 00 " + digest + " standard.png");
    QImage saved;
    ASSERT_TRUE(saved.loadFromData(png, "PNG"));
    EXPECT_EQ(saved.convertToFormat(QImage::Format_ARGB32_Premultiplied), cursor(kBeam).representations[0]);
    // The aliased cursor is saved under its own classification with the same image.
    EXPECT_TRUE(QFile::exists(cursorsFolder() + "/other/other 00 " +
                              QDir(cursorsFolder() + "/arrow").entryList(QDir::Files).value(0).mid(9)));

    // Saving the same cursor again replaces its file.
    reload();
    kestest::pumpFor(50);
    // The same bytes give the same digest, and the index stays 00 instead of moving on to 01.
    EXPECT_EQ(QDir(cursorsFolder() + "/beam").entryList(QDir::Files), beams);
}

TEST_F(KesCursorInfoTest, FileNamePartsFromOtherProgramsCannotLeaveTheCursorsFolder)
{
    m_defaults->setBool(true, "SaveCursors");
    reload();
    kestest::pumpFor(50);
    m_workspace->launch(application(5000, "../../../escaped/x y\n"));
    m_workspace->activate(5000);
    m_source->setCurrentCursor(cursor(kStrange));
    // Asked for its side effect: the unknown cursor is saved with the frontmost application's
    // identifier as label, although the fixture has replaced the recorder.
    KesCursorInfo::currentCursorInfo();
    KesCursorInfo::saveCursor(cursor(kStrange), "../../up", "label");
    kestest::pumpFor(50);

    for (const QString &file : savedFiles()) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(file.startsWith("Kestrix/Cursors/"));
        // Two slashes for "Kestrix/Cursors/" and one between the classification's folder and the
        // file; a slash let through from a name would add another.
        EXPECT_EQ(file.count('/'), 3);
        EXPECT_FALSE(file.contains("/."));
    }
    const QStringList unknown = QDir(cursorsFolder() + "/unknown").entryList(QDir::Files);
    ASSERT_EQ(unknown.size(), 1);
    EXPECT_TRUE(unknown[0].startsWith("unknown 00 "));
    // In "../../../escaped/x y" and its newline, the first dot, each slash, the space and the
    // newline become one underscore each, while the other dots stay.
    EXPECT_TRUE(unknown[0].endsWith(" _._.._.._escaped_x_y_.png"));
    EXPECT_EQ(QDir(cursorsFolder() + "/_._.._up").entryList(QDir::Files).size(), 1);
}

// Each character that is not kept turns into one underscore, a leading dot does too, and an empty
// text gives "_" so that a path part is never empty. The accented letter is one QChar, hence one
// underscore and not two.
TEST(KesCursorInfoNames, SafeFileNameComponents)
{
    const struct {
        const char *text;
        const char *safe;
    } cases[] = {
        {"org.gnome.TextEditor", "org.gnome.TextEditor"},
        {"pointing-hand", "pointing-hand"},
        {"", "_"},
        {"..", "_."},
        {".hidden", "_hidden"},
        {"a/b\\c", "a_b_c"},
        {"x y\tz\n", "x_y_z_"},
        {"caf\u00e9", "caf_"},
        {"nul\0byte", "nul"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KesCursorInfo::safeFileNameComponent(QString::fromUtf8(c.text)), QString::fromUtf8(c.safe));
    }
    // The table's "nul" row ends at its zero byte when read as a C string, so a real zero
    // character has to be built here.
    EXPECT_EQ(KesCursorInfo::safeFileNameComponent(QString(QChar(0)) + "x"), "_x");
    // Long names are cut to 64 characters.
    EXPECT_EQ(KesCursorInfo::safeFileNameComponent(QString(300, 'a')).size(), 64);
}

} // namespace
