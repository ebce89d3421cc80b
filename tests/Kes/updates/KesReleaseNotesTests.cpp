/*
 * Checks release notes on their way from the feed's HTML to the sheet the user reads. The
 * preprocessing tests give HTML strings in and search the string that comes back. The browser
 * tests hand links and images straight to the widget without that step, so the widget has to
 * refuse them on its own. The sheet tests put a real updates controller behind the view, report an
 * update through the fake updater and its driver, and then read the titles, buttons and notes.
 */
#include "Kes/updates/KesPrefsReleaseNotesViewController.h"

#include "Kes/updates/KesReleaseNotesBrowser.h"
#include "Kes/updates/KesReleaseNotesHtml.h"
#include "Kes/updates/KesUpdatesController.h"
#include "KesFakeUpdater.h"
#include "TestSupport.h"
#include "TestTlsServer.h"
#include "XVKit/XVDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Gives the view its updates controller, which the fixture fills in before a view is made. The
// remaining answers are empty or fixed.
class NotesServices : public KesPrefsServices {
public:
    QString prefsAccessibilityInfoText() const override { return QString(); }
    QString prefsAccessibilityInfoSymbol() const override { return QString(); }
    QAction *prefsDebugConsoleMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsDeveloperSettingsMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsIconPickerMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsQuitMenuItem(QObject *parent) override { return new QAction(parent); }
    void prefsOpenSoftwareUpdate() override {}
    std::shared_ptr<const KesLayoutSnapshot> prefsLayoutSnapshot() const override { return nullptr; }
    QList<KesActionProviderPtr> prefsActionProviders() const override { return {}; }
    KesActionProviderPtr prefsActionProviderWithIdentifier(const QString &) const override { return nullptr; }
    KesLayoutEditResultPtr prefsApplyLayoutEdit(const KesLayoutEditConstPtr &, KesErrorPtr *) override
    {
        return nullptr;
    }
    KesResolvedActionItemPtr prefsResolvedActionItemWithLayoutItemIdentifier(const QString &) const override
    {
        return nullptr;
    }
    std::shared_ptr<KesExtensionUpdating> prefsExtensionUpdater() const override { return nullptr; }
    bool prefsICloudSyncEnabled() const override { return false; }
    void prefsSetICloudSyncEnabled(bool) override {}
    std::optional<QString> prefsICloudUnavailableMessage() const override { return std::nullopt; }
    double prefsCleanupHorizonSeconds() const override { return 2592000; }
    std::shared_ptr<KesUpdatesController> prefsUpdatesController() const override { return controller; }

    std::shared_ptr<KesUpdatesController> controller;
};

// Returns the class attribute of the element with the given id. It finds the id, goes back to the
// opening bracket, cuts the tag out up to its closing bracket and reads the value after class=",
// which is 7 characters long. For the newer entry below at build 1234 that gives "entry
// kes-newer-version". A tag without the attribute gives an empty string. The id must be present
// and in double quotes.
QString classOf(const QString &html, const QString &id)
{
    const qsizetype at = html.indexOf(QStringLiteral("id=\"%1\"").arg(id));
    const qsizetype tagStart = html.lastIndexOf(u'<', at);
    const QString tag = html.mid(tagStart, html.indexOf(u'>', at) - tagStart);
    const qsizetype classAt = tag.indexOf(QStringLiteral("class=\""));
    return classAt < 0 ? QString() : tag.mid(classAt + 7, tag.indexOf(u'"', classAt + 7) - classAt - 7);
}

