/*
 * Checks how kestrix.openUrl and kestrix.openTemplateUrl turn their arguments into an address and
 * where that address ends up. A fake workspace records the opens in separate lists: those through
 * a chosen application, plain opens, and files revealed. The browser helper is given this
 * workspace and a Firefox default, so web addresses have a known destination. Errors are read as
 * the message the script catches, and some also as a debug line.
 */
#include "Kes/runtime/api/KesLinkActions.h"

#include "Kes/capture/KesBrowserHelper.h"
#include "Platform/workspace/fake/FakeWorkspace.h"

#include "MethodsTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using methodstest::s;

namespace {

constexpr quint32 kShift = KesMethodsWrapper::kShift, kOption = KesMethodsWrapper::kOption;

class KesLinkActionsTests : public methodstest::MethodsFixture {
protected:
    void SetUp() override
    {
        MethodsFixture::SetUp();
        // The helper gets fixed answers in place of the desktop's: no recently active processes
        // and every setting off. With these, the default browser set below decides where a web
        // address goes.
        KesBrowserHelper::Environment env;
        env.workspace = m_workspace;
        env.recentlyActivePids = [] {
            return QList<qint32>();
        };
        env.boolSetting = [](const QString &) {
            return false;
        };
        KesBrowserHelper::setEnvironmentForTesting(env);
        m_workspace->setDefaultApplication(s("http"), s("firefox"));
        m_workspace->setInstalled(
            {s("firefox"), s("Firefox"), {}, s("/usr/share/applications/firefox.desktop")});
        m_workspace->setInstalled(
            {s("chromium"), s("Chromium"), {}, s("/usr/share/applications/chromium.desktop")});
    }
    void TearDown() override
    {
        // An empty environment replaces the one that holds this test's workspace.
        KesBrowserHelper::setEnvironmentForTesting({});
        MethodsFixture::TearDown();
    }

    /// The call's outcome ("" once settled, else the message it threw or was rejected with).
    QString open(const QString &call, quint32 modifiers = 0)
    {
        // Awaiting the call lets one catch cover both an immediate throw and a later rejection.
        return resultText(runHolding(
            s("try { await %1; return ''; } catch (e) { return e.message; }").arg(call), modifiers));
    }
    /// The encoded address and the application of the latest open through a chosen application.
    QString lastOpenedWith()
    {
        // Only opens through a chosen application are looked at, so a plain open such as a mailto
        // address leaves this answer unchanged.
        const auto opened = m_workspace->openedWithApplication();
        return opened.isEmpty()
                   ? s("")
                   : QString::fromUtf8(opened.last().first.toEncoded()) + s(" with ") + opened.last().second;
    }

    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
};

} // namespace

