// Extension updates from the extensions sheet of the running program, against a loopback server that
// serves the update manifest and the signed package of the next version. With "Update automatically"
// switched off in the sheet's updates menu, a check only finds the update ("1 update available", the row
// "Update available"); switched on again, the next check installs it ("1 extension updated"), and the
// next press of the action in the bar runs the new version.

#include "PrefsSheetsDesktopFixture.h"

#include "../extensions/PackageSigning.h"
#include "../runtime/LoopbackHttpServer.h"
#include "Kes/extensions/KesPackageVerifier.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace sheetsdesktop;

/// The package's files in a zip archive under one folder (made by Python's zipfile module).
QByteArray zipOfPackage(const KesPackageListing &package)
{
    QJsonObject files;
    for (const KesPackageFilePtr &file : package.sortedPackageFiles())
        files.insert(file->path(), QString::fromLatin1(file->data().toBase64()));
    const QByteArray script = "import base64, io, json, sys, zipfile\n"
                              "buffer = io.BytesIO()\n"
                              "with zipfile.ZipFile(buffer, 'w') as archive:\n"
                              "    for path, data in json.load(sys.stdin).items():\n"
                              "        archive.writestr('Stamp.kestrixext/' + path, base64.b64decode(data))\n"
                              "sys.stdout.buffer.write(buffer.getvalue())\n";
    int status = -1;
    const QByteArray zip = kestest::runTool(s("/usr/bin/python3"), {s("-c"), QString::fromUtf8(script)},
                                            &status, QJsonDocument(files).toJson());
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(zip.startsWith("PK"));
    return zip;
}

/// Version n of the extension, signed with the test's keys: its action pastes the selection with "vn".
QByteArray stampVersion(const char *version)
{
    const QByteArray config = QByteArray("// #kestrix.name: Stamp\n"
                                         "// #kestrix.identifier: org.example.stamp\n"
                                         "exports.actions = [{title: 'Stamp', after: 'paste-result', "
                                         "code: (input) => input.text + ' v") +
                              version + "'}];\n";
    return zipOfPackage(*signingtest::signedPackage({{s("Config.js"), config}}, {{s("version"), s(version)}},
                                                    true, false, s("Stamp.kestrixext")));
}

