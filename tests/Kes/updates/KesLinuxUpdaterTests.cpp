// The updater end to end against an https feed on the loopback interface: archives signed in the test,
// a temporary install folder, and a faked relaunch. Every refusal must leave the install as it was and
// no download or staging folder behind.

#include "Kes/updates/KesLinuxUpdater.h"

#include "Kes/updates/KesAppcastParser.h"
#include "Kes/updates/KesUpdatesController.h"
#include "Platform/plist/PropertyList.h"
#include "TestSupport.h"
#include "TestTlsServer.h"
#include "XVKit/XVDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kBuild = 1234;

struct KeyPair {
    KeyPair() : key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~KeyPair() { EVP_PKEY_free(key); }
    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &length);
        return raw;
    }
    QByteArray sign(const QByteArray &message) const
    {
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        QByteArray signature(64, '\0');
        size_t length = 64;
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }
    EVP_PKEY *key;
};

struct Entry {
    QString name;
    QByteArray bytes;
    mode_t mode = S_IFREG | 0644;
};

QByteArray infoPlist(qint64 version)
{
    return platform::PropertyList::toData(
        QVariantMap{{QStringLiteral("CFBundleVersion"), QString::number(version)}},
        platform::PropertyList::Format::Xml);
}

QByteArray zipOf(const QList<Entry> &entries)
{
    const QString path = kestest::makeTempDir() + QStringLiteral("/a.zip");
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // libzip reads the buffers at zip_close().
    for (const Entry &entry : entries) {
        zip_source_t *source =
            zip_source_buffer(archive, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0);
        const zip_int64_t index =
            zip_file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(entry.mode) << 16);
    }
    zip_close(archive);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QList<Entry> programTree(qint64 version)
{
    return {{QStringLiteral("bin/Kestrix"), "new program", S_IFREG | 0755},
            {QStringLiteral("share/kestrix/Info.plist"), infoPlist(version)}};
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

unsigned modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0;
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

class KesLinuxUpdaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new kestest::TestTlsServer;
        ASSERT_TRUE(server->start()) << server->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        for (const QString &key :
             {KesUpdatesController::LastUpdateInfoDateKey, KesUpdatesController::LastUpdateFoundVersionKey,
              KesUpdatesController::AppcastOverrideURLKey, KesUpdatesController::DidRestartToUpdateKey,
              KesLinuxUpdater::ChecksAutomaticallyKey, KesLinuxUpdater::DownloadsAutomaticallyKey})
            XVDefaults::defaults().removeObjectForKey(key);
        root = kestest::makeTempDir();
        prefix = root + QStringLiteral("/opt/kestrix");
        caches = root + QStringLiteral("/cache");
        QDir().mkpath(prefix + QStringLiteral("/bin"));
        QDir().mkpath(prefix + QStringLiteral("/share/kestrix"));
        writeFile(prefix + QStringLiteral("/bin/Kestrix"), "old program");
        writeFile(prefix + QStringLiteral("/share/kestrix/Info.plist"), infoPlist(kBuild));
        feedPath = QStringLiteral("/feed-%1.xml").arg(++serial);
        archivePath = QStringLiteral("/update-%1.zip").arg(serial);
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    /// Serves the feed with one item of the version for the archive, signed with the key.
    void serve(qint64 feedVersion, const QByteArray &archive, const QByteArray &signature, qint64 length = -1,
               const QString &archiveUrl = {}, qint64 closeAfter = -1)
    {
        const QString url = archiveUrl.isEmpty() ? server->url(archivePath).toString() : archiveUrl;
        const QByteArray feed =
            QStringLiteral(
                "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:kes=\"%1\" "
                "xmlns:hv=\"https://kestrix.app/xml/hv\">"
                "<channel><item><title>Update</title><kes:version>%2</kes:version>"
                "<kes:displayVersion>5.2</kes:displayVersion>"
                "<description><![CDATA[<p>New things</p>]]></description>"
                "<enclosure url=\"%3\" length=\"%4\" type=\"application/zip\" kes:signature=\"%5\"/>"
                "</item></channel></rss>")
                .arg(KesAppcastNamespace)
                .arg(feedVersion)
                .arg(url.toHtmlEscaped())
                .arg(length < 0 ? archive.size() : length)
                .arg(QString::fromLatin1(signature.toBase64()))
                .toUtf8();
        server->setAnswer(feedPath, {feed, "application/rss+xml"});
        server->setAnswer(archivePath, {archive, "application/zip", closeAfter});
    }

    std::shared_ptr<KesUpdatesController> makeController(const QByteArray &trustedKey)
    {
        KesLinuxUpdater::Environment environment;
        environment.prefix = prefix;
        environment.cachesFolder = caches;
        environment.buildNumber = [] {
            return kBuild;
        };
        environment.extraCaCertificates = {server->certificate()};
        environment.publicKeyForTesting = trustedKey;
        environment.relaunch = [this](const QString &executable) {
            relaunched << executable;
        };
        environment.quit = [this] {
            ++quits;
        };
        environment.sandboxMarkerPath = root + QStringLiteral("/no-sandbox");
        KesUpdatesController::Environment controllerEnvironment;
        controllerEnvironment.makeUpdater = [this, environment] {
            auto made = std::make_shared<KesLinuxUpdater>(environment);
            updater = made.get();
            return made;
        };
        controllerEnvironment.buildNumber = [] {
            return kBuild;
        };
        controllerEnvironment.openUrl = [](const QUrl &) {
        };
        XVDefaults::defaults().setString(server->url(feedPath).toString(),
                                         KesUpdatesController::AppcastOverrideURLKey);
        return KesUpdatesController::create(controllerEnvironment);
    }

    /// Runs one user check and, once the update is found, the install the user asks for.
    void checkAndInstall(const std::shared_ptr<KesUpdatesController> &controller)
    {
        controller->checkForUpdates();
        ASSERT_TRUE(kestest::pumpUntil([&] { return !updater->sessionInProgress(); }, 30000));
        if (controller->status() == KesUpdatesController::StatusAvailable) {
            controller->performInstall();
            kestest::pumpUntil([&] { return updater->sessionInProgress(); }, 2000);
            ASSERT_TRUE(kestest::pumpUntil([&] { return !updater->sessionInProgress(); }, 30000));
        }
    }

    void expectUntouched()
    {
        EXPECT_EQ(readFile(prefix + QStringLiteral("/bin/Kestrix")), QByteArray("old program"));
        EXPECT_EQ(filesUnder(root + QStringLiteral("/opt")),
                  (QStringList{"kestrix", "kestrix/bin", "kestrix/bin/Kestrix", "kestrix/share",
                               "kestrix/share/kestrix", "kestrix/share/kestrix/Info.plist"}));
        EXPECT_EQ(filesUnder(caches), QStringList{}) << "no download left behind";
        EXPECT_TRUE(relaunched.isEmpty());
    }

    static inline kestest::TestTlsServer *server = nullptr;
    static inline int serial = 0;
    QString root;
    QString prefix;
    QString caches;
    QString feedPath;
    QString archivePath;
    KesLinuxUpdater *updater = nullptr;
    QStringList relaunched;
    int quits = 0;
    KeyPair key;
};

