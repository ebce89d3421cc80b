// The browser helper on fakes: the table from the shipped macros, the choice among several instances of
// a browser, the page search in a window's tree, where each kind of URL goes, and the redacted form of
// addresses in logs.

#include "Kes/capture/KesBrowserHelper.h"
#include "Kes/capture/KesFileUrlCheck.h"
#include "Kes/capture/KesRedactedUrlDescription.h"
#include "Kes/shell/core/KesConfig.h"
#include "Platform/accessibility/fake/FakeAccessibility.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/workspace/fake/FakeWorkspace.h"
#include "TestSupport.h"
#include "XVKit/XVDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSemaphore>

namespace {

using platform::FakeAXElementRef;

// The helper's functions are static and share one environment, so the fixture replaces that
// environment for each test. Its closures read m_recent and m_settings when they are called, which
// lets a test fill these fields after SetUp.
class KesBrowserHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
        // The order matters: the browser table is built from the configuration, which in turn
        // reads the defaults replaced above. Reloading the table first would build it from the
        // previous test's state.
        KesConfig::resetForTesting();
        KesBrowserHelper::reloadBrowserTableForTesting();
        platform::Accessibility::setShared(m_ax);
        KesBrowserHelper::Environment env;
        env.workspace = m_workspace;
        env.recentlyActivePids = [this] {
            return m_recent;
        };
        // A setting counts as on when its name is in m_settings, whatever the key, so a test
        // switches one on by adding the name.
        env.boolSetting = [this](const QString &key) {
            return m_settings.contains(key);
        };
        KesBrowserHelper::setEnvironmentForTesting(env);
        m_workspace->setDefaultApplication("http", "firefox");
        // These two are the installed browsers. Opening with another id fails, even when the id
        // belongs to a real browser.
        m_workspace->setInstalled({"firefox", "Firefox", {}, "/usr/share/applications/firefox.desktop"});
        m_workspace->setInstalled({"chromium", "Chromium", {}, "/usr/share/applications/chromium.desktop"});
    }

    void TearDown() override
    {
        // The closures of the environment point into this fixture, so they are dropped before it
        // goes away.
        KesBrowserHelper::setEnvironmentForTesting({});
        platform::Accessibility::setShared(nullptr);
        XVDefaults::setDefaultsForTesting(nullptr);
    }

    // Opens and waits for the one completion on the open queue.
    QString open(const std::function<void(KesBrowserHelper::Completion)> &start)
    {
        QSemaphore done;
        // Shows up in the failure message when the wait runs out, and cannot be mistaken for the
        // empty string that means success.
        QString result = QStringLiteral("(no completion)");
        int calls = 0;
        start([&](const QString &error) {
            result = error;
            ++calls;
            // Released after both writes, because the completion may run on another thread: the
            // semaphore makes result and calls visible to the waiting test.
            done.release();
        });
        EXPECT_TRUE(done.tryAcquire(1, 5000));
        EXPECT_EQ(calls, 1);
        return result;
    }

    void launch(qint32 pid, const QString &id) { m_workspace->launch({pid, id, id, {}, false}); }

    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
    std::shared_ptr<platform::FakeAccessibility> m_ax = std::make_shared<platform::FakeAccessibility>();
    QList<qint32> m_recent;
    QSet<QString> m_settings;
};

