// A sign-in started from the sign-in box of the running program's action settings sheet completes against
// a loopback stand-in of a web service: the sheet waits, the user's default browser (a test one, set the
// way a desktop sets it) opens the service's page, the service sends the browser back to the program's
// callback, and the sheet shows the signed-in state with the account, the options of the signed-in state
// and "Sign Out".

#include "PrefsSheetsDesktopFixture.h"

#include <QRegularExpression>

namespace {

using namespace sheetsdesktop;

/// The service: its page "/authorize" sends the browser back to the redirect address it was given, with a
/// code and the state it got. Each request is printed as "GET <path and query>". For the user "hold" it
/// keeps the browser on its page instead, as a user who does not finish does, and prints the address it
/// would have sent it to as "HELD <url>".
const char kServiceScript[] = R"(
import http.server, sys, urllib.parse
class Service(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print('GET ' + self.path, flush=True)
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path != '/authorize' or 'redirect_uri' not in query:
            self.send_response(404)
            self.end_headers()
            return
        back = query['redirect_uri'][0] + '?' + urllib.parse.urlencode(
            {'code': 'c0de-' + query.get('login_hint', [''])[0], 'state': query.get('state', [''])[0]})
        if query.get('login_hint', [''])[0] == 'hold':
            print('HELD ' + back, flush=True)
            self.send_response(200)
            self.end_headers()
            self.wfile.write(b'Sign in here')
            return
        self.send_response(302)
        self.send_header('Location', back)
        self.end_headers()
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Service)
print('port %d' % server.server_address[1], flush=True)
server.serve_forever()
)";

