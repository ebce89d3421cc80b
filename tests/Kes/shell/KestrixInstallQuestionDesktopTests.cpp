// The running program answers what later launches hand it: an install link's question and the alerts of
// a failed install or configuration file, answered by the user (here through the accessibility bus,
// which carries the program's own widgets in the test desktop). Whatever the answer, the first copy goes
// on running and its health route answers; each later launch exits at once with success.

#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include "../extensions/PackageSigning.h"
#include "Kes/extensions/KesPackageVerifier.h"
#include "Kes/shell/core/KesConfig.h"
#include "Platform/plist/PropertyList.h"
#include "XVKit/XVUIElement.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <vector>

namespace {

constexpr int kProcessGuardMs = 60000; // only guards against a hang
constexpr int kSocketGuardMs = 5000;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

/// The TCP ports a process listens on, from the socket inodes of its descriptors and /proc/net/tcp.
QList<quint16> listeningPortsOf(qint64 pid)
{
    QSet<QString> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        static const QRegularExpression socketPattern(s("socket:\\[(\\d+)\\]"));
        const QRegularExpressionMatch match = socketPattern.match(target);
        if (match.hasMatch())
            inodes.insert(match.captured(1));
    }
    QList<quint16> ports;
    QFile table(s("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return ports;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local rem st tx:rx tr:tm retrnsmt uid timeout inode; state 0A is LISTEN.
        if (fields.size() < 10 || fields[3] != "0A" || !inodes.contains(QString::fromLatin1(fields[9])))
            continue;
        ports.append(quint16(fields[1].split(':').value(1).toUInt(nullptr, 16)));
    }
    return ports;
}

/// The health object served by the given process, or an empty object when it does not answer.
QJsonObject healthOf(qint64 pid)
{
    for (const quint16 port : listeningPortsOf(pid)) {
        QTcpSocket socket;
        socket.connectToHost(s("127.0.0.1"), port);
        if (!socket.waitForConnected(kSocketGuardMs))
            continue;
        socket.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        while (socket.waitForReadyRead(kSocketGuardMs))
            reply += socket.readAll();
        reply += socket.readAll();
        const QJsonObject object = QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).object();
        if (reply.startsWith("HTTP/1.1 200") && object.value(s("uptimeSeconds")).isDouble())
            return object;
    }
    return {};
}

QString screenshot(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(dir);
    const QString path = dir + s("/") + name + s(".png");
    QScreen *screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).toImage().save(path);
    return path;
}

/// The visible elements of the process whose role and title match, searched over the bus (one on screen:
/// a hidden window's button of the same title does not count).
XVUIElementRef findInApp(qint64 pid, const QString &role, const QString &title, int timeoutMs)
{
    XVUIElementRef found;
    kestest::pumpUntil(
        [&] {
            const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(pid));
            if (!app)
                return false;
            app->enumerateDescendentsToDepth(
                12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *stop) {
                    if (e->role() == role && e->title() == title && !e->frame().isEmpty()) {
                        found = e;
                        *stop = true;
                    }
                });
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

/// Every text the process shows in static texts right now, joined by newlines.
QString shownTexts(qint64 pid)
{
    QStringList texts;
    if (const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(pid)))
        app->enumerateDescendentsToDepth(
            12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *) {
                if (e->role() == QLatin1String("AXStaticText")) {
                    const QString value = e->stringAttributeWithName(QStringLiteral("AXValue"));
                    texts << (value.isEmpty() ? e->title() : value);
                }
            });
    return texts.join(QLatin1Char('\n'));
}

/// A package of one action as the bytes of a zip archive (made by Python's zipfile module); `more` adds
/// configuration keys.
QByteArray zipOf(const char *name, const char *identifier, const char *url = "https://example.com/{text}",
                 const char *more = "")
{
    const QByteArray config = QByteArray(R"({"Name": ")") + name + R"(", "Identifier": ")" + identifier +
                              R"(", )" + more + R"("Actions": [{"Title": "T", "URL": ")" + url + R"("}]})";
    const QByteArray script = "import io, sys, zipfile\n"
                              "buffer = io.BytesIO()\n"
                              "with zipfile.ZipFile(buffer, 'w') as archive:\n"
                              "    archive.writestr('Link.kestrixext/Config.json', sys.stdin.buffer.read())\n"
                              "sys.stdout.buffer.write(buffer.getvalue())\n";
    int status = -1;
    const QByteArray zip =
        kestest::runTool(s("/usr/bin/python3"), {s("-c"), QString::fromUtf8(script)}, &status, config);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(zip.startsWith("PK"));
    return zip;
}