TEST_F(KesBrowserHelperTest, TheTableComesFromTheShippedGroups)
{
    EXPECT_EQ(KesBrowserHelper::browserGroupNameForApp("firefox"), "firefox");
    // A browser is found by its short id as well as by its reverse-DNS id, and both lead to the
    // same group.
    EXPECT_EQ(KesBrowserHelper::browserGroupNameForApp("org.mozilla.firefox"), "firefox");
    EXPECT_EQ(KesBrowserHelper::browserGroupNameForApp("chromium"), "chromium");
    EXPECT_EQ(KesBrowserHelper::browserGroupNameForApp("com.google.Chrome"), "chromium");
    // Belongs to a known browser outside the two named groups, so it still counts as a browser.
    EXPECT_EQ(KesBrowserHelper::browserGroupNameForApp("org.gnome.Epiphany"), "other");
    EXPECT_TRUE(KesBrowserHelper::appIsKnownBrowser("org.kde.falkon"));
    EXPECT_FALSE(KesBrowserHelper::appIsKnownBrowser("org.gnome.TextEditor"));
    EXPECT_FALSE(KesBrowserHelper::appIsKnownBrowser(""));
    EXPECT_TRUE(KesBrowserHelper::appIsBrowserGroup("firefox-esr", "firefox"));
    EXPECT_FALSE(KesBrowserHelper::appIsBrowserGroup("chromium", "firefox"));
    // A browser is its own best choice. An application that is none falls back to the http default
    // that SetUp registered.
    EXPECT_EQ(KesBrowserHelper::bestBrowserFromApp("chromium"), "chromium");
    EXPECT_EQ(KesBrowserHelper::bestBrowserFromApp("org.gnome.TextEditor"), "firefox") << "the http default";
}