TEST(KesReleaseNotesHtmlTest, MarksVersionsAgainstTheRunningBuild)
{
    // Measured against build 1234 there is an equal, a larger and a smaller version, and one that
    // is not a number. Only the newer entry already has a class, which shows whether existing
    // classes survive.
    const QString notes = QStringLiteral("<div id=\"same\" data-kes-version=\"1234\">a</div>"
                                         "<div id=\"newer\" class=\"entry\" data-kes-version=\"1300\">b</div>"
                                         "<div id=\"older\" data-kes-version=\"999\">c</div>"
                                         "<div id=\"bad\" data-kes-version=\"12x\">d</div>");
    struct Case {
        qint64 build;
        const char *id;
        const char *classes;
    };
    // A new class is added after those already there. "12x" gets no mark at all; reading just its
    // digits would make it 12 and so older. With build 0 nothing is marked, yet the written class
    // "entry" stays.
    for (const Case &c : QList<Case>{{1234, "same", "kes-installed-version"},
                                     {1234, "newer", "entry kes-newer-version"},
                                     {1234, "older", "kes-older-version"},
                                     {1234, "bad", ""},
                                     {0, "same", ""},
                                     {0, "newer", "entry"}}) {
        SCOPED_TRACE(std::string(c.id) + " at build " + std::to_string(c.build));
        EXPECT_EQ(classOf(KesReleaseNotesHtml::preprocess(notes, c.build), QString::fromUtf8(c.id)),
                  QString::fromUtf8(c.classes));
    }
}

TEST(KesReleaseNotesHtmlTest, WritesDatesForTheLocale)
{
    // A fixed locale makes the expected dates independent of the machine's language.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        const char *attribute;
        const char *shown;
    };
    // Half past eleven at night with an offset of minus two hours is 01:30 UTC on the next day,
    // hence Mar 6. A date without a time is accepted too. An attribute that is no date, or is
    // empty, leaves the author's text in place.
    for (const Case &c : QList<Case>{{"2024-03-05T00:00:00Z", "Mar 5, 2024"},
                                     {"2024-03-05T23:30:00-02:00", "Mar 6, 2024"},
                                     {"2024-03-05", "Mar 5, 2024"},
                                     {"not a date", "as written"},
                                     {"", "as written"}}) {
        SCOPED_TRACE(c.attribute);
        const QString html =
            KesReleaseNotesHtml::preprocess(QStringLiteral("<p><span data-date=\"%1\">as written</span></p>")
                                                .arg(QString::fromUtf8(c.attribute)),
                                            1234, english);
        // The search includes the bracket before and the closing tag after the date, so it fails
        // if some of the old text stays beside the new.
        EXPECT_TRUE(html.contains(QStringLiteral(">%1</span>").arg(QString::fromUtf8(c.shown))))
            << html.toStdString();
    }
}

TEST(KesReleaseNotesHtmlTest, KeepsNothingThatRunsLoadsOrLeavesTheWeb)
{
    // The sample mixes harmless text with things to be dropped. The install link carries an https
    // address in its query, so a test for "https" anywhere in the link would let it through; the
    // scheme at the front has to decide. The script link has a leading space and mixed case for
    // the same reason.
    const QString html = KesReleaseNotesHtml::preprocess(
        QStringLiteral(
            "<h2 onclick=\"x()\">New</h2><script>alert(1)</script><style>p{}</style>"
            "<img src=\"https://example.invalid/a.png\"><iframe src=\"file:///etc/passwd\"></iframe>"
            "<p style=\"background:url(file:///etc/passwd)\">text <!-- note -->"
            "<a id=\"web\" href=\"https://example.invalid/news\">web</a>"
            "<a id=\"plain\" href=\"http://example.invalid/\">plain</a>"
            "<a id=\"install\" href=\"kestrix://install?url=https://example.invalid/x\">install</a>"
            "<a id=\"file\" href=\"file:///etc/passwd\">file</a>"
            "<a id=\"js\" href=\" JavaScript:alert(1)\">js</a>"
            "<a id=\"relative\" href=\"notes.html\">relative</a></p>"),
        1234);
    // Compared without regard to case, so a tag or scheme that survives in another spelling is
    // found as well.
    for (const char *gone : {"onclick", "<script", "alert(1)</script>", "<style", "<img", "<iframe",
                             "style=", "kestrix:", "file:", "JavaScript:", "notes.html", "<!--"})
        EXPECT_FALSE(html.contains(QString::fromUtf8(gone), Qt::CaseInsensitive)) << gone << "\n"
                                                                                  << html.toStdString();
    // Both https and plain http links stay in the notes, with their addresses unchanged.
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://example.invalid/news\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"http://example.invalid/\"")));
    EXPECT_TRUE(html.contains(QStringLiteral(">install</a>"))) << "the text stays, the link goes";
    EXPECT_EQ(KesReleaseNotesHtml::preprocess(QString(), 1234), QString());
}

