// The rename and icon popovers, offscreen: what the name popover and the inline rename hand on (the
// finish-rule table and the popover's empty and fallback-name rules), where a popover sits beside its
// anchor, and how the icon popover's tool window closes (Escape, a click in the settings window, its
// content) with the focus handed back to the row that had it.

#include "Kes/actionspane/KesLayoutItemEditorPopoverViewController.h"
#include "Kes/actionspane/KesPrefsPopover.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

using Change = KesLayoutItemEditorPopoverViewController::InlineRenameChange;

// Hands the event straight to the widget and returns when it has been handled, so no focus or
// window system is needed and the caller can check the outcome at once. No release follows.
void press(QWidget *widget, Qt::Key key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Sends just the press, with no release, so it stands for the start of a click: enough for what
// reacts to a press, but a button does not fire from it.
void click(QWidget *widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent down(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &down);
}

} // namespace

// The text is trimmed before it is judged. "Mine " over the override "Mine" is therefore
// unchanged, and "  " counts as cleared. Clearing removes an override if there is one and
// otherwise does nothing, while Escape or an empty identifier discards whatever was typed.
TEST(KesPrefsPopoverTest, InlineRenameFinishRules)
{
    const struct {
        const char *name;
        bool applying;
        const char *identifier;
        const char *text;
        const char *nameOverride;
        const char *displayName;
        // Empty braces stand for no change at all. That differs from {true, std::nullopt}, which
        // asks for the override to be removed.
        Change expected;
    } cases[] = {
        {"a new name", true, "a", " Shout ", "", "Copy", {true, s("Shout")}},
        {"unchanged text applies nothing", true, "a", "Copy", "", "Copy", {}},
        {"unchanged override applies nothing", true, "a", "Mine ", "Mine", "Copy", {}},
        {"the display name over an override is a new name",
         true,
         "a",
         "Copy",
         "Mine",
         "Copy",
         {true, s("Copy")}},
        {"cleared with an override restores the extension's name",
         true,
         "a",
         "  ",
         "Mine",
         "Copy",
         {true, std::nullopt}},
        {"cleared without an override changes nothing", true, "a", "", "", "Copy", {}},
        {"Escape discards", false, "a", "Shout", "", "Copy", {}},
        {"no identifier", true, "", "Shout", "", "Copy", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Change change = KesLayoutItemEditorPopoverViewController::inlineRenameChange(
            c.applying, s(c.identifier), s(c.text), s(c.nameOverride), s(c.displayName));
        // Both members are compared because the name is empty both for "restore" and for "do
        // nothing"; only apply tells these two apart.
        EXPECT_EQ(change.apply, c.expected.apply);
        EXPECT_EQ(change.name, c.expected.name);
    }
}

// Unlike the inline rename, confirming here calls the handler even when nothing is left to name.
// Typing the extension's own name also gives no name, where the inline rename over an override
// would store "Copy" as a new one.
TEST(KesPrefsPopoverTest, NamePopoverHandsOnTheNameOrNone)
{
    // Keeping a list of optionals separates "called with no name", one empty entry, from "not
    // called", an empty list.
    QList<std::optional<QString>> applied;
    int cancels = 0;
    KesLayoutItemEditorPopoverViewController editor(
        s("Mine"), s("Copy"), [&](const std::optional<QString> &name) { applied << name; },
        [&] { ++cancels; });
    EXPECT_EQ(editor.inputField()->text(), s("Mine"));
    EXPECT_EQ(editor.inputField()->placeholderText(), s("Copy"));
    EXPECT_EQ(editor.width(), 320);

    const struct {
        const char *typed;
        std::optional<QString> name;
    } cases[] = {
        {"  Shout\n", s("Shout")},
        {"Copy", std::nullopt}, // the extension's own name removes the override
        {" ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        editor.inputField()->setText(s(c.typed));
        // Cleared after the text is set and just before Return, so the count of 1 belongs to the
        // key press alone. The size is asserted before first(), which needs an entry.
        applied.clear();
        press(editor.inputField(), Qt::Key_Return);
        ASSERT_EQ(applied.size(), 1);
        EXPECT_EQ(applied.first(), c.name);
    }
    applied.clear();
    editor.applyButton()->click();
    EXPECT_EQ(applied.size(), 1);
    press(editor.inputField(), Qt::Key_Escape);
    editor.cancelButton()->click();
    // One from Escape in the field and one from the Cancel button: both take the same way out.
    EXPECT_EQ(cancels, 2);

    // Without a name of its own the field starts with the extension's.
    KesLayoutItemEditorPopoverViewController plain(QString(), s("Copy"), nullptr, nullptr);
    EXPECT_EQ(plain.inputField()->text(), s("Copy"));
}

// With room above, x centres the popover on the anchor, 400 + 50 - 150 = 300, and y leaves a gap
// of 4, 500 - 200 - 4 = 296. An anchor at y 100 would give -104, so the popover goes below, at 100
// + 20 + 4 = 124. At the sides x is clamped: -130 becomes 0, and 840 becomes 1000 - 300 = 700.
TEST(KesPrefsPopoverTest, SitsAboveItsAnchorOrElseBelow)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(300, 200);
    const struct {
        const char *name;
        QRect anchor;
        QRect expected;
    } cases[] = {
        {"room above", QRect(400, 500, 100, 20), QRect(300, 296, 300, 200)},
        {"no room above: below", QRect(400, 100, 100, 20), QRect(300, 124, 300, 200)},
        {"kept on the screen at the left", QRect(0, 500, 40, 20), QRect(0, 296, 300, 200)},
        {"kept on the screen at the right", QRect(980, 500, 20, 20), QRect(700, 296, 300, 200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KesPrefsPopover::frameForAnchorRect(c.anchor, size, screen), c.expected);
    }
}

TEST(KesPrefsPopoverTest, IconPopoverIsAToolWindowThatClosesAndHandsTheFocusBack)
{
    QWidget settings;
    auto *layout = new QVBoxLayout(&settings);
    auto *list = new QListWidget;
    list->addItems({s("Copy"), s("Spell")});
    auto *elsewhere = new QPushButton(s("Elsewhere"));
    layout->addWidget(list);
    layout->addWidget(elsewhere);
    settings.resize(400, 300);
    settings.show();
    // A widget reports the focus only while its window is active, so the window is made active by
    // hand before the list is focused.
    QApplication::setActiveWindow(&settings);
    list->setFocus();
    ASSERT_TRUE(kestest::pumpUntil([&] { return list->hasFocus(); }));

    // Three separate ways to close that must end alike: the popover deleted, one call of the close
    // handler and the focus on the list.
    const struct {
        const char *name;
        std::function<void(KesPrefsPopover *)> close;
    } closings[] = {
        {"Escape",
         [](KesPrefsPopover *popover) {
             press(popover, Qt::Key_Escape);
         }},
        {"a click in the settings window",
         [&](KesPrefsPopover *) {
             // The press lands on the button, yet the focus must go back to the list that had it
             // before the popover opened.
             click(elsewhere);
         }},
        {"its content",
         [](KesPrefsPopover *popover) {
             popover->close();
         }},
    };
    for (const auto &c : closings) {
        SCOPED_TRACE(c.name);
        int closed = 0;
        // Made anew for each round, as is the popover, which deletes itself when closed and cannot
        // be shown again.
        auto *content = new QLineEdit;
        QPointer<KesPrefsPopover> popover = new KesPrefsPopover(KesPrefsPopover::Style::Tool, content, list);
        popover->setCloseHandler([&] { ++closed; });
        // Window types share bits, and Qt::Tool contains those of Qt::Popup. The type must be
        // masked out and compared whole; testing for a single flag would take a tool window for a
        // popup.
        EXPECT_EQ(popover->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_TRUE(popover->windowFlags().testFlag(Qt::FramelessWindowHint));
        popover->showRelativeToRect(QRect(10, 40, 100, 20));
        ASSERT_TRUE(popover->isVisible());
        // Moves the focus away from the list first, so that finding it there at the end shows it
        // was handed back.
        content->setFocus();
        // A click inside the popover keeps it open.
        click(content);
        EXPECT_TRUE(popover->isVisible());
        c.close(popover);
        // The deletion happens in a later turn of the event loop, so it has to be waited for and
        // cannot be checked right after the close.
        ASSERT_TRUE(kestest::pumpUntil([&] { return popover.isNull(); })) << "closed and deleted";
        EXPECT_EQ(closed, 1);
        EXPECT_TRUE(kestest::pumpUntil([&] { return list->hasFocus(); })) << "the focus is back on the row";
    }

    // Lives on the stack, which works because it is neither shown nor closed here: a closed
    // popover deletes itself.
    KesPrefsPopover name(KesPrefsPopover::Style::Popup, new QLineEdit, list);
    EXPECT_EQ(name.windowFlags() & Qt::WindowType_Mask, Qt::Popup);
}