TEST_F(KesBrowserHelperTest, ChoosesTheInstanceTheUserWorksIn)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // One row for each rule. An expected value of 0 means that no particular process is chosen,
    // which is also the answer for a single instance.
    struct Case {
        const char *name;
        QList<qint32> instances;
        qint32 preferred;
        QList<qint32> recent;
        QList<platform::WindowListEntry> windows;
        QSet<QString> settings;
        qint32 expected;
    };
    // The rows follow the order in which the rules apply. Pid 99 is no instance, so the recent 12
    // is taken. Pid 7 heads the recent list but is the text editor, so 12 wins again. The window
    // of 12 is listed first but ends in 101 instead of 0, so 11 is chosen. Process 12 was launched
    // 20 seconds before 11. Switching targeting off beats even a preferred instance.
    const Case cases[] = {
        {"one instance needs no choice", {11}, 0, {11}, {}, {}, 0},
        {"the preferred instance wins", {11, 12}, 12, {11}, {}, {}, 12},
        {"a preferred pid that is no instance", {11, 12}, 99, {12}, {}, {}, 12},
        {"the most recently active", {11, 12}, 0, {7, 12, 11}, {}, {}, 12},
        {"the frontmost normal window",
         {11, 12},
         0,
         {},
         {{1, 12, QRect(0, 0, 9, 9), 101}, {2, 11, QRect(), 0}},
         {},
         11},
        {"the earliest launched", {11, 12, 13}, 0, {}, {}, {}, 12},
        {"targeting switched off", {11, 12}, 12, {12}, {}, {"DisableBrowserProcessTargeting"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh workspace for each row, so that processes, launch dates and windows of the row
        // before cannot decide this one.
        m_workspace = std::make_shared<platform::FakeWorkspace>();
        for (qint32 pid : c.instances)
            launch(pid, "chromium");
        launch(7, "org.gnome.TextEditor");
        m_workspace->setLaunchDate(11, t0.addSecs(20));
        m_workspace->setLaunchDate(12, t0);
        m_workspace->setWindows(c.windows);
        m_recent = c.recent;
        m_settings = c.settings;
        // Run again because the environment holds the workspace it was given: without this call
        // the helper would go on asking the one from the previous row.
        SetUp();
        m_recent = c.recent;
        m_settings = c.settings;
        EXPECT_EQ(KesBrowserHelper::interactivePidForApp("chromium", c.preferred), c.expected);
    }
}

TEST_F(KesBrowserHelperTest, FindsThePageOfAWindow)
{
    // window > toolbar > field ; window > group > web area (page) > paragraph
    const auto window = m_ax->makeElement("AXWindow", 5, "window");
    const auto toolbar = m_ax->makeElement("AXToolbar", 5, "toolbar");
    const auto address = m_ax->makeElement("AXTextField", 5, "address");
    const auto group = m_ax->makeElement("AXGroup", 5, "group");
    const auto page = m_ax->makeElement("AXWebArea", 5, "page");
    page->attributes.insert("AXURL", "https://example.com/a?b");
    // Present but empty, to show that an empty title is treated like a missing one and the
    // description is used.
    page->attributes.insert("AXTitle", "");
    page->attributes.insert("AXDescription", "Example page");
    const auto paragraph = m_ax->makeElement("AXStaticText", 5, "para");
    m_ax->appendChild(window, toolbar);
    m_ax->appendChild(toolbar, address);
    m_ax->appendChild(window, group);
    m_ax->appendChild(group, page);
    m_ax->appendChild(page, paragraph);
    // The link from the field up to its window gives the search a place to start, since the page
    // is not among the field's own ancestors.
    address->attributes.insert("AXWindow", platform::axVariantFromElement(window));

    const XVUIElementRef fromAddress = XVUIElement::initWithElement(address);
    // No application is registered for pid 0, so there is no focused element to help and the page
    // has to be found in the window's tree.
    XVUIElementRef found = KesBrowserHelper::pageWebAreaForElementOutsidePage(fromAddress, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->elementRef(), page);
    EXPECT_EQ(KesBrowserHelper::pageUrlOfWebArea(found), QUrl("https://example.com/a?b"));
    EXPECT_EQ(KesBrowserHelper::pageTitleOfWebArea(found), "Example page") << "the description stands in";

    // The focused element inside a nested page: its outermost web area.
    const auto frame = m_ax->makeElement("AXWebArea", 5, "frame");
    const auto inFrame = m_ax->makeElement("AXTextField", 5, "in-frame");
    // The frame sits inside the page: page > paragraph > frame > field. Going up from the focused
    // field meets the frame first, but the page around it is the one wanted.
    m_ax->appendChild(paragraph, frame);
    m_ax->appendChild(frame, inFrame);
    const auto app = m_ax->makeElement("AXApplication", 5, "app");
    app->attributes.insert("AXFocusedUIElement", platform::axVariantFromElement(inFrame));
    m_ax->setApplication(5, app);
    found = KesBrowserHelper::pageWebAreaForElementOutsidePage(fromAddress, 5);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->elementRef(), page);

    // A second page beside the first, with the focus outside both: ambiguous.
    const auto second = m_ax->makeElement("AXWebArea", 5, "second");
    // Both pages now hang below the same group. Without a focused element to decide between them,
    // the search returns nothing rather than the first one it meets.
    m_ax->appendChild(group, second);
    EXPECT_FALSE(KesBrowserHelper::pageWebAreaForElementOutsidePage(fromAddress, 0));

    // Not an http page: no address (and so no title is taken by the event).
    page->attributes.insert("AXURL", "file:///home/user/page.html");
    EXPECT_FALSE(KesBrowserHelper::pageUrlOfWebArea(XVUIElement::initWithElement(page)));
    address->attributes.remove("AXWindow"); // the window holds the field: no cycle left behind
}

TEST_F(KesBrowserHelperTest, AWindowTooLargeToSearchGivesNoPage)
{
    const auto window = m_ax->makeElement("AXWindow", 5, "window");
    auto parent = window;
    for (int i = 0; i < 600; ++i) { // a chain deeper than the search's limit
        const auto child = m_ax->makeElement("AXGroup", 5, QStringLiteral("g%1").arg(i));
        m_ax->appendChild(parent, child);
        parent = child;
    }
    const auto page = m_ax->makeElement("AXWebArea", 5, "page");
    // The page is a direct child of the window but comes after the chain of 600 groups. Once the
    // search reaches its limit it gives no page at all, however near the page is.
    m_ax->appendChild(window, page);
    EXPECT_FALSE(KesBrowserHelper::pageWebAreaForElementOutsidePage(XVUIElement::initWithElement(window), 0));
}

