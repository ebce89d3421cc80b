// kestrix.revealFile: which paths are refused, and what the file manager is asked to show.

#include "Kes/runtime/KesRevealFile.h"
#include "Platform/workspace/fake/FakeWorkspace.h"

#include "OutsideScriptsFixture.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Puts a fake workspace in the place of the shared one, so that a test can read back what would
// have been shown.
class KesRevealFileTests : public runtimetest::OutsideScriptsFixture {
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so the fake is in place only while the
        // script environment exists.
        OutsideScriptsFixture::SetUp();
        platform::Workspace::setShared(m_workspace);
    }
    void TearDown() override
    {
        // The shared pointer is cleared so that the next test does not inherit this fake.
        platform::Workspace::setShared(nullptr);
        OutsideScriptsFixture::TearDown();
    }

    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
};

} // namespace

TEST_F(KesRevealFileTests, FilesAreSelectedInTheirFolderAndFoldersOpened)
{
    const QString file = writeFile(s("notes.txt"), "n");
    EXPECT_EQ(thrownIn(s("kestrix.revealFile('%1')").arg(file)), s("no throw"));
    // The trailing "/./" must be cleaned away: the folder is expected below as plain m_folder.
    EXPECT_EQ(thrownIn(s("kestrix.revealFile('%1/./')").arg(m_folder)), s("no throw"));
    // The home folder of this test, whatever the process's was.
    const QString home = kestest::makeTempDir();
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    EXPECT_EQ(thrownIn(s("kestrix.revealFile('~')")), s("no throw"));
    // HOME is restored before the pump, so "~" has to be resolved during the call and not when the
    // folder is shown.
    qputenv("HOME", savedHome);
    // The folders are shown some time after the calls return, hence the wait for both.
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_workspace->shownFolders().size() == 2; }));
    EXPECT_EQ(m_workspace->revealedFiles(), QStringList{file});
    const QStringList shown = m_workspace->shownFolders();
    // Compared as sets, so the order in which the two folders are shown does not matter.
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), (QSet<QString>{m_folder, home}));
    EXPECT_TRUE(m_recording->messages().contains(s("Script called 'revealFile' with arg '%1'").arg(file)));
}

TEST_F(KesRevealFileTests, PathsThatNameNothingAreRefused)
{
    // The path column is script source: 5 is a number, while the inner quotes make a string.
    const struct {
        const char *path, *message;
    } cases[] = {
        {"5", "revealFile: path must be a string"},
        {"undefined", "revealFile: path must be a string"},
        {"''", "revealFile: path must not be empty"},
        {"'relative/file'", "revealFile: path must be absolute"},
        {"'~other/file'", "revealFile: path must be absolute"},
        {"'/nonexistent/kestrix-file'", "revealFile: no such file or directory"},
        {"'/tmp/../kestrix-no-such-file'", "revealFile: no such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(thrownIn(s("kestrix.revealFile(%1)").arg(s(c.path))), s(c.message));
    }
    // A refused path must not reach the file manager in either form.
    EXPECT_TRUE(m_workspace->revealedFiles().isEmpty());
    EXPECT_TRUE(m_workspace->shownFolders().isEmpty());
}