class KesPrefsSheetsSignInDesktop : public PrefsSheetsDesktop {
protected:
    void SetUp() override
    {
        PrefsSheetsDesktop::SetUp();
        if (HasFatalFailure())
            return;
        m_service.setProcessChannelMode(QProcess::MergedChannels);
        m_service.start(s("/usr/bin/python3"), {s("-c"), s(kServiceScript)});
        ASSERT_TRUE(m_service.waitForStarted());
        ASSERT_TRUE(kestest::pumpUntil(
            [&] {
                m_serviceOutput += QString::fromUtf8(m_service.readAll());
                return m_serviceOutput.contains(QLatin1Char('\n'));
            },
            10000));
        m_port = m_serviceOutput.section(QLatin1Char('\n'), 0, 0).mid(5).toInt();
        ASSERT_GT(m_port, 0) << m_serviceOutput.toStdString();

        // The user's default browser: a desktop entry that fetches the page and follows its redirects.
        const QString browser =
            writeFile(s("browser.sh"), "#!/bin/sh\n"
                                       "echo \"$1\" >> \"$(dirname \"$0\")/visited.txt\"\n"
                                       "exec curl -s -L --max-redirs 3 -o \"$(dirname "
                                       "\"$0\")/page.html\" \"$1\"\n");
        QFile::setPermissions(browser,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(QDir().mkpath(m_kestrix.dataFolder() + s("/applications")));
        QFile entry(m_kestrix.dataFolder() + s("/applications/kestrix-test-browser.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(("[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + browser +
                     " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
                        .toUtf8());
        entry.close();
        ASSERT_TRUE(QDir().mkpath(m_kestrix.configFolder()));
        QFile defaults(m_kestrix.configFolder() + s("/mimeapps.list"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\nx-scheme-handler/http=kestrix-test-browser.desktop\n"
                       "x-scheme-handler/https=kestrix-test-browser.desktop\n");
    }

    void TearDown() override
    {
        PrefsSheetsDesktop::TearDown();
        m_service.kill();
        m_service.waitForFinished();
    }

    /// The address the service held back for the latest "hold" sign-in; empty until one is held.
    QString heldCallback()
    {
        const QStringList lines = serviceRequests().split(QLatin1Char('\n'));
        for (auto it = lines.crbegin(); it != lines.crend(); ++it)
            if (it->startsWith(QLatin1String("HELD ")))
                return it->mid(5).trimmed();
        return {};
    }

    /// What the program answers the browser for the address, as the browser would get it late.
    static QByteArray visitLate(const QString &url) { return kestest::runTool(s("curl"), {s("-s"), url}); }

    QString serviceRequests()
    {
        m_serviceOutput += QString::fromUtf8(m_service.readAll());
        return m_serviceOutput;
    }

    /// Installs the extension that signs in through the service, and closes the sheet the install opens.
    void installSignDemo()
    {
        const QString snippet = writeFile(
            s("signin.js"),
            QStringLiteral(
                "// #kestrix.name: Sign Demo\n"
                "// #kestrix.identifier: com.example.sign-demo\n"
                "// #kestrix.options:\n"
                "// #kestrix.  - identifier: username\n"
                "// #kestrix.    type: string\n"
                "// #kestrix.  - identifier: folder\n"
                "// #kestrix.    type: string\n"
                "exports.actions = [{title: 'Sign Demo', code: () => 'done'}];\n"
                "exports.auth = async (info, flow) => {\n"
                "    const values = await flow('http://127.0.0.1:%1/authorize',\n"
                "        {redirect_uri: info.redirect, login_hint: info.username}, ['code']);\n"
                "    return {secret: 'tok-' + values.code, label: info.username + '@service.test'};\n"
                "};\n")
                .arg(m_port)
                .toUtf8());
        ASSERT_TRUE(install(snippet));
        ASSERT_TRUE(windowsShown(2, 15000));
        closeSheet();
    }

    QProcess m_service;
    QString m_serviceOutput;
    int m_port = 0;
};

TEST_F(KesPrefsSheetsSignInDesktop, ASignInFromTheSheetCompletesAndTheSheetShowsItSignedIn)
{
    start();
    ASSERT_NO_FATAL_FAILURE(installSignDemo());
    openActionSettings(s("sign demo"));
    // Signed out: the prompt, the username, the button; the signed-in state's option is not shown.
    ASSERT_TRUE(showsText(s("Sign in to your Sign Demo account."))) << shownTexts().toStdString();
    EXPECT_FALSE(element("AXStaticText", s("folder"), 500));
    shoot(s("sheets-signin-signed-out"));
    const XVUIElementRef username = fieldBelow(s("username"));
    ASSERT_TRUE(username) << shownTexts().toStdString();
    click(username);
    type(s("ada"));
    click(element("AXButton", s("Sign In")));

    // The service's page opened in the browser, which came back to the program's callback.
    ASSERT_TRUE(showsText(s("You are signed in to Sign Demo."), 20000))
        << shownTexts().toStdString() << "\n"
        << serviceRequests().toStdString() << "\n"
        << m_kestrix.output().toStdString();
    shoot(s("sheets-signin-signed-in"));
    EXPECT_TRUE(showsText(s("ada@service.test")));
    // The status icons have artwork: the program found every symbol it drew (no placeholder).
    EXPECT_FALSE(m_kestrix.output().contains(s("Could not find symbol name")))
        << m_kestrix.output().toStdString();
    EXPECT_TRUE(element("AXButton", s("Sign Out")));
    EXPECT_TRUE(element("AXStaticText", s("folder"))) << "the signed-in state's option";
    EXPECT_FALSE(element("AXStaticText", s("username"), 500));
    const QString requests = serviceRequests();
    EXPECT_TRUE(requests.contains(s("GET /authorize?"))) << requests.toStdString();
    EXPECT_TRUE(requests.contains(s("login_hint=ada"))) << requests.toStdString();
    EXPECT_TRUE(QRegularExpression(s("state=[0-9a-f]{32}")).match(requests).hasMatch())
        << "the program's own state goes out: " << requests.toStdString();
    // The browser was left with the program's page, which shows no callback values.
    QFile page(m_kestrix.home() + s("/page.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray shown = page.readAll();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.contains("c0de-ada")) << shown.toStdString();

    // Closed and opened again, the sheet still shows the action signed in.
    closeSheet();
    openActionSettings(s("sign demo"));
    EXPECT_TRUE(showsText(s("You are signed in to Sign Demo."))) << shownTexts().toStdString();
    EXPECT_TRUE(element("AXButton", s("Sign Out")));
}

// A sign-in the user cancels, and one left waiting when the sheet goes (another install closes every
// settings sheet), end at once: the sheet is signed out and usable, and the service's answer arriving
// afterwards signs nobody in.
TEST_F(KesPrefsSheetsSignInDesktop, ACancelledOrAbandonedSignInIgnoresItsLateCallback)
{
    start();
    ASSERT_NO_FATAL_FAILURE(installSignDemo());
    openActionSettings(s("sign demo"));
    const XVUIElementRef username = fieldBelow(s("username"));
    ASSERT_TRUE(username) << shownTexts().toStdString();
    click(username);
    type(s("hold"));
    click(element("AXButton", s("Sign In")));
    ASSERT_TRUE(showsText(s("Waiting…"))) << shownTexts().toStdString();
    ASSERT_TRUE(kestest::pumpUntil([&] { return !heldCallback().isEmpty(); }, 15000))
        << serviceRequests().toStdString();
    const QString first = heldCallback();
    const XVUIElementRef close = element("AXButton", s("Close"));
    ASSERT_TRUE(close);
    EXPECT_FALSE(close->enabled()) << "Close waits for the sign-in";
    // So do Ctrl+W and the window manager's close (Alt+F4 in openbox): the sheet stays, waiting.
    key(s("ctrl+w"));
    key(s("alt+F4"));
    kestest::pumpFor(500);
    EXPECT_EQ(shownWindows(), 2);
    EXPECT_TRUE(showsText(s("Waiting…"), 1000)) << shownTexts().toStdString();
    shoot(s("sheets-signin-waiting"));

    // Cancel: the prompt and the button are back at once.
    click(element("AXButton", s("Cancel")));
    EXPECT_TRUE(showsText(s("Sign in to your Sign Demo account."), 3000)) << shownTexts().toStdString();
    EXPECT_TRUE(element("AXButton", s("Sign In"), 3000));
    EXPECT_TRUE(element("AXButton", s("Close"))->enabled());
    shoot(s("sheets-signin-cancelled"));
    visitLate(first);
    kestest::pumpFor(1000);
    closeSheet();
    openActionSettings(s("sign demo"));
    EXPECT_TRUE(showsText(s("Sign in to your Sign Demo account."))) << shownTexts().toStdString();
    EXPECT_FALSE(shownTexts().contains(s("You are signed in"))) << shownTexts().toStdString();

    // Waiting again, the sheet goes with every other settings sheet when another extension is installed.
    serviceRequests();
    m_serviceOutput.clear();
    click(element("AXButton", s("Sign In")));
    ASSERT_TRUE(showsText(s("Waiting…"))) << shownTexts().toStdString();
    ASSERT_TRUE(kestest::pumpUntil([&] { return !heldCallback().isEmpty(); }, 15000));
    const QString second = heldCallback();
    ASSERT_NE(second, first) << "each attempt has its own state";
    ASSERT_TRUE(install(writeFile(s("other.js"), "// #kestrix.name: Other\n"
                                                 "// #kestrix.identifier: com.example.other\n"
                                                 "exports.action = (input) => input.text;\n")));
    ASSERT_TRUE(kestest::pumpUntil([&] { return !shownTexts().contains(s("Waiting…")); }, 8000))
        << "the sheet is gone\n"
        << shownTexts().toStdString();
    visitLate(second);
    kestest::pumpFor(1000);
    openActionSettings(s("sign demo"));
    EXPECT_TRUE(showsText(s("Sign in to your Sign Demo account."))) << shownTexts().toStdString();
    EXPECT_TRUE(element("AXButton", s("Sign In")));
    EXPECT_TRUE(element("AXButton", s("Close"))->enabled());
    shoot(s("sheets-signin-after-abandoned"));
}

} // namespace