/// Clicks the middle of the first character of the anchor text in the browser.
void clickText(KesReleaseNotesBrowser &browser, const QString &text)
{
    QTextCursor cursor = browser.document()->find(text);
    // A fatal assertion in a helper leaves only the helper. The calling test goes on and fails at
    // its own checks.
    ASSERT_FALSE(cursor.isNull()) << text.toStdString();
    // The cursor is set behind the first character, so its rectangle is the thin caret between the
    // first and second one. Two pixels to the left of that lies inside the first character, and so
    // on the link.
    cursor.setPosition(cursor.selectionStart() + 1);
    const QRect rect = browser.cursorRect(cursor);
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, rect.center() - QPoint(2, 0));
}

TEST(KesReleaseNotesBrowserTest, OpensOnlyWebLinks)
{
    QList<QUrl> opened;
    // The callback takes the place of opening a link, so the test sees exactly which addresses
    // would have left the application.
    KesReleaseNotesBrowser browser([&](const QUrl &url) { opened << url; });
    browser.resize(500, 300);
    browser.setHtml(
        QStringLiteral("<p><a href=\"kestrix://install?url=https://example.invalid/x\">INSTALL</a></p>"
                       "<p><a href=\"file:///etc/passwd\">LOCALFILE</a></p>"
                       "<p><a href=\"https://example.invalid/news\">WEBPAGE</a></p>"));
    browser.show();
    // Clicks need a window that is really laid out; before that the positions of the text are not
    // reliable.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    // A text browser that follows a link replaces its own content. Comparing the page before and
    // after the clicks shows that none of the three links did this.
    const QString before = browser.toHtml();
    for (const char *text : {"INSTALL", "LOCALFILE", "WEBPAGE"})
        clickText(browser, QString::fromUtf8(text));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/news"))});
    EXPECT_EQ(browser.toHtml(), before) << "the notes keep their page";
}

TEST(KesReleaseNotesBrowserTest, LoadsNoImageFromAnywhere)
{
    // The server really offers the picture, and the local file really exists. A missing image can
    // then only mean that the browser refused it, not that there was nothing to load.
    kestest::TestTlsServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::red);
    const QString folder = kestest::makeTempDir();
    ASSERT_TRUE(png.save(folder + QStringLiteral("/local.png")));
    QFile file(folder + QStringLiteral("/local.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    server.setAnswer(QStringLiteral("/remote.png"), {file.readAll(), "image/png"});

    KesReleaseNotesBrowser browser;
    // With this search path even the bare name local.png could be found, so the relative form has
    // to be refused as well.
    browser.setSearchPaths({folder});
    const QUrl remote = server.url(QStringLiteral("/remote.png"));
    const QUrl local = QUrl::fromLocalFile(folder + QStringLiteral("/local.png"));
    browser.setHtml(QStringLiteral("<p><img src=\"%1\"><img src=\"%2\"><img src=\"local.png\"></p>")
                        .arg(remote.toString(), local.toString()));
    browser.resize(300, 200);
    browser.show();
    // Gives a load that was started in the background time to reach the server before the request
    // list is examined.
    kestest::pumpFor(300);
    for (const QUrl &url : {remote, local, QUrl(QStringLiteral("local.png"))}) {
        SCOPED_TRACE(url.toString().toStdString());
        // Each address is checked from both sides: the document holds no picture for it, and the
        // browser has noted it as refused.
        EXPECT_TRUE(browser.document()->resource(QTextDocument::ImageResource, url).isNull());
        EXPECT_TRUE(browser.refusedResources().contains(url));
    }
    EXPECT_EQ(server.requests(), QStringList{});
}

// Holds the fake updater and a controller built anew for each test. A test changes the state
// through the updater and reads the result from the view.
class KesReleaseNotesViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A found version or feed override left in the defaults could alter how the new controller
        // starts or answers, so they are removed before it is created.
        for (const QString &key :
             {KesUpdatesController::LastUpdateFoundVersionKey, KesUpdatesController::LastUpdateInfoDateKey,
              KesUpdatesController::AppcastOverrideURLKey})
            XVDefaults::defaults().removeObjectForKey(key);
        KesUpdatesController::Environment environment;
        environment.makeUpdater = [this] {
            return updater;
        };
        environment.buildNumber = [] {
            return qint64(1234);
        };
        environment.shortVersion = [] {
            return QStringLiteral("5.1");
        };
        environment.displayName = [] {
            return QStringLiteral("Kestrix");
        };
        environment.openUrl = [](const QUrl &) {
        };
        services.controller = KesUpdatesController::create(environment);
    }

    std::shared_ptr<KesFakeUpdater> updater = std::make_shared<KesFakeUpdater>();
    NotesServices services;
};