class KesPrefsSheetsUpdatesDesktop : public PrefsSheetsDesktop {
protected:
    void SetUp() override
    {
        PrefsSheetsDesktop::SetUp();
        if (HasFatalFailure())
            return;
        // The program's resources with the test's public keys in place of the maker's, so that the test's
        // packages verify.
        const QDir shipped(QCoreApplication::applicationDirPath() + s("/../share/kestrix"));
        ASSERT_TRUE(shipped.exists(s("Config.plist"))) << shipped.path().toStdString();
        const QString resources = m_kestrix.home() + s("/resources");
        ASSERT_TRUE(QDir().mkpath(resources));
        for (const QString &entry : shipped.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (entry != KesPackageVerifier::KeyResourceName) {
                ASSERT_TRUE(QFile::link(shipped.filePath(entry), resources + s("/") + entry));
            }
        QFile keys(resources + s("/") + KesPackageVerifier::KeyResourceName);
        ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
        keys.write(platform::PropertyList::toData(signingtest::signer().keys(),
                                                  platform::PropertyList::Format::Xml));
        m_kestrix.options().environment.insert(s("KESTRIX_RESOURCE_DIR"), resources);
    }

    /// Chooses the updates menu's item: 1 "Check for extension updates", 2 "Update automatically".
    void chooseFromUpdatesMenu(int item)
    {
        const XVUIElementRef updates = element("AXButton", s("Updates"));
        ASSERT_TRUE(updates) << "the sheet's updates button";
        click(updates);
        for (int i = 0; i < item; ++i)
            key(s("Down"));
        shoot(s("sheets-updates-menu-%1-item-%2").arg(++m_menus).arg(item));
        key(s("Return"));
    }

    QString policy() const { return storedSettings().value(s("ExtensionUpdatePolicy")).toString(); }

    runtimetest::LoopbackHttpServer m_server;
    int m_menus = 0;
};

TEST_F(KesPrefsSheetsUpdatesDesktop, AnUpdateFoundWhileAutomaticUpdatesAreOffInstallsOnceTheyAreOn)
{
    m_server.route("/kestrix-updates.json",
                   {200,
                    "OK",
                    {{"Content-Type", "application/json"}},
                    R"({"extensions": [{"identifier": "org.example.stamp", "version": "2", )"
                    R"("download": "/stamp-2.kestrixextz"}]})"});
    m_server.route("/stamp-2.kestrixextz",
                   {200, "OK", {{"Content-Type", "application/zip"}}, stampVersion("2")});
    // The feed of the test's server; the start-up check is not due, so only the user's checks run.
    start({{s("ExtensionUpdateOverrideURL"), m_server.url(s("/kestrix-updates.json")).toString()},
           {s("ExtensionUpdateLastCheck"), QDateTime::currentDateTimeUtc()}});
    ASSERT_TRUE(install(writeFile(s("Stamp.kestrixextz"), stampVersion("1"))));
    ASSERT_TRUE(kestest::pumpUntil([&] { return shownTexts().contains(s("Stamp")); }, 20000))
        << "the signed package installs unasked and shows in the Actions pane";
    openExtensionsSheet();
    ASSERT_TRUE(showsText(s("Stamp")));

    // Automatic updates are on at first; the user switches them off.
    ASSERT_NO_FATAL_FAILURE(chooseFromUpdatesMenu(2));
    ASSERT_TRUE(kestest::pumpUntil([&] { return policy() == s("off"); }, 5000)) << policy().toStdString();
    ASSERT_NO_FATAL_FAILURE(chooseFromUpdatesMenu(1));
    EXPECT_TRUE(showsText(s("1 update available"), 15000)) << shownTexts().toStdString();
    EXPECT_TRUE(showsText(s("Update available"))) << "the row says so";
    shoot(s("sheets-updates-available"));
    EXPECT_EQ(m_server.requests().size(), 1) << "the manifest only: nothing is downloaded";

    // Switched on again, the next check installs the update.
    ASSERT_NO_FATAL_FAILURE(chooseFromUpdatesMenu(2));
    ASSERT_TRUE(kestest::pumpUntil([&] { return policy() == s("auto"); }, 5000)) << policy().toStdString();
    ASSERT_NO_FATAL_FAILURE(chooseFromUpdatesMenu(1));
    EXPECT_TRUE(showsText(s("1 extension updated"), 20000)) << shownTexts().toStdString() << "\n"
                                                            << m_kestrix.output().toStdString();
    EXPECT_TRUE(showsText(s("Updated just now"))) << shownTexts().toStdString();
    EXPECT_FALSE(shownTexts().contains(s("Update available")));
    shoot(s("sheets-updates-installed"));

    // A feed that fails: the check the user started says so, with the reason as the status's tool tip.
    m_server.route("/kestrix-updates.json", {500, "Internal Server Error", {}, "down"});
    ASSERT_NO_FATAL_FAILURE(chooseFromUpdatesMenu(1));
    EXPECT_TRUE(showsText(s("Update error"), 15000)) << shownTexts().toStdString();
    const XVUIElementRef error = element("AXStaticText", s("Update error"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->stringAttributeWithName(s("AXDescription")),
              s("Couldn't reach the update server (status 500)."));
    shoot(s("sheets-updates-error"));
    closeSheet();

    // The next press of the action runs version 2.
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    const QMap<QString, QByteArray> clipboard = clipboardContents();
    PopupRun run(s("metre"));
    ASSERT_TRUE(run.app().isReady());
    ASSERT_TRUE(run.press(m_kestrix.pid(), s("Stamp"))) << m_kestrix.output().toStdString();
    EXPECT_TRUE(kestest::pumpUntil([&] { return run.app().lastText() == s("metre v2"); }, 8000))
        << run.app().lastText().toStdString() << "\n"
        << m_kestrix.output().toStdString();
    EXPECT_TRUE(kestest::pumpUntil([&] { return clipboardKeeps(clipboard); }, 3000))
        << describe(clipboardContents());
}

} // namespace
