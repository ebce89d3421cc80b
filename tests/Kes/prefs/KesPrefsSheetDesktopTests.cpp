// A sample option sheet on the test desktop, played with real XTest keys and clicks (xdotool): what the
// user typed survives Ctrl+W and a reopened sheet shows it; Escape in a field leaves the sheet open; the
// revealed secret field publishes no selection as PRIMARY and copies only as concealed contents; Tab
// reaches every control, each with an accessible name. Screenshots of the sheet go beside the test
// binary (artefacts/prefs-sheet-*.png).

#include "Kes/prefs/KesPrefsSheet.h"

#include "Kes/prefs/KesLinkView.h"
#include "Kes/prefs/KesPrefsDescriptionLabel.h"
#include "Kes/prefs/KesPrefsMultilineTextView.h"
#include "Kes/prefs/KesPrefsSecretLineEdit.h"
#include "Kes/prefs/KesPrefsSecretTextFieldContainer.h"
#include "Kes/prefs/KesPrefsSheetHost.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString artefactPath(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
    // mkpath creates missing parent directories and succeeds when the directory already exists, so
    // asking for it on each call costs nothing and a first run needs no preparation.
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// A tool run while the event loop keeps turning, since the tool may ask this process for a selection.
QByteArray runPumping(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, args);
    // The wait gives up after five seconds. Blocking in waitForFinished instead would leave xclip
    // waiting for an answer that this process can only give from its event loop, whenever the
    // selection asked for belongs to the test itself.
    kestest::pumpUntil([&] { return process.state() == QProcess::NotRunning; }, 5000);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    // A crash or the kill above is reported as -1, which no normal exit gives, so a caller can
    // tell it from a tool that ended with its own error code.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

// When nobody owns the selection, xclip complains on standard error, which is not collected here,
// so the result is empty. The tests read an empty result as "nothing was published".
QByteArray primarySelection()
{
    return runPumping(QStringLiteral("xclip"),
                      {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")});
}

// The target is the format asked for. The special target TARGETS returns the list of formats on
// offer instead of contents, which is how the tests see the concealed marks.
QByteArray clipboard(const QString &target)
{
    return runPumping(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                QStringLiteral("clipboard"), QStringLiteral("-t"), target});
}

// The pause lets the X events reach this process and be handled before the next step. The result
// speaks for the tool alone, not for what the sheet did with the input, so the tests check the
// effect separately, with pumpUntil where it may take time.
bool xdo(const QStringList &args)
{
    const bool ok = kestest::xdotool(args);
    kestest::pumpFor(60);
    return ok;
}

bool clickAt(QWidget *widget, QPoint local = {-1, -1})
{
    // A negative x stands for "the middle of the widget". The default point has it, and a point
    // inside a widget never does.
    if (local.x() < 0)
        local = widget->rect().center();
    const QPoint global = widget->mapToGlobal(local);
    // The position is worked out at the time of the call, so the widget must already be shown and
    // laid out. If the move fails, no click follows at the old pointer position.
    return xdo({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())}) &&
           xdo({QStringLiteral("click"), QStringLiteral("1")});
}