TEST_F(KesReleaseNotesViewTest, ShowsTheFoundUpdateAndFollowsItsStatus)
{
    QList<QUrl> opened;
    // The view is made before an update exists. The texts checked below must therefore arrive by
    // following the controller's status, not by being read once at construction.
    KesPrefsReleaseNotesViewController view(services, [&](const QUrl &url) { opened << url; });
    int dismissed = 0;
    view.setDismissHandler([&] { ++dismissed; });
    auto found = std::make_shared<KesAppcastItem>();
    found->versionString = QStringLiteral("1300");
    found->displayVersionString = QStringLiteral("5.2");
    found->itemDescription =
        QStringLiteral("<h2>What's new</h2><ul><li>Faster popup</li>"
                       "<li>See <a href=\"https://example.invalid/news\">the news</a></li></ul>"
                       "<p>Released <span data-date=\"2024-03-05T00:00:00Z\">soon</span></p>");
    // Dismiss ends the updater's question while the controller keeps the item, so the view can
    // offer it.
    EXPECT_EQ(updater->findUpdate(found, false), KesUpdateChoice::Dismiss);

    EXPECT_EQ(view.titleTextField()->text(), QStringLiteral("Kestrix Update Available"));
    // The longer wording names the running version too, which is the 5.1 from the environment.
    EXPECT_EQ(view.infoTextField()->text(), QStringLiteral("Kestrix 5.2 is now available (you have 5.1)."));
    EXPECT_EQ(view.actionButton()->text(), QStringLiteral("Install Update"));
    EXPECT_EQ(view.notNowButton()->text(), QStringLiteral("Not Now"));
    // Heading, list items and paragraph each become a line. The word "soon" has given way to the
    // date, which shows that the notes went through the preprocessing on their way to the page.
    EXPECT_EQ(view.releaseNotesView()->toPlainText().trimmed(),
              QStringLiteral("What's new\nFaster popup\nSee the news\nReleased Mar 5, 2024"));

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Kept beside the test binary, as the settings kit's screenshots are, to be looked at.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    const QImage shot = view.grab().toImage();
    ASSERT_TRUE(shot.save(folder + QStringLiteral("/release-notes.png")));
    // A grabbed image is measured in device pixels and the view in logical ones. At a ratio of 2,
    // a view 500 wide gives an image 1000 wide.
    EXPECT_EQ(shot.size(), view.size() * view.devicePixelRatio());

    // A finished download while the sheet shows turns the button into "Relaunch".
    updater->driver()->showReadyToInstallAndRelaunch([](KesUpdateChoice) {});
    EXPECT_EQ(view.actionButton()->text(), QStringLiteral("Relaunch"));
    EXPECT_EQ(view.titleTextField()->text(), QStringLiteral("Kestrix Update Ready"));

    // Closing the sheet by keyboard is not an answer to the updater: the dismissal is counted, but
    // the reply for the relaunch is still held and can be given later.
    QTest::keyClick(&view, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(services.controller->holdsUpdateReply());
    // The handler only counts, so the view is still open and takes a second key. Return presses
    // the action button, which uses up the held reply and dismisses once more.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(dismissed, 2);
    EXPECT_FALSE(services.controller->holdsUpdateReply()) << "Return is the relaunch";
}

// An item without a description must give an empty page and not keep or invent text, while the
// update can still be installed.
TEST_F(KesReleaseNotesViewTest, NoNotesLoadAnEmptyPage)
{
    KesPrefsReleaseNotesViewController view(services);
    auto found = std::make_shared<KesAppcastItem>();
    found->versionString = QStringLiteral("1300");
    updater->findUpdate(found, false);
    EXPECT_EQ(view.releaseNotesView()->toPlainText(), QString());
    EXPECT_EQ(view.actionButton()->text(), QStringLiteral("Install Update"));
}

} // namespace