TEST_F(KesBrowserHelperTest, EachKindOfUrlGoesWhereItBelongs)
{
    // An empty URL still completes, with an error text. In all these calls the completion gets an
    // empty string on success.
    EXPECT_EQ(open([](auto done) { KesBrowserHelper::openUrl(QUrl(), true, done); }), "No URL to open");

    // A web address from an application that is no browser: the default browser's desktop entry.
    EXPECT_EQ(open([](auto done) {
                  KesBrowserHelper::openUrl(QUrl("https://example.com/"), "org.gnome.TextEditor", 0, false,
                                            true, done);
              }),
              "");
    // value() returns a default pair when nothing was opened, so a failure shows as a mismatch
    // instead of an index out of range. The list grows with each call, which is why the next check
    // looks at index 1.
    EXPECT_EQ(m_workspace->openedWithApplication().value(0),
              (QPair<QUrl, QString>(QUrl("https://example.com/"), "firefox")));

    // From a browser: that browser.
    EXPECT_EQ(open([](auto done) {
                  KesBrowserHelper::openUrl(QUrl("https://example.com/"), "chromium", 0, false, true, done);
              }),
              "");
    EXPECT_EQ(m_workspace->openedWithApplication().value(1).second, "chromium");

    // A browser that is not installed, and one that fails to start.
    EXPECT_EQ(open([](auto done) {
                  KesBrowserHelper::openUrlWithApp(QUrl("https://example.com/"), "vivaldi-stable", {}, 0,
                                                   false, true, done);
              }),
              "No app with bundle identifier 'vivaldi-stable'");
    // Stays set for the rest of the test. The calls after the next one do not meet it: an empty
    // URL is turned down earlier, and a mail address takes the other route.
    m_workspace->setOpenWithApplicationError("Failed to execute child process");
    EXPECT_EQ(open([](auto done) {
                  KesBrowserHelper::openUrlWithApp(QUrl("https://example.com/"), "firefox", {}, 0, false,
                                                   true, done);
              }),
              "Failed to execute child process");
    EXPECT_EQ(open([](auto done) {
                  KesBrowserHelper::openUrlWithApp(QUrl(), "firefox", {}, 0, false, true, done);
              }),
              "No URL to open");
    // The form without a completion reports through its return value instead.
    EXPECT_FALSE(KesBrowserHelper::openUrlWithApp(QUrl(), "firefox", {}, 0, false, true));

    // Anything else: the system's handler, never a browser.
    EXPECT_EQ(
        open([](auto done) { KesBrowserHelper::openUrl(QUrl("mailto:someone@example.com"), true, done); }),
        "");
    EXPECT_EQ(m_workspace->openedUrls(), QList<QUrl>{QUrl("mailto:someone@example.com")});
    // Three attempts reached a browser: the default one, the one the address came from, and the
    // one that failed to start, which the fake records too. The browser that is not installed, the
    // empty URLs and the mail address add nothing.
    EXPECT_EQ(m_workspace->openedWithApplication().size(), 3);
}

TEST_F(KesBrowserHelperTest, WithoutADefaultBrowserWebAddressesGoToTheSystemHandler)
{
    // An empty id takes back the default browser that SetUp registered.
    m_workspace->setDefaultApplication("http", "");
    EXPECT_EQ(open([](auto done) {
                  // The plus sign in the query has to reach the handler unchanged, as the list of
                  // opened URLs shows below.
                  KesBrowserHelper::openUrl(QUrl("https://example.com/?q=a+b"), "org.gnome.TextEditor", 0,
                                            false, true, done);
              }),
              "");
    EXPECT_EQ(open([](auto done) {
                  // An empty application id is not reported as a browser that is not installed;
                  // the address goes to the system's handler as well.
                  KesBrowserHelper::openUrlWithApp(QUrl("https://example.org/"), "", {}, 0, false, true,
                                                   done);
              }),
              "");
    EXPECT_EQ(m_workspace->openedUrls(),
              (QList<QUrl>{QUrl("https://example.com/?q=a+b"), QUrl("https://example.org/")}));
    EXPECT_TRUE(m_workspace->openedWithApplication().isEmpty());

    // When the handler cannot start either, the error says so.
    m_workspace->setOpenUrlResult(false);
    EXPECT_EQ(open([](auto done) {
                  KesBrowserHelper::openUrl(QUrl("https://example.net/"), "org.gnome.TextEditor", 0, false,
                                            true, done);
              }),
              "No application could open the URL");
}