QString installLink(const QByteArray &data)
{
    return s("kestrix://install-zip?data=") +
           QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding));
}

class KestrixInstallQuestionDesktop : public ::testing::Test {
protected:
    QString m_home = kestest::makeTempDir();
    QString m_program = QCoreApplication::applicationDirPath() + s("/Kestrix");
    QProcess m_first;
    QByteArray m_output;
    /// Set before SetUp: variables of every launch's environment.
    QHash<QString, QString> m_extraEnvironment;

    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(m_program).isExecutable()) << "build the Kestrix target first";
        ASSERT_TRUE(QDir().mkpath(m_home + s("/run")));
        QFile::setPermissions(m_home + s("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (const QVariantMap given = settings(); !given.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(m_home + s("/config/kestrix")));
            QFile file(m_home + s("/config/kestrix/com.harrowind.kestrix.plist"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(platform::PropertyList::toData(given, platform::PropertyList::Format::Xml));
        }
        startFirst();
    }

    void startFirst()
    {
        m_output.clear();
        m_first.setProcessEnvironment(environment());
        m_first.setProcessChannelMode(QProcess::MergedChannels);
        m_first.start(m_program, {});
        ASSERT_TRUE(m_first.waitForStarted(kProcessGuardMs));
        ASSERT_TRUE(kestest::pumpUntil(
            [&] {
                readOutput();
                return m_output.contains("Start-up steps:") && !healthOf(m_first.processId()).isEmpty();
            },
            kProcessGuardMs))
            << m_output.toStdString();
    }

    void TearDown() override
    {
        if (m_first.state() == QProcess::Running) {
            m_first.terminate();
            if (!m_first.waitForFinished(kProcessGuardMs))
                m_first.kill();
        }
        readOutput();
        if (HasFailure())
            std::cerr << m_output.toStdString() << std::endl;
    }

    /// The settings the first copy starts with; none by default.
    virtual QVariantMap settings() const { return {}; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(s("XDG_DATA_HOME"), m_home + s("/data"));
        env.insert(s("XDG_CACHE_HOME"), m_home + s("/cache"));
        env.insert(s("XDG_CONFIG_HOME"), m_home + s("/config"));
        env.insert(s("XDG_RUNTIME_DIR"), m_home + s("/run"));
        env.remove(s("QT_QPA_PLATFORM"));
        env.remove(s("KESTRIX_RESOURCE_DIR"));
        for (auto it = m_extraEnvironment.constBegin(); it != m_extraEnvironment.constEnd(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    void readOutput() { m_output += m_first.readAll(); }

    /// A later launch with the arguments; its exit code once it ended.
    int launch(const QStringList &arguments)
    {
        QProcess later;
        later.setProcessEnvironment(environment());
        later.setProcessChannelMode(QProcess::MergedChannels);
        later.start(m_program, arguments);
        if (!later.waitForStarted(kProcessGuardMs) || !later.waitForFinished(kProcessGuardMs))
            return -1;
        const QByteArray said = later.readAll();
        if (later.exitCode() != 0)
            std::cerr << said.toStdString() << std::endl;
        return later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1;
    }

    /// Whether any row of the program's store names the text (read by Python's sqlite3 module, which
    /// reads beside the running program).
    bool storeMentions(const QString &text) const
    {
        const QByteArray script = "import sqlite3, sys\n"
                                  "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                                  "names = [r[0] for r in db.execute(\"select name from sqlite_master where "
                                  "type = 'table'\")]\n"
                                  "found = any(sys.argv[2] in str(row) for name in names\n"
                                  "            for row in db.execute('select * from \"%s\"' % name))\n"
                                  "print('yes' if found else 'no')\n";
        int status = -1;
        const QByteArray answer = kestest::runTool(
            s("/usr/bin/python3"),
            {s("-c"), QString::fromUtf8(script), m_home + s("/data/Kestrix/Data/Kestrix.sqlite"), text},
            &status);
        EXPECT_EQ(status, 0) << answer.toStdString();
        return answer.trimmed() == "yes";
    }

    /// The first copy runs on and answers on its health route.
    void expectStillServing()
    {
        readOutput();
        EXPECT_EQ(m_first.state(), QProcess::Running) << "exit code " << m_first.exitCode();
        EXPECT_FALSE(healthOf(m_first.processId()).isEmpty()) << "the health route answers";
    }

    /// Presses the button of the open alert, once the alert shows the text; the alert then goes.
    void answer(const QString &button, const QString &text, const QString &shotName)
    {
        const XVUIElementRef pressed = findInApp(m_first.processId(), s("AXButton"), button, 20000);
        ASSERT_TRUE(pressed) << "an alert with the button \"" << button.toStdString() << "\"";
        ASSERT_TRUE(kestest::pumpUntil([&] { return shownTexts(m_first.processId()).contains(text); }, 10000))
            << shownTexts(m_first.processId()).toStdString();
        std::cerr << "screenshot: " << screenshot(shotName).toStdString() << std::endl;
        // While the alert is open the program goes on serving.
        expectStillServing();
        // The user's own click, through XTest, at the middle of the button.
        const QRectF frame = pressed->frame();
        ASSERT_FALSE(frame.isEmpty()) << "the button has a place on screen";
        kestest::moveTo(frame.center());
        kestest::pumpFor(150);
        ASSERT_TRUE(kestest::xdotool({s("click"), s("1")}));
        EXPECT_TRUE(
            kestest::pumpUntil([&] { return !shownTexts(m_first.processId()).contains(text); }, 10000))
            << "the alert closes";
    }
};

// Two links in a row, the second while the first one's question is open, then a broken package: each
// answer given, the program still runs; only the confirmed extension was installed.
TEST_F(KestrixInstallQuestionDesktop, LinkInstallsAnsweredEachWayLeaveTheProgramRunning)
{
    EXPECT_EQ(launch({installLink(zipOf("Lookup Helper", "org.example.lookup"))}), 0);
    EXPECT_EQ(launch({installLink(zipOf("Other Helper", "org.example.other"))}), 0)
        << "the running copy takes a second link while a question is open";
    expectStillServing();

    answer(s("Install"),
           s("A web page or another program asks Kestrix to install \"Lookup Helper\". Install it only if "
             "you trust where it came from.\n\nNot signed. It asks for no special access."),
           s("install-question"));
    expectStillServing();
    EXPECT_TRUE(kestest::pumpUntil([&] { return storeMentions(s("org.example.lookup")); }, 10000))
        << "the confirmed extension is installed";

    answer(s("Don't Install"), s("A web page or another program asks Kestrix to install \"Other Helper\"."),
           s("install-question-second"));
    expectStillServing();

    EXPECT_EQ(launch({installLink(QByteArray("this is no zip archive"))}), 0);
    answer(s("OK"), s("Extension Install Error"), s("install-error"));
    expectStillServing();

    EXPECT_TRUE(storeMentions(s("org.example.lookup")));
    EXPECT_FALSE(storeMentions(s("org.example.other"))) << "the declined extension was not installed";
}

// The same file name, the same identifier and no signature: the installed extension's actions, options
// and secrets would go to whoever made the new package, so the user is asked, shown both packages and what
// each may do. "Don't Replace" changes nothing; "Replace" installs the new one.
TEST_F(KestrixInstallQuestionDesktop, AnUnsignedPackageOfTheSameNameAsksBeforeReplacingTheInstalledOne)
{
    const QString path = m_home + s("/Link.kestrixextz");
    const auto writePackage = [&](const QByteArray &zip) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(zip);
    };
    writePackage(zipOf("Lookup Helper", "org.example.lookup", "https://example.com/one/{text}"));
    EXPECT_EQ(launch({path}), 0);
    ASSERT_TRUE(kestest::pumpUntil([&] { return storeMentions(s("https://example.com/one/")); }, 20000))
        << "a package that asks for nothing installs unasked";
    ASSERT_TRUE(kestest::pumpUntil([&] { return !QFile::exists(path); }, 10000))
        << "the installed package file goes";

    const QByteArray second = zipOf("Lookup Helper", "org.example.lookup", "https://example.com/two/{text}",
                                    R"("Entitlements": ["network"], )");
    writePackage(second);
    EXPECT_EQ(launch({path}), 0);
    answer(s("Don't Replace"),
           s("\"Lookup Helper\" is already installed (a file (Link.kestrixextz)). The new package would take "
             "over its actions, options and secrets.\n\n"
             "Installed: Not signed, no version. It asks for no special access.\n"
             "New: Not signed, no version. It asks to send and receive data over the internet."),
           s("replace-question"));
    expectStillServing();
    kestest::pumpFor(1000);
    EXPECT_FALSE(storeMentions(s("https://example.com/two/"))) << "declined: nothing of it is stored";
    EXPECT_TRUE(storeMentions(s("https://example.com/one/")));
    EXPECT_TRUE(QFile::exists(path)) << "the declined package file stays";

    EXPECT_EQ(launch({path}), 0);
    answer(s("Replace"), s("Installed: Not signed, no version."), s("replace-question-confirmed"));
    EXPECT_TRUE(kestest::pumpUntil([&] { return storeMentions(s("https://example.com/two/")); }, 20000))
        << "confirmed: the new package is installed";
    expectStillServing();
}

// An unsigned snippet file that wants to run programs and reach the internet: the question says so, in
// words, before anything of it is stored.
TEST_F(KestrixInstallQuestionDesktop, TheUnsignedQuestionNamesTheAccessTheExtensionAsksFor)
{
    const QString path = m_home + s("/Shell Helper.ts");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("// #kestrix.name: Shell Helper\n// #kestrix.identifier: org.example.shellhelper\n"
               "// #kestrix.entitlements: [network, script]\n"
               "export const actions = [{title: 'T', code(): string { return 'T'; }}];\n");
    file.close();

    EXPECT_EQ(launch({path}), 0);
    answer(
        s("Don't Install"),
        s("\"Shell Helper\" is not signed by Harrowind Software. Only install this extension if you got it "
          "from a source you trust.\n\nIt asks to send and receive data over the internet and run scripts "
          "and programs on this computer."),
        s("unsigned-question"));
    expectStillServing();
    kestest::pumpFor(1000);
    EXPECT_FALSE(storeMentions(s("org.example.shellhelper"))) << "declined: nothing is stored";

    EXPECT_EQ(launch({path}), 0);
    answer(s("Install \"Shell Helper\""), s("It asks to send and receive data over the internet"),
           s("unsigned-question-confirmed"));
    EXPECT_TRUE(kestest::pumpUntil([&] { return storeMentions(s("org.example.shellhelper")); }, 20000))
        << "confirmed: it is installed";
    expectStillServing();
}

// Snippet text selected in an application brings an Install button; pressing it asks the same question,
// with a completion, and "Install" stores the extension.
TEST_F(KestrixInstallQuestionDesktop, ASelectedSnippetsInstallButtonAsksFirst)
{
    kestest::TestApp app(kestest::TestApp::Options::selectedText(
        s("// #kestrix.name: Shell Helper\n// #kestrix.identifier: org.example.snippethelper\n"
          "// #kestrix.entitlements: [script]\n"
          "export const actions = [{title: 'T', code(): string { return 'T'; }}];")));
    ASSERT_TRUE(app.isReady());
    const QString title = s("Install \"Shell Helper\"");
    const auto installButton = [&] {
        return kestest::findInApp(
            qint32(m_first.processId()),
            [&](const XVUIElementRef &e) {
                return e->role() == QLatin1String("AXButton") && e->title() == title &&
                       !kestest::popupWindowFrame().isEmpty();
            },
            1500);
    };
    XVUIElementRef offered;
    ASSERT_TRUE(kestest::pumpUntil(
        [&] {
            kestest::runTool(s("gdbus"), {s("call"), s("--session"), s("--dest"), s("com.harrowind.kestrix"),
                                          s("--object-path"), s("/com/harrowind/kestrix"), s("--method"),
                                          s("com.harrowind.kestrix.Appear")});
            offered = installButton();
            return offered != nullptr;
        },
        30000))
        << "the bar offers to install the selected snippet";
    std::cerr << "screenshot: " << screenshot(s("snippet-offer")).toStdString() << std::endl;
    kestest::moveTo(offered->frame().center());
    kestest::pumpFor(300);
    ASSERT_TRUE(kestest::xdotool({s("click"), s("1")}));
    ASSERT_TRUE(kestest::pumpUntil([] { return kestest::popupWindowFrame().isEmpty(); }, 5000));

    answer(
        title,
        s("\"Shell Helper\" is not signed by Harrowind Software. Only install this extension if you got it "
          "from a source you trust.\n\nIt asks to run scripts and programs on this computer."),
        s("snippet-question"));
    EXPECT_TRUE(kestest::pumpUntil([&] { return storeMentions(s("org.example.snippethelper")); }, 20000))
        << "confirmed: it is installed";
    expectStillServing();
}

TEST_F(KestrixInstallQuestionDesktop, AFailingConfigurationFileAlertsAndTheProgramRunsOn)
{
    const QString path = m_home + s("/broken.kestrixconfig");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no property list");
    file.close();

    EXPECT_EQ(launch({path}), 0);
    answer(s("OK"), s("Kestrix did not update its configuration from the file '") + path + s("'."),
           s("configuration-not-updated"));
    expectStillServing();
    EXPECT_EQ(launch({s("kestrix://launch")}), 0) << "later launches are still taken";
    expectStillServing();
}

// A configuration file opened from a file manager (or a browser's downloads) applies nothing before the user
// saw what it changes and agreed; one that would drop Policy rules is refused outright.
TEST_F(KestrixInstallQuestionDesktop, AConfigurationFileAsksFirstAndCannotRemoveAPolicyRule)
{
    const QString stored = m_home + s("/data/Kestrix/_ConfigData");
    const auto writeConfig = [&](const QString &name, const QVariantMap &override) {
        QVariantMap dated = override;
        dated.insert(s("Date"), QDateTime::currentDateTimeUtc());
        const QString path = m_home + s("/") + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::PropertyList::toData(QVariantMap{{KesConfig::versionKey(), dated}},
                                                  platform::PropertyList::Format::Xml));
        return path;
    };

    const QString policy = writeConfig(
        s("policy.kestrixconfig"),
        {{s("Remove"),
          QVariantMap{{s("Policy"), QVariantList{s("secure-text-fields"), s("password-managers")}}}}});
    EXPECT_EQ(launch({policy}), 0);
    answer(s("OK"),
           s("Kestrix did not update its configuration from the file '") + policy +
               s("'. A configuration file may not remove the Policy rule password-managers. A configuration "
                 "file may not remove the Policy rule secure-text-fields."),
           s("configuration-policy-refused"));
    EXPECT_FALSE(QFile::exists(stored)) << "nothing of it is stored";

    const QString timeouts =
        writeConfig(s("timeouts.kestrixconfig"),
                    {{s("Add"), QVariantMap{{s("Constants"), QVariantMap{{s("ElementTimeout"), 0.75}}}}}});
    EXPECT_EQ(launch({timeouts}), 0);
    answer(s("Don't Apply"),
           s("The file '") + timeouts +
               s("' would change Kestrix's configuration:\n\n• Changes Constants ElementTimeout from 0.5 to "
                 "0.75.\n\nApply it only if you trust where it came from."),
           s("configuration-question"));
    kestest::pumpFor(1000);
    EXPECT_FALSE(QFile::exists(stored)) << "declined: nothing is stored";
    expectStillServing();

    EXPECT_EQ(launch({timeouts}), 0);
    answer(s("Apply"), s("• Changes Constants ElementTimeout from 0.5 to 0.75."),
           s("configuration-question-apply"));
    answer(s("OK"), s("Kestrix updated its confguration from the file '") + timeouts + s("'."),
           s("configuration-updated"));
    const QVariantMap applied =
        platform::PropertyList::readFile(stored).toMap().value(KesConfig::versionKey()).toMap();
    EXPECT_EQ(
        applied.value(s("Add")).toMap().value(s("Constants")).toMap().value(s("ElementTimeout")).toDouble(),
        0.75);
    expectStillServing();
}

// The program's resources with keys of the test's own in place of the maker's, so that the test can sign.
class KestrixSignedExtensionDesktop : public KestrixInstallQuestionDesktop {
protected:
    void SetUp() override
    {
        const QDir shipped(QCoreApplication::applicationDirPath() + s("/../share/kestrix"));
        ASSERT_TRUE(shipped.exists(s("Config.plist"))) << shipped.path().toStdString();
        m_resources = m_home + s("/resources");
        ASSERT_TRUE(QDir().mkpath(m_resources));
        for (const QString &entry : shipped.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (entry != KesPackageVerifier::KeyResourceName)
                ASSERT_TRUE(QFile::link(shipped.filePath(entry), m_resources + s("/") + entry));
        }
        useKeys(signingtest::signer().keys());
        m_extraEnvironment.insert(s("KESTRIX_RESOURCE_DIR"), m_resources);
        KestrixInstallQuestionDesktop::SetUp();
    }

    void useKeys(const QVariantMap &keys)
    {
        QFile file(m_resources + s("/") + KesPackageVerifier::KeyResourceName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::PropertyList::toData(keys, platform::PropertyList::Format::Xml));
    }

    /// The package's files in a zip archive under one folder (made by Python's zipfile module).
    static QByteArray zipOfPackage(const KesPackageListing &package)
    {
        QJsonObject files;
        for (const KesPackageFilePtr &file : package.sortedPackageFiles())
            files.insert(file->path(), QString::fromLatin1(file->data().toBase64()));
        const QByteArray script =
            "import base64, io, json, sys, zipfile\n"
            "buffer = io.BytesIO()\n"
            "with zipfile.ZipFile(buffer, 'w') as archive:\n"
            "    for path, data in json.load(sys.stdin).items():\n"
            "        archive.writestr('Signed.kestrixext/' + path, base64.b64decode(data))\n"
            "sys.stdout.buffer.write(buffer.getvalue())\n";
        int status = -1;
        const QByteArray zip = kestest::runTool(s("/usr/bin/python3"), {s("-c"), QString::fromUtf8(script)},
                                                &status, QJsonDocument(files).toJson());
        EXPECT_EQ(status, 0);
        return zip;
    }

    QString m_resources;
};

// A signed extension whose stored signature no longer verifies at the next start is not run, and the user
// is told which one, in an alert, not only in the log.
TEST_F(KestrixSignedExtensionDesktop, ASignedExtensionThatNoLongerVerifiesIsNamedToTheUser)
{
    const QString path = m_home + s("/Signed.kestrixextz");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(zipOfPackage(*signingtest::signedPackage(
        {{"Config.json", R"({"Name": "Signed Helper", "Identifier": "org.example.signedhelper", )"
                         R"("Actions": [{"Title": "T", "URL": "https://example.com/{text}"}]})"}},
        {{"version", "1"}}, true, false, s("Signed.kestrixext"))));
    file.close();
    EXPECT_EQ(launch({path}), 0);
    ASSERT_TRUE(kestest::pumpUntil([&] { return storeMentions(s("org.example.signedhelper")); }, 20000))
        << "a signed package that asks for nothing installs unasked";

    // The next start knows other keys: the stored signature no longer verifies.
    m_first.terminate();
    ASSERT_TRUE(m_first.waitForFinished(kProcessGuardMs));
    useKeys(signingtest::TestSigner().keys());
    startFirst();
    answer(s("OK"),
           s("The extension \"Signed Helper\" was signed when it was installed, but its signature no longer "
             "verifies"),
           s("signed-extension-refused"));
    readOutput();
    EXPECT_TRUE(m_output.contains("org.example.signedhelper")) << "the log names it too";
    expectStillServing();
}

// A script limit short enough to wait for: a snippet whose values never return is held to it.
class KestrixScriptLimitDesktop : public KestrixInstallQuestionDesktop {
protected:
    QVariantMap settings() const override { return {{s("ScriptTimeLimit"), 2}}; }
};

// Snippets whose module object never gives its values back: a getter of the action definition, a proxy
// trap of the export. Each is refused with the watchdog's message in an alert and a log line naming it;
// the program goes on serving and takes the next snippet.
TEST_F(KestrixScriptLimitDesktop, ASnippetWhoseValuesNeverReturnIsRefusedAndTheProgramRunsOn)
{
    const struct {
        const char *identifier;
        const char *module;
    } cases[] = {
        {"org.example.getterloop",
         "exports.action = {title: 'Loop', get icon() { for (;;) {} }, code() {}};\n"},
        {"org.example.traploop", "module.exports = new Proxy({}, {has() { for (;;) {} }});\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier);
        const QString path = m_home + s("/") + s(c.identifier) + s(".js");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("// #kestrix.name: Loop\n// #kestrix.identifier: ") + c.identifier + "\n" +
                   c.module);
        file.close();

        EXPECT_EQ(launch({path}), 0);
        answer(s("OK"), s("Script stopped: it ran longer than 2 s"), s("refused-") + s(c.identifier));
        expectStillServing();
        EXPECT_TRUE(kestest::pumpUntil(
            [&] {
                readOutput();
                return m_output.contains(QByteArray(c.identifier) +
                                         " extension refused: Script stopped: it ran longer than 2 s");
            },
            10000))
            << "the log names the refused extension";
        EXPECT_FALSE(storeMentions(s(c.identifier)));
    }
}

} // namespace