bool key(const QString &keys)
{
    return xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

// The keys go to whatever has the keyboard focus, not to a named widget, so a test must focus the
// field first.
bool type(const QString &text)
{
    return xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

// What a screen reader announces as the control's name: its label where it has one (on Linux a pop-up
// button's own name is its current item, and its label is a relation), else its name.
QString accessibleNameOf(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return {};
    // Each relation is a pair of an interface and its kind, so the first label's interface is what
    // gets asked for the name.
    const auto labels = iface->relations(QAccessible::Label);
    return labels.isEmpty() ? iface->text(QAccessible::Name) : labels.first().first->text(QAccessible::Name);
}

// The store outlives each sheet, since openSheet replaces the sheet and leaves the store alone.
// That is what lets a test close one sheet and see its saved values in the next.
class KesPrefsSheetDesktopTest : public ::testing::Test {
protected:
    QWidget m_window;
    KesPrefsSheetHost m_host;
    // Only these two rows start with a stored value. The others have no entry until their handler
    // writes one.
    QVariantMap m_store{{QStringLiteral("name"), QStringLiteral("Ada")},
                        {QStringLiteral("token"), QStringLiteral("s3cr3t-value")}};
    // This becomes null if the sheet is deleted elsewhere, so the deletes in openSheet and
    // TearDown can never hit a dead pointer.
    QPointer<KesPrefsSheet> m_sheet;

    void SetUp() override
    {
        // A fatal failure here skips the test body, so no real keys or clicks are sent outside the
        // test desktop. TearDown still runs, with m_sheet null.
        ASSERT_TRUE(kestest::inTestDesktop());
        m_window.setWindowTitle(QStringLiteral("Settings"));
        m_window.resize(520, 640);
        m_window.move(40, 40);
        m_window.show();
        ASSERT_TRUE(kestest::pumpUntil([&] { return m_window.isVisible(); }));
        m_host.observeDismissAllSheets();
    }
    void TearDown() override
    {
        // The host lets go of its sheets before the sheet is deleted. m_window is declared first
        // and so is destroyed last, after the host.
        m_host.dismissPresentedSheets();
        delete m_sheet;
    }

    KesPrefsOptionPtr row(const QString &id, KesPrefsOptionType type, const QString &label)
    {
        // The stored value goes in before openSheet attaches the handler, so filling a row cannot
        // write back to the store.
        auto option = KesPrefsOption::create(id, type, label);
        if (m_store.contains(id))
            option->setCurrentValue(m_store.value(id));
        return option;
    }

    // The sample sheet, built from the store as a builder would, each row saving into the store.
    KesPrefsSheet *openSheet()
    {
        // The old sheet goes first, so a reopened sheet is made of new widgets and can show only
        // what the store holds.
        delete m_sheet;
        auto name = row(QStringLiteral("name"), KesPrefsOptionType::Text, QStringLiteral("Name"));
        name->setInset(true);
        auto region = row(QStringLiteral("region"), KesPrefsOptionType::PopUp, QStringLiteral("Region"));
        region->setInset(true);
        region->setValues({QStringLiteral("eu"), QStringLiteral("us")});
        region->setValueLabels({QStringLiteral("Europe"), QStringLiteral("United States")});
        region->setCurrentIndex(0);
        auto token = row(QStringLiteral("token"), KesPrefsOptionType::Secret, QStringLiteral("API key"));
        token->setInset(true);
        // The description holds a titled web link, a bare address with a comma right after it and
        // a mail link, so one text covers several kinds.
        token->setOptionDescription(
            QStringLiteral("Create a key in [your account](https://example.com/keys). "
                           "Help: https://example.com/help, not [mail](mailto:x@example.com)."));
        auto sync =
            row(QStringLiteral("sync"), KesPrefsOptionType::Checkbox, QStringLiteral("Sync now and then"));
        auto large = row(QStringLiteral("large"), KesPrefsOptionType::Checkbox,
                         QStringLiteral("Show the result in a large window when it is longer than a line"));
        auto notes = row(QStringLiteral("notes"), KesPrefsOptionType::Text, QStringLiteral("Notes"));
        notes->setMultiline(true);
        for (const auto &option : {name, region, token, sync, large, notes}) {
            // The id is copied into the handler because the handler runs long after the loop
            // variable is gone.
            option->setValueChangedHandler(
                [this, id = option->identifier()](const QVariant &value) { m_store.insert(id, value); });
        }
        m_sheet = new KesPrefsSheet;
        auto *header = new QLabel(QStringLiteral("Sample Action"));
        m_sheet->configure(header, {name, region, token, sync, large, notes}, nullptr);
        m_host.presentSheet(m_sheet, &m_window);
        // Activation is up to the window manager and comes some time after the sheet is shown.
        // Keys sent earlier would go to another window.
        kestest::pumpUntil([&] { return m_sheet->isVisible() && m_sheet->isActiveWindow(); });
        kestest::pumpFor(200);
        return m_sheet;
    }

    QLineEdit *nameField() const { return qobject_cast<QLineEdit *>(m_sheet->keyViews().at(0)); }
    KesPrefsSecretTextFieldContainer *secret() const
    {
        // The sheet has a single Secret row, so the first container found is the right one.
        return m_sheet->findChild<KesPrefsSecretTextFieldContainer *>();
    }

    void screenshot(const QString &name)
    {
        // This grabs what the screen shows, so the sheet must be visible. The checks do not stop
        // the test, and a missing picture leaves the remaining steps to run.
        const QPixmap shot = m_sheet->screen()->grabWindow(m_sheet->winId());
        EXPECT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(artefactPath(name)));
    }
};

} // namespace

TEST_F(KesPrefsSheetDesktopTest, TypedTextSurvivesCtrlWAndTheReopenedSheetShowsIt)
{
    openSheet();
    ASSERT_TRUE(m_sheet->isActiveWindow());
    ASSERT_TRUE(clickAt(nameField()));
    // The click reaches the field through the X server, so focus has to be awaited, or the first
    // keys could be lost.
    ASSERT_TRUE(kestest::pumpUntil([&] { return nameField()->hasFocus(); }));
    // Selecting everything makes the typed name replace "Ada" instead of being inserted into it.
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(type(QStringLiteral("Grace")));
    ASSERT_TRUE(kestest::pumpUntil([&] { return nameField()->text() == QStringLiteral("Grace"); }));
    screenshot(QStringLiteral("prefs-sheet-typing.png"));
    // Neither Tab nor Return has ended the edit, so the text can reach the store only if closing
    // commits it.
    ASSERT_TRUE(key(QStringLiteral("ctrl+w")));
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_sheet->isVisible(); }));
    EXPECT_EQ(m_store.value(QStringLiteral("name")), QStringLiteral("Grace"));

    openSheet();
    EXPECT_EQ(nameField()->text(), QStringLiteral("Grace"));
}