TEST_F(KesLinuxUpdaterTest, InstallsASignedUpdateAndRelaunches)
{
    const QByteArray archive = zipOf(programTree(1300));
    serve(1300, archive, key.sign(archive));
    const auto controller = makeController(key.publicKey());
    checkAndInstall(controller);
    ASSERT_EQ(controller->status(), QStringLiteral("installed"))
        << controller->lastErrorDisplayString().value_or(QString()).toStdString();
    EXPECT_EQ(controller->availableDisplayVersion(), QStringLiteral("5.2"));
    EXPECT_EQ(controller->availableReleaseNotes(), QStringLiteral("<p>New things</p>"));
    EXPECT_EQ(controller->downloadReceivedContentLength(), quint64(archive.size()));
    EXPECT_EQ(readFile(prefix + QStringLiteral("/bin/Kestrix")), QByteArray("old program"))
        << "nothing changes while the program runs";
    EXPECT_TRUE(server->requests().last().startsWith(archivePath));
    EXPECT_TRUE(server->requests()
                    .at(server->requests().size() - 2)
                    .startsWith(feedPath + QStringLiteral("?appInstallId=")));

    controller->performInstall(); // "Relaunch"
    EXPECT_EQ(controller->status(), QStringLiteral("installing"));
    EXPECT_EQ(relaunched, QStringList{prefix + QStringLiteral("/bin/Kestrix")});
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(XVDefaults::defaults().boolForKey(KesUpdatesController::DidRestartToUpdateKey));
    EXPECT_EQ(readFile(prefix + QStringLiteral("/bin/Kestrix")), QByteArray("new program"));
    EXPECT_EQ(modeOf(prefix + QStringLiteral("/bin/Kestrix")), 0755u);
    EXPECT_EQ(modeOf(prefix + QStringLiteral("/share/kestrix/Info.plist")), 0644u);
    EXPECT_EQ(modeOf(prefix), 0755u);
    // The old tree waits beside the new one until the new program has started.
    const QStringList beside =
        QDir(root + QStringLiteral("/opt")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_EQ(beside.size(), 2);
    EXPECT_TRUE(beside.at(0).startsWith(QStringLiteral(".kestrix.update-")));
    EXPECT_EQ(readFile(root + QStringLiteral("/opt/") + beside.at(0) + QStringLiteral("/tree/bin/Kestrix")),
              QByteArray("old program"));
    EXPECT_EQ(filesUnder(caches), QStringList{});
}

TEST_F(KesLinuxUpdaterTest, InstallsAtQuitWhenTheUserDoesNotRelaunch)
{
    const QByteArray archive = zipOf(programTree(1300));
    serve(1300, archive, key.sign(archive));
    const auto controller = makeController(key.publicKey());
    checkAndInstall(controller);
    ASSERT_EQ(controller->status(), QStringLiteral("installed"));
    updater->installPendingUpdate(); // what the application's aboutToQuit runs
    EXPECT_EQ(readFile(prefix + QStringLiteral("/bin/Kestrix")), QByteArray("new program"));
    EXPECT_TRUE(relaunched.isEmpty());
}

TEST_F(KesLinuxUpdaterTest, RefusesBadUpdatesAndLeavesTheInstallAlone)
{
    const KeyPair otherKey;
    const QByteArray good = zipOf(programTree(1300));
    QByteArray tampered = good;
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x01);
    const QByteArray replayed = zipOf(programTree(1200));
    QList<Entry> traversal = programTree(1300);
    traversal.append({QStringLiteral("../../escaped"), "outside"});
    QList<Entry> absolute = programTree(1300);
    absolute.append({QStringLiteral("/tmp/kestrix-absolute-escape"), "outside"});
    QList<Entry> link = programTree(1300);
    link.append({QStringLiteral("share/kestrix/link"), "/etc/passwd", S_IFLNK | 0777});
    const QByteArray traversalZip = zipOf(traversal);
    const QByteArray absoluteZip = zipOf(absolute);
    const QByteArray linkZip = zipOf(link);

    struct Case {
        const char *name;
        QByteArray archive;
        QByteArray signature;
        qint64 feedVersion = 1300;
        qint64 length = -1;
        QString archiveUrl;
        qint64 closeAfter = -1;
        const char *message;
    };
    const QList<Case> cases{
        {"tampered archive",
         tampered,
         key.sign(good),
         1300,
         -1,
         {},
         -1,
         "The update's signature is not valid."},
        {"wrong key", good, otherKey.sign(good), 1300, -1, {}, -1, "The update's signature is not valid."},
        {"no signature", good, {}, 1300, -1, {}, -1, "The update's signature is not valid."},
        {"http archive", good, key.sign(good), 1300, -1, QStringLiteral("http://127.0.0.1:9/u.zip"), -1,
         "The update archive must come from an https address."},
        {"older archive under a newer feed number",
         replayed,
         key.sign(replayed),
         1300,
         -1,
         {},
         -1,
         "The update holds version 1200, not the version 1300 the feed announced."},
        {"traversal",
         traversalZip,
         key.sign(traversalZip),
         1300,
         -1,
         {},
         -1,
         "Archive contains unsafe path components. (../../escaped)"},
        {"absolute path",
         absoluteZip,
         key.sign(absoluteZip),
         1300,
         -1,
         {},
         -1,
         "Archive contains absolute path: /tmp/kestrix-absolute-escape"},
        {"symbolic link",
         linkZip,
         key.sign(linkZip),
         1300,
         -1,
         {},
         -1,
         "Symlinks are not allowed in updates. (share/kestrix/link)"},
        {"interrupted download",
         good,
         key.sign(good),
         1300,
         -1,
         {},
         good.size() / 2,
         "The update could not be downloaded."},
        {"longer than the feed says",
         good,
         key.sign(good),
         1300,
         good.size() - 10,
         {},
         -1,
         "The update download is longer than the feed says."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        serve(c.feedVersion, c.archive, c.signature, c.length, c.archiveUrl, c.closeAfter);
        const auto controller = makeController(key.publicKey());
        checkAndInstall(controller);
        EXPECT_EQ(controller->status(), QStringLiteral("error"));
        ASSERT_TRUE(controller->lastUpdaterError());
        EXPECT_EQ(controller->lastUpdaterError()->localizedDescription(), QString::fromUtf8(c.message));
        controller->performInstall();
        updater->installPendingUpdate();
        expectUntouched();
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/escaped")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/kestrix-absolute-escape")));
    }
}