TEST_F(KesBrowserHelperTest, FilesThatWouldRunAreRevealedInstead)
{
    const QString dir = kestest::makeTempDir();
    // Writes the file and returns its URL. The permissions are changed after closing, and the
    // owner's execute bit is added to those the file already has.
    auto write = [&](const QString &name, const QByteArray &data, bool executable = false) {
        QFile file(dir + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return QUrl::fromLocalFile(file.fileName());
    };
    const QUrl document = write("notes.txt", "just some notes\n");
    // The name says text, but the first line makes it a script, so a check of the extension alone
    // would let it through.
    const QUrl script = write("notes2.txt", "#!/bin/sh\nrm -rf ~\n");
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the E of "ELF" would become part of the escape.
    const QUrl program = write("tool",
                               "\x7f"
                               "ELF\x02\x01\x01",
                               true);
    const QUrl entry = write("evil.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c 'echo hi'\n");
    const QUrl jar = write("app.jar", "PK\x03\x04");
    // The link has a document's name and points to the script, so the check has to judge the
    // target and not the name of the link.
    QFile::link(dir + "/notes2.txt", dir + "/link.pdf");
    const QUrl link = QUrl::fromLocalFile(dir + "/link.pdf");

    struct Case {
        const char *name;
        QUrl url;
        bool document;
    };
    // A folder counts as a document although its permissions carry execute bits. So does a missing
    // file: there is nothing in it to run, and opening it is left to the handler.
    const Case cases[] = {
        {"a text document", document, true},
        {"a script named like a document", script, false},
        {"an executable", program, false},
        {"a desktop entry", entry, false},
        {"a Java archive", jar, false},
        {"a link to a script", link, false},
        {"a folder", QUrl::fromLocalFile(dir), true},
        {"a missing file", QUrl::fromLocalFile(dir + "/missing.txt"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A failing row also prints the detected type, which tells a wrong detection from a wrong
        // decision.
        EXPECT_EQ(KesFileUrlCheck::opensAsDocument(c.url), c.document)
            << KesFileUrlCheck::mimeTypeOfTarget(c.url).toStdString();
    }

    // The completion gets no error here: showing the desktop entry in its folder counts as
    // success, and the document after it is the first URL that is really opened.
    EXPECT_EQ(open([&](auto done) { KesBrowserHelper::openUrl(entry, true, done); }), "");
    EXPECT_EQ(m_workspace->revealedFiles(), QStringList{entry.toLocalFile()});
    EXPECT_TRUE(m_workspace->openedUrls().isEmpty()) << "never opened";
    EXPECT_EQ(open([&](auto done) { KesBrowserHelper::openUrl(document, true, done); }), "");
    EXPECT_EQ(m_workspace->openedUrls(), QList<QUrl>{document});
}

TEST(KesRedactedUrlDescription, MasksTheAddress)
{
    const std::pair<QString, QString> cases[] = {
        {"", "(none)"},
        {"https://www.example.com/private/path?token=1", "https://w**.e******.c**/… (44 chars)"},
        {"https://example.com", "https://e******.c** (19 chars)"},
        {"http://a.b.io#frag", "http://a.b.i*/… (18 chars)"},
        {"mailto:someone@example.com", "mailto:… (26 chars)"},
        {"not a url", "(unparseable) (9 chars)"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(KesRedactedUrlDescription(text), expected) << text.toStdString();
    // The browser helper's own function has to give the same form, so that its log lines mask
    // addresses in the same way.
    EXPECT_EQ(KesBrowserHelper::redactedUrlDescription("https://example.com"),
              "https://e******.c** (19 chars)");
}

} // namespace