TEST_F(KesPrefsSheetDesktopTest, EscapeInAFieldRestoresItAndLeavesTheSheetOpen)
{
    openSheet();
    ASSERT_TRUE(clickAt(nameField()));
    // The caret goes behind "Ada" first, wherever the click put it, so the field must read
    // "Adaxyz" next.
    ASSERT_TRUE(key(QStringLiteral("End")));
    ASSERT_TRUE(type(QStringLiteral("xyz")));
    ASSERT_TRUE(kestest::pumpUntil([&] { return nameField()->text() == QStringLiteral("Adaxyz"); }));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    // A sheet that stays open gives no event to wait for, so a fixed time passes in which a wrong
    // close would show.
    kestest::pumpFor(200);
    EXPECT_TRUE(m_sheet->isVisible());
    EXPECT_EQ(nameField()->text(), QStringLiteral("Ada"));
    EXPECT_EQ(QApplication::focusWidget(), m_sheet.data());
    EXPECT_EQ(m_store.value(QStringLiteral("name")), QStringLiteral("Ada"));
    // Return with nothing focused presses no button either.
    ASSERT_TRUE(key(QStringLiteral("Return")));
    kestest::pumpFor(200);
    EXPECT_TRUE(m_sheet->isVisible());
}

TEST_F(KesPrefsSheetDesktopTest, TheRevealedSecretPublishesNoSelectionAndCopiesConcealed)
{
    openSheet();
    KesPrefsSecretTextFieldContainer *container = secret();
    ASSERT_TRUE(clickAt(container->secureField()));
    ASSERT_TRUE(clickAt(container->revealButton()));
    ASSERT_TRUE(kestest::pumpUntil([&] { return container->revealedField()->hasFocus(); }));
    QLineEdit *revealed = container->revealedField();
    EXPECT_EQ(revealed->text(), QStringLiteral("s3cr3t-value"));
    screenshot(QStringLiteral("prefs-sheet-revealed.png"));

    // Every way of selecting: a double click, a drag, Shift+Home, Ctrl+A, and an undone deletion.
    const QPoint left(8, revealed->height() / 2);
    const QPoint right(revealed->width() - 20, revealed->height() / 2);
    // This leaves the pointer at the right-hand point, and both the double click and the start of
    // the drag below rely on it.
    ASSERT_TRUE(clickAt(revealed, right));
    ASSERT_TRUE(
        xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_TRUE(revealed->hasSelectedText());
    const QPoint leftGlobal = revealed->mapToGlobal(left);
    // Press, move and release are separate steps, so the button is held while the pointer travels
    // left.
    ASSERT_TRUE(xdo({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(
        xdo({QStringLiteral("mousemove"), QString::number(leftGlobal.x()), QString::number(leftGlobal.y())}));
    ASSERT_TRUE(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(revealed->hasSelectedText());
    ASSERT_TRUE(key(QStringLiteral("End")));
    ASSERT_TRUE(key(QStringLiteral("shift+Home")));
    EXPECT_EQ(revealed->selectedText(), QStringLiteral("s3cr3t-value"));
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(key(QStringLiteral("BackSpace")));
    // Undoing the deletion can bring the selection back along with the text, with no selecting key
    // pressed.
    ASSERT_TRUE(key(QStringLiteral("ctrl+z")));
    EXPECT_EQ(revealed->text(), QStringLiteral("s3cr3t-value"));
    // Tabbing into the field selects all of it.
    ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(kestest::pumpUntil([&] { return revealed->hasFocus(); }));
    EXPECT_EQ(revealed->selectedText(), QStringLiteral("s3cr3t-value"));
    // An X selection stays with its owner until it is given up or taken over, so one read here
    // covers all the ways of selecting above.
    EXPECT_TRUE(primarySelection().isEmpty());

    // Copy goes through the clipboard agent, marked concealed.
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(key(QStringLiteral("ctrl+c")));
    const QByteArray targets = clipboard(QStringLiteral("TARGETS"));
    EXPECT_TRUE(targets.contains("application/x-kestrix-concealed")) << targets.constData();
    EXPECT_TRUE(targets.contains("x-kde-passwordManagerHint")) << targets.constData();
    // "secret" is the value clipboard managers look for under this hint before they leave an entry
    // out of their history.
    EXPECT_EQ(clipboard(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    // The plain text is still offered, so pasting works as usual.
    EXPECT_EQ(clipboard(QStringLiteral("UTF8_STRING")), QByteArray("s3cr3t-value"));
    EXPECT_TRUE(primarySelection().isEmpty());

    // Neither field tells assistive technology the secret.
    for (QLineEdit *field : container->textFields()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("API key"));
        // Looking for the first part of the secret also catches a value that was cut short.
        EXPECT_FALSE(iface->text(QAccessible::Value).contains(QStringLiteral("s3cr3t")));
        // A text interface would hand out the characters by a second way, even with the Value text
        // withheld.
        EXPECT_EQ(iface->textInterface(), nullptr);
    }
}

TEST_F(KesPrefsSheetDesktopTest, TheLinkMenusCopyPutsTheAddressOnTheClipboardAsPlainText)
{
    const auto menu = KesLinkView::contextMenuForURL(QUrl(QStringLiteral("https://example.com/keys?a=1")));
    // The fourth action is the copy. The count is asserted first because the next line uses index
    // 3.
    ASSERT_EQ(menu->actions().size(), 4);
    menu->actions().at(3)->trigger();
    EXPECT_EQ(clipboard(QStringLiteral("UTF8_STRING")), QByteArray("https://example.com/keys?a=1"));
    const QByteArray targets = clipboard(QStringLiteral("TARGETS"));
    EXPECT_FALSE(targets.contains("application/x-kestrix-concealed")) << targets.constData();
}

TEST_F(KesPrefsSheetDesktopTest, ARightClickOnADescriptionLinkOffersItsMenu)
{
    openSheet();
    auto *label = m_sheet->findChild<KesPrefsDescriptionLabel *>();
    ASSERT_NE(label, nullptr);
    // "your account" begins after "Create a key in ".
    const QTextBlock block = label->document()->firstBlock();
    const QTextLine line = block.layout()->lineAt(0);
    // "Create a key in " has 16 characters, so the link text starts at position 16 and position 19
    // falls just before the "r" of "your". The point is taken halfway down the first line.
    const QPoint onLink(int(line.cursorToX(19)), int(line.y() + line.height() / 2));
    // Checking the point before the real click tells a wrong position apart from a menu that fails
    // to open.
    ASSERT_EQ(label->linkURLAtPoint(onLink), QUrl(QStringLiteral("https://example.com/keys")));
    const QPoint global = label->mapToGlobal(onLink);
    ASSERT_TRUE(xdo({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())}));
    ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(kestest::pumpUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("https://example.com/keys"));
    kestest::pumpFor(200);
    // The rectangle spans the menu and the sheet, since the menu is a window of its own and a grab
    // of the sheet alone could miss it.
    const QRect area = menu->geometry().united(m_sheet->frameGeometry());
    EXPECT_TRUE(m_sheet->screen()
                    ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(artefactPath(QStringLiteral("prefs-sheet-link-menu.png"))));
    ASSERT_TRUE(clickAt(menu, menu->actionGeometry(actions[3]).center()));
    // The menu must be gone before the clipboard is read, so that the chosen action has been
    // handled.
    ASSERT_TRUE(kestest::pumpUntil([] { return !QApplication::activePopupWidget(); }));
    EXPECT_EQ(clipboard(QStringLiteral("UTF8_STRING")), QByteArray("https://example.com/keys"));
    EXPECT_TRUE(m_sheet->isVisible());
}

TEST_F(KesPrefsSheetDesktopTest, TabReachesEveryControlEachWithAnAccessibleName)
{
    openSheet();
    QStringList visited;
    // Six controls can take the focus, so the seventh Tab shows the wrap back to Name. No field is
    // clicked first, and the first Tab starts with nothing focused.
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(key(QStringLiteral("Tab")));
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        visited.append(QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(':') +
                       accessibleNameOf(focus));
    }
    // Comparing the whole list checks the order too. The secret row appears once, because its
    // revealed field is hidden, and its reveal button does not appear at all.
    EXPECT_EQ(
        visited,
        (QStringList{
            QStringLiteral("QLineEdit:Name"), QStringLiteral("QComboBox:Region"),
            QStringLiteral("KesPrefsSecretLineEdit:API key"), QStringLiteral("QCheckBox:Sync now and then"),
            QStringLiteral("QCheckBox:Show the result in a large window when it is longer than a line"),
            QStringLiteral("KesPrefsMultilineTextView:Notes"), QStringLiteral("QLineEdit:Name")}));
    screenshot(QStringLiteral("prefs-sheet-tab.png"));
}
