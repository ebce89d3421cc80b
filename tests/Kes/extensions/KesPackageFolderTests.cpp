/*
 * Builds real folders on disk and loads them through KesPackage::loadFromFolderURL, checking which
 * entries become package files, what name the package gets and which error explains a refusal. The
 * fixture gives each test its own root folder; write() fills it and load() turns it into a result
 * or an error, so files must be written before load() runs. Two tests bypass load() and pass the
 * URL of another folder or of a link.
 */
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageLoadResult.h"
#include "Kes/shell/core/KesErrors.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class KesPackageFolderTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = QDir(kestest::makeTempDir()).filePath("Demo.kestrixext");
        ASSERT_TRUE(QDir().mkpath(m_root));
    }

    // Creates missing parent folders first, since QFile::open does not. A failed ASSERT here
    // leaves only this helper; the calling test goes on.
    void write(const QString &relative, const QByteArray &data, bool executable = false)
    {
        const QString path = QDir(m_root).filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        if (executable) {
            ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        }
    }

    KesPackageLoadResultPtr load(KesErrorPtr *error) const
    {
        return KesPackage::loadFromFolderURL(QUrl::fromLocalFile(m_root), error);
    }

    // Refusal messages quote the resolved path, which differs from m_root when the temporary
    // folder is reached through a link.
    QString canonicalRoot() const { return QFileInfo(m_root).canonicalFilePath(); }

    QString m_root;
};

} // namespace

TEST_F(KesPackageFolderTests, LoadsVisibleFilesWithFlags)
{
    write("Config.json", "{}");
    write("bin/run.sh", "#!/bin/sh\n", true);
    write("empty.txt", "");
    // Three hidden entries: a dot file, a file in a dot folder, and one in a dot folder nested
    // under a visible one. None may reach the package, and sub, left with nothing visible, adds no
    // entry either.
    write(".DS_Store", "junk");
    write(".git/config", "[core]");
    write("sub/.hidden/inside.js", "x");
    KesErrorPtr error;
    const KesPackageLoadResultPtr result = load(&error);
    ASSERT_TRUE(result) << KesErrorChainDescription(error).toStdString();
    EXPECT_EQ(result->packageName(), "Demo.kestrixext");
    QStringList paths;
    for (const KesPackageFilePtr &file : result->package()->sortedPackageFiles()) {
        paths.append(file->path());
    }
    // The order ignores case, so b comes before C. By raw character value Config.json would lead,
    // as C is 0x43 and b is 0x62.
    EXPECT_EQ(paths, (QStringList{"bin/run.sh", "Config.json", "empty.txt"}));
    EXPECT_TRUE(result->package()->packageFileWithPath("bin/run.sh")->isExecutable());
    EXPECT_FALSE(result->package()->packageFileWithPath("Config.json")->isExecutable());
    EXPECT_EQ(result->package()->contentsOfFileWithPath("empty.txt"), QByteArray(""));
}

TEST_F(KesPackageFolderTests, EmptyFolderAndAnyNameLoad)
{
    const QString plain = kestest::makeTempDir() + "/plain name";
    ASSERT_TRUE(QDir().mkpath(plain + "/sub"));
    KesErrorPtr error;
    const KesPackageLoadResultPtr result = KesPackage::loadFromFolderURL(QUrl::fromLocalFile(plain), &error);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->packageName(), "plain name");
    EXPECT_EQ(result->package()->count(), 0);
    // A trailing slash leaves nothing after the last separator, yet the name must still be that of
    // the folder.
    const KesPackageLoadResultPtr slashed =
        KesPackage::loadFromFolderURL(QUrl::fromLocalFile(plain + "/"), &error);
    ASSERT_TRUE(slashed);
    EXPECT_EQ(slashed->packageName(), "plain name");

    EXPECT_FALSE(KesPackage::loadFromFolderURL(QUrl::fromLocalFile(plain + "/missing"), &error));
    EXPECT_TRUE(error->localizedDescription().startsWith("Failed to get NSURLCanonicalPathKey for "));
}

TEST_F(KesPackageFolderTests, RefusesLinksAndSpecialFiles)
{
    write("a.js", "x");
    struct Case {
        const char *label;
        std::function<bool(const QByteArray &)> make; // given the item's path
        QString prefix;
    };
    const QList<Case> cases = {
        {"link inside", [](const QByteArray &path) { return symlink("a.js", path.constData()) == 0; },
         "Symlinks are not allowed: "},
        {"dangling link",
         [](const QByteArray &path) { return symlink("/nonexistent", path.constData()) == 0; },
         "Symlinks are not allowed: "},
        {"FIFO", [](const QByteArray &path) { return mkfifo(path.constData(), 0644) == 0; },
         "Only regular files are allowed: "},
        {"socket",
         [](const QByteArray &path) {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             // Zeroing the address supplies the NUL after the copied path, and the size check
             // below keeps room for it: with a 108-byte sun_path, as on Linux, 107 bytes is the
             // longest path that fits.
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (fd < 0 || static_cast<size_t>(path.size()) >= sizeof address.sun_path) {
                 return false;
             }
             std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
             const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
             // Closing the descriptor leaves the socket's entry in the folder, so load() still
             // meets it.
             close(fd);
             return bound;
         },
         "Only regular files are allowed: "},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.label);
        const QString path = QDir(m_root).filePath("sub/item");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(item.make(QFile::encodeName(path)));
        KesErrorPtr error;
        EXPECT_FALSE(load(&error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(), item.prefix + canonicalRoot() + "/sub/item");
        // symlink, mkfifo and bind all fail on an existing name, so the path must be free before
        // the next row.
        ASSERT_EQ(unlink(QFile::encodeName(path).constData()), 0);
    }
}

TEST_F(KesPackageFolderTests, ChecksLimitsBeforeReading)
{
    // One byte over the limit: 1048576 + 1 = 1048577. The chain text puts the outer error, which
    // names the entry, before its cause.
    write("big.bin", QByteArray(KesPackage::MaxFileSize + 1, 'b'));
    KesErrorPtr error;
    EXPECT_FALSE(load(&error));
    EXPECT_EQ(KesErrorChainDescription(error),
              "Can't add file entry for big.bin; File is too large (1048577 bytes, max 1048576): big.bin");

    // An unreadable file that is too large is refused for its size: its bytes are never opened.
    ASSERT_TRUE(QFile::setPermissions(QDir(m_root).filePath("big.bin"), QFileDevice::Permissions()));
    EXPECT_FALSE(load(&error));
    EXPECT_TRUE(error->localizedDescription().startsWith("Can't add file entry for big.bin"));
}

TEST_F(KesPackageFolderTests, LoadsThroughALinkedRoot)
{
    write("a.js", "x");
    // Links are refused inside the root but followed at the root itself. The name comes from the
    // link, Linked.kestrixext, not from the target, Demo.kestrixext.
    const QString link = kestest::makeTempDir() + "/Linked.kestrixext";
    ASSERT_EQ(symlink(QFile::encodeName(m_root).constData(), QFile::encodeName(link).constData()), 0);
    KesErrorPtr error;
    const KesPackageLoadResultPtr result = KesPackage::loadFromFolderURL(QUrl::fromLocalFile(link), &error);
    ASSERT_TRUE(result) << KesErrorChainDescription(error).toStdString();
    EXPECT_EQ(result->packageName(), "Linked.kestrixext");
    EXPECT_TRUE(result->package()->containsFileWithPath("a.js"));
}