TEST_F(KesLinkActionsTests, UrlsComeFromStringsAndObjectsAndMustHaveASchemeAndAHost)
{
    // An object's url is used when it is not empty, even if href is also there; an empty url falls
    // back to href. A value that is not text gives no address. The plus sign in the href "a+b"
    // comes out as an encoded space, "a%20b".
    struct Case {
        QVariant value;
        const char *url; // "" for none
    } cases[] = {
        {s("https://example.com/a?b=c"), "https://example.com/a?b=c"},
        {QVariantMap{{s("url"), s("")}, {s("href"), s("https://example.com/a+b")}},
         "https://example.com/a%20b"},
        {QVariantMap{{s("url"), s("mailto:x@example.com")}, {s("href"), s("https://example.com/")}},
         "mailto:x@example.com"},
        {QVariantMap{{s("href"), 5}}, ""},
        {s("not a url at all"), ""},
        {5, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<QUrl> url = KesLinkActions::urlFromValue(c.value);
        EXPECT_EQ(url ? QString::fromUtf8(url->toEncoded()) : s(""), s(c.url));
    }
    // A web address needs both parts: the first has no scheme and the second no host. A mailto
    // address passes although it has no host.
    EXPECT_FALSE(KesLinkActions::isOpenableUrl(QUrl(s("example.com/x"))));
    EXPECT_FALSE(KesLinkActions::isOpenableUrl(QUrl(s("https:///path"))));
    EXPECT_TRUE(KesLinkActions::isOpenableUrl(QUrl(s("mailto:x@example.com"))));

    EXPECT_EQ(open(s("kestrix.openUrl('example.com')")), s("openUrl: not a valid url"));
    // The log gives only the length, 11 for 'example.com', and not the address.
    EXPECT_EQ(hostLines(s("openUrl: ignoring")),
              QStringList{s("openUrl: ignoring invalid URL: <string of length 11>")});
    EXPECT_TRUE(m_workspace->openedUrls().isEmpty());
}

TEST_F(KesLinkActionsTests, EachUrlGoesWhereItBelongsAndSettlesTheCall)
{
    // The default application was set for http only, yet it also gets https addresses.
    EXPECT_EQ(open(s("kestrix.openUrl({url: 'https://example.com/'})")), s(""));
    EXPECT_EQ(lastOpenedWith(), s("https://example.com/ with firefox"));
    EXPECT_EQ(open(s("kestrix.openUrl('https://example.com/2', {app: 'chromium'})")), s(""));
    EXPECT_EQ(lastOpenedWith(), s("https://example.com/2 with chromium"));
    // A mailto address is not for a browser, so it goes to the workspace's plain open and appears
    // in the other list.
    EXPECT_EQ(open(s("kestrix.openUrl('mailto:x@example.com')")), s(""));
    EXPECT_EQ(m_workspace->openedUrls(), QList<QUrl>{QUrl(s("mailto:x@example.com"))});

    // Shift asks for a background tab whatever the options say.
    EXPECT_EQ(open(s("kestrix.openUrl('https://example.com/3', {backgroundTab: false})"), kShift), s(""));
    // backgroundTab=1 although the call passed false: the held key wins over the option. The tab
    // is in the background, but the browser is still activated.
    EXPECT_TRUE(hostLines(s("Opening URL")).last().endsWith(s("backgroundTab=1, activate=1")))
        << hostLines(s("Opening URL")).last().toStdString();

    // Kept for the end of the test, because each later open through an application would fail as
    // well.
    m_workspace->setOpenWithApplicationError(s("Failed to execute child process"));
    EXPECT_EQ(open(s("kestrix.openUrl('https://example.com/4')")), s("Failed to execute child process"));
    EXPECT_EQ(hostLines(s("openUrl error")),
              QStringList{s("openUrl error: Failed to execute child process")});
}

TEST_F(KesLinkActionsTests, AFileThatWouldRunNeedsTheScriptEntitlement)
{
    const QString dir = kestest::makeTempDir();
    // Writes a file into the temporary directory and returns its file URL, the form in which the
    // script passes it.
    const auto write = [&](const QString &name, const QByteArray &data) {
        QFile file(dir + s("/") + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return QUrl::fromLocalFile(file.fileName());
    };
    // A desktop entry with an Exec line starts a program when opened, unlike the text file below.
    const QUrl entry = write(s("evil.desktop"), "[Desktop Entry]\nType=Application\nExec=sh -c 'echo hi'\n");
    const QUrl document = write(s("notes.txt"), "just notes\n");
    EXPECT_EQ(open(s("kestrix.openUrl('%1')").arg(entry.toString())),
              s("openUrl: opening a program needs the 'script' entitlement"));
    // The refused file must not be opened and must not be shown in the file manager either.
    EXPECT_TRUE(m_workspace->openedUrls().isEmpty());
    EXPECT_TRUE(m_workspace->revealedFiles().isEmpty());
    EXPECT_EQ(open(s("kestrix.openUrl('%1')").arg(document.toString())), s(""));
    // Exactly one open is recorded, the text file's, which also shows that the earlier refusal
    // left nothing behind.
    EXPECT_EQ(m_workspace->openedUrls(), QList<QUrl>{document});
}

TEST_F(KesLinkActionsTests, TemplatesGetTheEncodedQuery)
{
    // In the first case clean reduces '  two   words ' to 'two words', and plus then writes the
    // space as '+', giving two+words. With Option held the query is put in quotes, encoded as %22,
    // and spaces become %20.
    struct Case {
        const char *call;
        quint32 modifiers;
        const char *opened;
    } cases[] = {
        {"kestrix.openTemplateUrl('https://example.com/s?q=***', '  two   words ', {clean: true, plus: "
         "true})",
         0, "https://example.com/s?q=two+words"},
        // Option quotes the query unless the options say otherwise.
        {"kestrix.openTemplateUrl('https://example.com/s?q=***', 'two words')", kOption,
         "https://example.com/s?q=%22two%20words%22"},
        {"kestrix.openTemplateUrl('https://example.com/s?q=***', 'two words', {verbatim: false})", kOption,
         "https://example.com/s?q=two%20words"},
        // One pass: both placeholders get the query, values are not searched again.
        {"kestrix.openTemplateUrl('https://example.com/{kestrix text}?q=***&hl={kestrix option lang}', "
         "'a&b ***', {options: {lang: 'de de'}})",
         0, "https://example.com/a%26b%20***?q=a%26b%20***&hl=de%20de"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(open(s(c.call), c.modifiers), s(""));
        EXPECT_EQ(lastOpenedWith(), s(c.opened) + s(" with firefox"));
    }
    EXPECT_TRUE(m_pasteboard->programWrites().isEmpty()) << "CopyOnSearch is off";

    // Copying puts the cleaned query itself on the clipboard; the nested calls are logged as well.
    EXPECT_EQ(
        open(
            s("kestrix.openTemplateUrl('https://example.com/s?q=***', ' a  b ', {clean: true, copy: true})")),
        s(""));
    // The clipboard gets 'a b' and not the encoded 'a%20b' that goes into the address.
    EXPECT_EQ(clipboardText(), s("a b"));
    // The earlier cases logged calls too, so only the last three lines are compared. The lengths
    // follow the query: 6 for ' a  b ', 3 once cleaned, and 29 for the finished address ending in
    // 'a%20b'. The nested copy gets no options, while the nested open gets those of the outer
    // call.
    EXPECT_EQ(
        hostLines(s("Script called")).mid(hostLines(s("Script called")).size() - 3),
        (QStringList{s("Script called 'openTemplateUrl' with arg 'https://example.com/s?q=***' and arg2 "
                       "'<string of length 6>'"),
                     s("Script called 'copyText' with arg '<string of length 3>' and arg2 '{}'"),
                     s("Script called 'openUrl' with arg '<string of length 29>' and arg2 "
                       "'{\"clean\":true,\"copy\":true}'")}));
    EXPECT_EQ(open(s("kestrix.openTemplateUrl(5, 'x')")), s("openTemplateUrl: template is not a string"));
}