TEST_F(KesLinuxUpdaterTest, RefusesAFeedThatIsNotHttps)
{
    const auto controller = makeController(key.publicKey());
    XVDefaults::defaults().setString(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(server->serverPort()),
                                     KesUpdatesController::AppcastOverrideURLKey);
    const int requestsBefore = int(server->requests().size());
    checkAndInstall(controller);
    EXPECT_EQ(controller->status(), QStringLiteral("error"));
    EXPECT_EQ(controller->lastErrorDisplayString(),
              QStringLiteral("The update feed must be an https address."));
    EXPECT_EQ(server->requests().size(), requestsBefore);
    expectUntouched();
}

TEST_F(KesLinuxUpdaterTest, AProgramTheUserDoesNotOwnOnlyHearsOfUpdates)
{
    for (const bool sandboxed : {false, true}) {
        SCOPED_TRACE(sandboxed ? "sandbox" : "package manager");
        SetUp();
        const QByteArray archive = zipOf(programTree(1300));
        serve(1300, archive, key.sign(archive));
        const auto controller = makeController(key.publicKey());
        controller->setUpdatesPolicy(QStringLiteral("auto"));
        const QByteArray opt = QFile::encodeName(root + QStringLiteral("/opt"));
        const QByteArray owned = QFile::encodeName(prefix);
        if (sandboxed)
            writeFile(root + QStringLiteral("/no-sandbox"), "[Application]\n");
        else if (::geteuid() == 0)
            ASSERT_EQ(::chown(owned.constData(), 65534, 65534), 0); // as the package manager's files are
        else
            ASSERT_EQ(::chmod(opt.constData(), 0555), 0);
        checkAndInstall(controller);
        ::chmod(opt.constData(), 0755);
        EXPECT_EQ(controller->status(), QStringLiteral("available"));
        EXPECT_TRUE(controller->informationOnlyUpdate());
        EXPECT_EQ(controller->actionButtonTitle(), QStringLiteral("Learn More…"));
        EXPECT_FALSE(server->requests().contains(archivePath)) << "nothing downloaded";
        controller->performInstall();
        expectUntouched();
    }
}

TEST_F(KesLinuxUpdaterTest, NoFeedNoCheck)
{
    const auto controller = makeController(key.publicKey());
    XVDefaults::defaults().removeObjectForKey(KesUpdatesController::AppcastOverrideURLKey);
    const int requestsBefore = int(server->requests().size());
    controller->checkForUpdatesInBackground();
    EXPECT_FALSE(updater->sessionInProgress());
    controller->checkForUpdates();
    EXPECT_EQ(controller->status(), QStringLiteral("error"));
    EXPECT_EQ(controller->lastErrorDisplayString(), QStringLiteral("No update feed is configured."));
    EXPECT_EQ(server->requests().size(), requestsBefore);
}

} // namespace
