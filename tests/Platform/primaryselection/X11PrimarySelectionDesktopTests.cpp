// The PRIMARY selection on the test desktop's X server, set by xclip as another program would: that it
// has an owner and since when, its text, and the cap on what a read takes.

#include "Platform/pasteboard/Pasteboard.h"
#include "Platform/primaryselection/linux/X11PrimarySelection.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// xclip takes PRIMARY in a background child that serves it until another owner takes over.
bool selectWithXclip(const QByteArray &text)
{
    const QString path = kestest::makeTempDir() + s("/primary");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    int code = -1;
    kestest::runTool(
        s("sh"), {s("-c"), s("xclip -selection primary -i \"$1\" >/dev/null 2>&1"), s("sh"), path}, &code);
    return code == 0 && kestest::pumpUntil([&] {
               return kestest::runTool(s("xclip"), {s("-o"), s("-selection"), s("primary")}) == text;
           });
}

TEST(X11PrimarySelectionDesktop, TellsTheOwnerItsTimeAndItsText)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    platform::X11PrimarySelection selection;
    // A selection made before the watching started has no time. (Its owner's resource ids go to the
    // next program that connects, so owners are never remembered by window.)
    ASSERT_TRUE(selectWithXclip("made before"));
    std::optional<platform::PrimarySelection::Owner> owner = selection.owner();
    ASSERT_TRUE(owner);
    EXPECT_FALSE(owner->changedAt.isValid());

    const QDateTime before = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(selectWithXclip("zulu yankee"));
    const QDateTime after = QDateTime::currentDateTimeUtc();
    owner = selection.owner();
    ASSERT_TRUE(owner);
    // xclip sets no _NET_WM_PID and serves from a child forked after connecting: X-Resource names the
    // process that connected. (Windowed programs name themselves; the pipeline's terminal test holds
    // xterm to its own process.)
    EXPECT_GT(owner->pid, 0);
    ASSERT_TRUE(owner->changedAt.isValid());
    // Dated by the server's clock: within the moments around the change.
    EXPECT_GE(owner->changedAt, before.addMSecs(-20));
    EXPECT_LE(owner->changedAt, after.addMSecs(20));

    const auto contents =
        selection.read({platform::kPasteboardPlainTextType, platform::kPasteboardHtmlType}, 1000ms, 0);
    ASSERT_TRUE(contents);
    EXPECT_TRUE(contents->types.contains(platform::kPasteboardPlainTextType));
    EXPECT_EQ(contents->strings.value(platform::kPasteboardPlainTextType), s("zulu yankee"));
    EXPECT_FALSE(contents->strings.contains(platform::kPasteboardHtmlType));

    // More than the cap: refused, and the selection stays readable afterwards.
    const auto capped = selection.read({platform::kPasteboardPlainTextType}, 1000ms, 4);
    ASSERT_TRUE(capped);
    EXPECT_FALSE(capped->strings.contains(platform::kPasteboardPlainTextType));
    const auto again = selection.read({platform::kPasteboardPlainTextType}, 1000ms, 0);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->strings.value(platform::kPasteboardPlainTextType), s("zulu yankee"));
}

} // namespace
