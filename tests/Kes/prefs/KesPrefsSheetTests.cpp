// The option sheet built from one row of each type, played with keys and clicks through the toolkit's
// window-system entry points: the focus order, what each way of ending an edit reports, the secret
// field's reveal, the custom value of a pop-up, placement, dismissal and dismiss-all.

#include "Kes/prefs/KesPrefsSheet.h"

#include "Kes/prefs/KesPrefsDescriptionLabel.h"
#include "Kes/prefs/KesPrefsMultilineTextView.h"
#include "Kes/prefs/KesPrefsSecretLineEdit.h"
#include "Kes/prefs/KesPrefsSecretTextFieldContainer.h"
#include "Kes/prefs/KesPrefsSheetHost.h"
#include "Kes/prefs/KesPrefsTextFieldContainer.h"
#include "Kes/prefs/KesSettingsContainerView.h"

#include "PrefsTestInput.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // Qt numbers the letter keys from Key_A, so "x" becomes Key_A + 23, which is Key_X. Digits
        // have the same number as their character code, so "1" passes through unchanged. This
        // holds for the letters a to z and plain ASCII.
        const int key = c.isLetter() ? Qt::Key_A + (c.toLower().unicode() - 'a') : c.unicode();
        // The event goes to the window, which hands it to its focus widget, so the widget given
        // here must already have the focus. The window must have been shown as well, since before
        // that it may have no handle.
        qt_handleKeyEvent(widget->window()->windowHandle(), QEvent::KeyPress, key, Qt::NoModifier,
                          QString(c));
        qt_handleKeyEvent(widget->window()->windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier,
                          QString(c));
    }
}

// Two things are watched apart from each other. An option's current value follows the typing,
// while its handler, recorded in calls, runs only when an edit is reported.
class KesPrefsSheetTest : public ::testing::Test {
protected:
    QMap<QString, QVariantList> calls;
    int returnPresses = 0;
    KesPrefsOptionPtr name, enabled, mode, token, notes, heading;
    // The sheet is declared last and so destroyed first, while the options and the record that
    // their handlers write to still exist.
    std::unique_ptr<KesPrefsSheet> sheet = std::make_unique<KesPrefsSheet>();

    KesPrefsOptionPtr row(const QString &id, KesPrefsOptionType type, const QString &label,
                          const QVariant &value)
    {
        auto option = KesPrefsOption::create(id, type, label);
        // An invalid variant, as given for the heading, leaves the option without a value.
        if (value.isValid())
            option->setCurrentValue(value);
        return option;
    }
    void record(const KesPrefsOptionPtr &option)
    {
        // The first report creates the list for an id. Tests read it through value(), which gives
        // an empty list for an id that never reported.
        option->setValueChangedHandler(
            [this, id = option->identifier()](const QVariant &v) { calls[id].append(v); });
    }

    void SetUp() override
    {
        name = row(QStringLiteral("name"), KesPrefsOptionType::Text, QStringLiteral("Name"),
                   QStringLiteral("old"));
        name->setInset(true);
        enabled =
            row(QStringLiteral("enabled"), KesPrefsOptionType::Checkbox, QStringLiteral("Enabled"), true);
        mode = row(QStringLiteral("mode"), KesPrefsOptionType::PopUp, QStringLiteral("Mode"),
                   QStringLiteral("a"));
        // A customizable pop-up gets an extra "Other…" item and a custom value field, which takes
        // a place of its own among the key views.
        mode->setCustomizable(true);
        mode->setValues({QStringLiteral("a"), QStringLiteral("b")});
        mode->setValueLabels({QStringLiteral("Alpha"), QStringLiteral("Beta")});
        mode->setCurrentIndex(0);
        token = row(QStringLiteral("token"), KesPrefsOptionType::Secret, QStringLiteral("Token"),
                    QStringLiteral("t0"));
        token->setInset(true);
        notes = row(QStringLiteral("notes"), KesPrefsOptionType::Text, QStringLiteral("Notes"),
                    QStringLiteral("n"));
        notes->setMultiline(true);
        heading = row(QStringLiteral("more"), KesPrefsOptionType::Heading, QStringLiteral("More"), {});
        // Handlers are attached after the starting values are set, so those values cannot turn up
        // as reports. The heading is left out because it has no control to edit.
        for (const auto &option : {name, enabled, mode, token, notes})
            record(option);
        name->setReturnKeyHandler([this] { ++returnPresses; });
        // The sheet is built here but not shown, so a test can still configure it differently
        // first.
        sheet->configure(nullptr, {name, enabled, mode, token, notes, heading}, nullptr);
    }
    // The copier is static and a test's replacement refers to that test's local variables, so it
    // must not outlive the test.
    void TearDown() override { KesPrefsSecretLineEdit::setSecretCopierForTesting({}); }

    void show()
    {
        sheet->show();
        sheet->activateWindow();
        // Focus checks and keys need an active window, and activation comes only as events are
        // handled.
        ASSERT_TRUE(kestest::pumpUntil([&] { return sheet->isActiveWindow(); }));
    }
    QWidget *focus() const { return QApplication::focusWidget(); }
    // These positions follow the row order in SetUp: 0 name, 1 checkbox, 2 pop-up, 3 custom field,
    // 4 masked, 5 revealed, 6 notes. The static casts are right only for that order, so a test
    // that configures other rows must not use them for rows that have moved.
    QLineEdit *nameField() const { return static_cast<QLineEdit *>(sheet->keyViews().at(0)); }
    QCheckBox *checkbox() const { return static_cast<QCheckBox *>(sheet->keyViews().at(1)); }
    QComboBox *popUp() const { return static_cast<QComboBox *>(sheet->keyViews().at(2)); }
    QLineEdit *customField() const { return sheet->customValueFieldForPopUp(popUp()); }
    KesPrefsSecretTextFieldContainer *secret() const
    {
        return sheet->findChild<KesPrefsSecretTextFieldContainer *>();
    }
    KesPrefsMultilineTextView *editor() const { return sheet->findChild<KesPrefsMultilineTextView *>(); }
    void tab(Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // With nothing focused the key goes to the sheet itself. Qt reports Shift+Tab as
        // Key_Backtab, not as Key_Tab with a modifier.
        prefstest::keyClick(focus() ? focus() : sheet.get(),
                            mods & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, mods);
    }
};

} // namespace

TEST_F(KesPrefsSheetTest, TabStepsThroughTheShownEnabledControlsAndWraps)
{
    show();
    // The key views: name, checkbox, pop-up, custom field (disabled), masked, revealed (hidden), notes.
    ASSERT_EQ(sheet->keyViews().size(), 7);
    EXPECT_EQ(focus(), sheet.get()) << "nothing is focused at first";
    // Seven key views give five stops, because the custom field is disabled and the revealed field
    // is hidden. The sixth entry is the wrap to the name.
    const QList<QWidget *> expected{nameField(), checkbox(), popUp(), secret()->secureField(),
                                    editor(),    nameField()};
    for (QWidget *next : expected) {
        tab();
        EXPECT_EQ(focus(), next) << next->metaObject()->className();
    }
    EXPECT_TRUE(checkbox()->isChecked()) << "Tab moves on without toggling";
    // Passing through a field without changing its text reports nothing.
    EXPECT_TRUE(calls.isEmpty());

    // Passing null clears the focus whichever control has it, so the next step starts from
    // nowhere.
    sheet->clearFocusFromKeyView(nullptr);
    tab(Qt::ShiftModifier);
    EXPECT_EQ(focus(), editor()) << "Shift+Tab from nowhere reaches the last";
    tab(Qt::ShiftModifier);
    EXPECT_EQ(focus(), secret()->secureField());

    // Space toggles the focused checkbox, and reports it at once.
    ASSERT_TRUE(sheet->focusKeyView(checkbox()));
    prefstest::keyClick(checkbox(), Qt::Key_Space);
    EXPECT_FALSE(checkbox()->isChecked());
    // The checkbox starts out checked, so one toggle gives a single report of false, with no need
    // to leave the control.
    EXPECT_EQ(calls.value(QStringLiteral("enabled")), QVariantList{false});

    // Every control has a name for assistive technology.
    for (QWidget *view : sheet->keyViews()) {
        // A checkbox may be named by its own text. A control of another kind has to set an
        // accessible name.
        const QString accessibleName = view->accessibleName().isEmpty()
                                           ? qobject_cast<QCheckBox *>(view)->text()
                                           : view->accessibleName();
        EXPECT_FALSE(accessibleName.isEmpty()) << view->metaObject()->className();
    }
}

TEST_F(KesPrefsSheetTest, EveryControlHiddenOrDisabledLeavesTheFocusAlone)
{
    show();
    for (QWidget *view : sheet->keyViews())
        view->setEnabled(false);
    // With no control able to take the focus, the search for the next one has to end after a full
    // round instead of going on forever.
    tab();
    EXPECT_EQ(focus(), sheet.get());
}

TEST_F(KesPrefsSheetTest, EscapeRestoresTheTextAndLeavesTheSheetOpen)
{
    show();
    ASSERT_TRUE(sheet->focusKeyView(nameField()));
    // Focusing may select the whole text, and typing would then replace it. Moving the caret to
    // the end without selecting makes "xy" append to "old".
    nameField()->end(false);
    typeText(nameField(), QStringLiteral("xy"));
    // The option follows each keystroke, so other code sees the text while it is being edited,
    // though nothing has been reported yet.
    EXPECT_EQ(name->currentValue(), QStringLiteral("oldxy"));
    EXPECT_TRUE(sheet->isEditingAnyOption());
    prefstest::keyClick(nameField(), Qt::Key_Escape);
    EXPECT_EQ(nameField()->text(), QStringLiteral("old"));
    // The option is put back along with the field. Otherwise it would keep "oldxy" while the field
    // shows "old".
    EXPECT_EQ(name->currentValue(), QStringLiteral("old"));
    EXPECT_FALSE(sheet->isEditingAnyOption());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(focus(), sheet.get());
    // A second Escape with nothing focused closes nothing either.
    prefstest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());

    // The multi-line editor restores the text it had when it took the focus.
    ASSERT_TRUE(sheet->focusKeyView(editor()));
    // Where these letters land does not matter, since Escape puts the whole text back.
    typeText(editor(), QStringLiteral("ote"));
    prefstest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("n"));
    EXPECT_EQ(notes->currentValue(), QStringLiteral("n"));
    EXPECT_EQ(focus(), sheet.get());
    // Because the text is restored before the edit ends, the end finds no change and neither row
    // reports one.
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(KesPrefsSheetTest, EachWayOfEndingAnEditReportsOnceWhenTheTextChanged)
{
    show();
    // The edits build on each other. "old" becomes "old1", the "2" is taken back, then come
    // "old13" and "old134", so the name row makes three reports in all.
    const auto edit = [&](const QString &text) {
        ASSERT_TRUE(sheet->focusKeyView(nameField()));
        nameField()->end(false);
        typeText(nameField(), text);
    };
    edit(QStringLiteral("1"));
    tab();
    EXPECT_EQ(focus(), checkbox());
    EXPECT_EQ(calls.value(QStringLiteral("name")), QVariantList{QStringLiteral("old1")});

    // Typed and taken back: nothing to report.
    edit(QStringLiteral("2"));
    prefstest::keyClick(nameField(), Qt::Key_Backspace);
    tab();
    // The text at the end is compared with the text at the start of the visit. Both are "old1"
    // here, so having typed in between does not count.
    EXPECT_EQ(calls.value(QStringLiteral("name")).size(), 1);

    // Return commits, leaves the field and then runs the row's Return block; the sheet stays open.
    edit(QStringLiteral("3"));
    prefstest::keyClick(nameField(), Qt::Key_Return);
    EXPECT_EQ(calls.value(QStringLiteral("name")).last(), QStringLiteral("old13"));
    EXPECT_EQ(returnPresses, 1);
    // Return leaves no control focused, unlike Tab, which moves on to the next one.
    EXPECT_EQ(focus(), sheet.get());
    EXPECT_TRUE(sheet->isVisible());

    // A click on the sheet's background commits; a click inside the same field's container does not.
    edit(QStringLiteral("4"));
    // The field's parent is the container drawn around it. A click on that frame belongs to the
    // field, so the edit goes on and the count stays at 2.
    prefstest::click(nameField()->parentWidget());
    EXPECT_EQ(focus(), nameField());
    EXPECT_EQ(calls.value(QStringLiteral("name")).size(), 2);
    // A label takes no focus itself, so clicking it counts as clicking the background.
    prefstest::click(sheet->findChildren<QLabel *>().first());
    EXPECT_EQ(focus(), sheet.get());
    EXPECT_EQ(calls.value(QStringLiteral("name")),
              (QVariantList{QStringLiteral("old1"), QStringLiteral("old13"), QStringLiteral("old134")}));

    // The multi-line editor reports once per visit; Return in it is a new line.
    ASSERT_TRUE(sheet->focusKeyView(editor()));
    // The caret goes behind "n" first, so that Return and "x" give "n\nx".
    editor()->moveCursor(QTextCursor::End);
    prefstest::keyClick(editor(), Qt::Key_Return);
    typeText(editor(), QStringLiteral("x"));
    EXPECT_TRUE(calls.value(QStringLiteral("notes")).isEmpty());
    tab();
    EXPECT_EQ(calls.value(QStringLiteral("notes")), QVariantList{QStringLiteral("n\nx")});
}

TEST_F(KesPrefsSheetTest, ReturnInAFieldPressesNoButtonOfTheSheet)
{
    int signIns = 0;
    auto *signIn = new QPushButton(QStringLiteral("Sign In"));
    QObject::connect(signIn, &QPushButton::clicked, [&] { ++signIns; });
    // The button is handed over before configure, which builds the bottom bar around it.
    sheet->setBottomBarLeadingView(signIn);
    // Configuring again leaves a sheet with just the name row, whose handler from SetUp still
    // records.
    sheet->configure(nullptr, {name}, nullptr);
    show();
    // In a QDialog, Qt makes push buttons auto-default, and Return in a field then clicks one of
    // them. Both flags must therefore be off on each button of the sheet, not just on the one
    // added here.
    for (QPushButton *button : sheet->findChildren<QPushButton *>())
        EXPECT_FALSE(button->autoDefault() || button->isDefault()) << button->text().toStdString();
    ASSERT_TRUE(sheet->focusKeyView(nameField()));
    typeText(nameField(), QStringLiteral("r"));
    prefstest::keyClick(nameField(), Qt::Key_Return);
    // The second Return arrives with nothing focused, a case in which a default button would also
    // be pressed.
    prefstest::keyClick(sheet.get(), Qt::Key_Return);
    kestest::pumpFor(50);
    EXPECT_EQ(signIns, 0);
    EXPECT_TRUE(sheet->isVisible());
    // The first Return reported the edit. The second found nothing being edited and adds no
    // report.
    EXPECT_EQ(calls.value(QStringLiteral("name")).size(), 1);
}

TEST_F(KesPrefsSheetTest, OtherEnablesAndFocusesTheCustomValueField)
{
    show();
    EXPECT_FALSE(customField()->isEnabled());
    ASSERT_TRUE(sheet->focusKeyView(popUp()));
    // Two values and "Other…" make three items, so index 2 is the custom choice.
    ASSERT_EQ(popUp()->count(), 3);
    EXPECT_EQ(popUp()->itemText(2), QStringLiteral("Other…"));
    // What the menu does with the user's choice of "Other…".
    popUp()->setCurrentIndex(2);
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the test emits it itself.
    emit popUp()->activated(2);
    EXPECT_TRUE(customField()->isEnabled());
    EXPECT_TRUE(mode->customValueMode());
    // The focus may move on a later turn of the event loop, so the test waits for it.
    ASSERT_TRUE(kestest::pumpUntil([&] { return focus() == customField(); }));
    // Choosing "Other…" only opens the field. There is no new value to report until something is
    // typed and the field is left.
    EXPECT_TRUE(calls.isEmpty());
    customField()->selectAll();
    typeText(customField(), QStringLiteral("mine"));
    tab();
    // The custom text is reported when Tab ends the edit, as for any other field.
    EXPECT_EQ(calls.value(QStringLiteral("mode")), QVariantList{QStringLiteral("mine")});
    // "mine" is not among the listed values, so the pop-up stays on "Other…".
    EXPECT_EQ(popUp()->currentIndex(), 2);

    popUp()->setCurrentIndex(1);
    emit popUp()->activated(1);
    EXPECT_FALSE(customField()->isEnabled());
    // The field receives the stored value "b", not the label "Beta" shown in the menu, and the
    // choice is reported without leaving the control.
    EXPECT_EQ(customField()->text(), QStringLiteral("b"));
    EXPECT_EQ(calls.value(QStringLiteral("mode")).last(), QStringLiteral("b"));
}

TEST_F(KesPrefsSheetTest, RevealingTheSecretCarriesTheTextOverAndCommitsIt)
{
    show();
    KesPrefsSecretTextFieldContainer *container = secret();
    ASSERT_TRUE(sheet->focusKeyView(container->secureField()));
    // Selecting first makes "sec" replace the stored "t0".
    container->secureField()->selectAll();
    typeText(container->secureField(), QStringLiteral("sec"));
    EXPECT_TRUE(calls.value(QStringLiteral("token")).isEmpty());
    // A button that takes no focus leaves the caret in the field when clicked, so switching the
    // fields, not a loss of focus to the button, is what ends the edit.
    EXPECT_EQ(container->revealButton()->focusPolicy(), Qt::NoFocus);

    prefstest::click(container->revealButton());
    EXPECT_TRUE(container->isRevealed());
    EXPECT_EQ(focus(), container->revealedField());
    EXPECT_EQ(container->revealedField()->text(), QStringLiteral("sec"));
    // The name tells what the next click will do, so it changes with the state.
    EXPECT_EQ(container->revealButton()->accessibleName(), QStringLiteral("Hide Secret"));
    EXPECT_EQ(calls.value(QStringLiteral("token")), QVariantList{QStringLiteral("sec")});

    prefstest::click(container->revealButton());
    EXPECT_FALSE(container->isRevealed());
    EXPECT_EQ(focus(), container->secureField());
    EXPECT_EQ(container->secureField()->text(), QStringLiteral("sec"));
    EXPECT_EQ(container->revealButton()->accessibleName(), QStringLiteral("Show Secret"));
    // Hiding carries the same text back. Nothing has changed since the reveal, so there is no
    // second report.
    EXPECT_EQ(calls.value(QStringLiteral("token")).size(), 1);
}

TEST_F(KesPrefsSheetTest, TheSecretsCopyIsConcealedAndTheMaskedFieldCopiesNothing)
{
    QStringList copied;
    KesPrefsSecretLineEdit::setSecretCopierForTesting([&](const QString &secret) {
        copied.append(secret);
        return true;
    });
    show();
    KesPrefsSecretTextFieldContainer *container = secret();
    ASSERT_TRUE(sheet->focusKeyView(container->secureField()));
    container->secureField()->selectAll();
    prefstest::keyClick(container->secureField(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(copied.isEmpty());
    container->toggleReveal();
    container->revealedField()->selectAll();
    prefstest::keyClick(container->revealedField(), Qt::Key_C, Qt::ControlModifier);
    // Exactly one entry means that the revealed field's copy went through the copier once and the
    // masked field's earlier Ctrl+C added nothing.
    EXPECT_EQ(copied, QStringList{QStringLiteral("t0")});
    EXPECT_EQ(container->revealedField()->accessibleName(), QStringLiteral("Token"));
}

TEST_F(KesPrefsSheetTest, CtrlWAndCtrlReturnCloseAfterCommittingTheTypedText)
{
    show();
    int closes = 0;
    sheet->setOnCloseHandler([&] { ++closes; });
    ASSERT_TRUE(sheet->focusKeyView(nameField()));
    nameField()->end(false);
    typeText(nameField(), QStringLiteral("w"));
    prefstest::keyClick(nameField(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(kestest::pumpUntil([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(calls.value(QStringLiteral("name")), QVariantList{QStringLiteral("oldw")});
    // The close handler runs on a later turn than the hiding, so it needs a wait of its own.
    ASSERT_TRUE(kestest::pumpUntil([&] { return closes == 1; }));

    // Ctrl+Return in the multi-line editor only commits and leaves it; elsewhere it closes.
    show();
    ASSERT_TRUE(sheet->focusKeyView(editor()));
    typeText(editor(), QStringLiteral("q"));
    prefstest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(focus(), sheet.get());
    // The edit is committed on the spot, just as Tab or Return would do in a single-line field,
    // although the sheet stays open.
    EXPECT_EQ(calls.value(QStringLiteral("notes")).size(), 1);
    prefstest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(sheet->isVisible()) << "Ctrl+Shift+Return closes nothing";

    // While the Close button is disabled, neither key closes.
    sheet->closeButton()->setEnabled(false);
    prefstest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier);
    prefstest::keyClick(sheet.get(), Qt::Key_W, Qt::ControlModifier);
    // The pause gives a delayed close time to show itself before the sheet is checked.
    kestest::pumpFor(150);
    EXPECT_TRUE(sheet->isVisible());
    // Closing works again once the button is enabled, which proves that its state was what held
    // the keys back.
    sheet->closeButton()->setEnabled(true);
    prefstest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(KesPrefsSheetTest, TheCloseBlockRunsAfterTheDismissalAndNotOnceCleared)
{
    KesPrefsKeyRouter router;
    // The router is set before the sheet is shown. It serves the window from then until the
    // dismissal, and the checks below read both ends.
    sheet->setKeyRouter(&router);
    show();
    EXPECT_TRUE(router.servesWindow(sheet.get()));
    int closes = 0;
    // The sheet is already hidden when the handler runs, so the handler may for instance present
    // something else in its place.
    sheet->setOnCloseHandler([&] {
        EXPECT_FALSE(sheet->isVisible());
        ++closes;
    });
    sheet->dismissController();
    EXPECT_FALSE(router.servesWindow(sheet.get()));
    EXPECT_EQ(closes, 0) << "on a later turn";
    ASSERT_TRUE(kestest::pumpUntil([&] { return closes == 1; }));

    show();
    sheet->dismissController();
    // The handler is cleared between the dismissal and the later turn. The pending call must look
    // it up when it runs, since a copy taken at dismissal would still be called and make closes 2.
    sheet->setOnCloseHandler(nullptr);
    kestest::pumpFor(50);
    EXPECT_EQ(closes, 1);
}

TEST_F(KesPrefsSheetTest, ASheetMayRebuildItselfFromOneOfItsOwnButtons)
{
    // Sign In in the bottom bar, which the rebuild keeps, and Sign Out among the content, which it drops.
    auto *signIn = new QPushButton(QStringLiteral("Sign In"));
    auto *signOut = new QPushButton(QStringLiteral("Sign Out"));
    // The rebuild runs inside the clicked signal of a button that the rebuild itself may remove.
    // That button must stay alive until its signal has returned.
    const auto rebuild = [this] {
        sheet->configure(nullptr, {enabled}, nullptr);
    };
    QObject::connect(signIn, &QPushButton::clicked, sheet.get(), rebuild);
    QObject::connect(signOut, &QPushButton::clicked, sheet.get(), rebuild);
    sheet->setBottomBarLeadingView(signIn);
    sheet->configure(nullptr, {name}, {signOut}, nullptr);
    show();
    // This pointer turns null when the button is deleted, which shows that the old content is
    // really freed and not just hidden.
    QPointer<QPushButton> dropped(signOut);
    prefstest::click(signOut);
    // Handling events lets a deletion that was put off until after the click take place.
    kestest::pumpFor(20);
    EXPECT_FALSE(dropped);
    // One control is left, the checkbox of the single row passed to the rebuild.
    ASSERT_EQ(sheet->keyViews().size(), 1);
    EXPECT_TRUE(qobject_cast<QCheckBox *>(sheet->keyViews().first()));
    prefstest::click(signIn);
    kestest::pumpFor(20);
    EXPECT_EQ(signIn->window(), sheet.get()) << "the leading view is kept for the new build";
    EXPECT_TRUE(signIn->isVisible());
}

TEST_F(KesPrefsSheetTest, ConfiguringAgainCommitsAndReplacesTheControls)
{
    show();
    QWidget *oldField = nameField();
    ASSERT_TRUE(sheet->focusKeyView(oldField));
    typeText(oldField, QStringLiteral("r"));
    // The typed "r" has not been committed yet. Configuring must end the edit while the old field
    // still exists, or the text would be lost with it.
    sheet->configure(nullptr, {name}, nullptr);
    EXPECT_EQ(calls.value(QStringLiteral("name")).size(), 1);
    ASSERT_EQ(sheet->keyViews().size(), 1);
    EXPECT_NE(sheet->keyViews().first(), oldField);
    // The old pointer serves only as a key to look up. The sheet must have forgotten the controls
    // of the earlier build.
    EXPECT_FALSE(sheet->optionForControl(oldField));
}

TEST(KesPrefsSheetLayout, ContentUpToTheLimitIsPlacedDirectlyAndTallerScrolls)
{
    // 460 is the largest height placed directly and 461 the smallest that scrolls. The scroll view
    // then stays at 460, so taller content does not make the sheet grow.
    for (const int height : {460, 461}) {
        SCOPED_TRACE(height);
        KesPrefsSheet sheet;
        auto *view = new QWidget;
        view->setFixedHeight(height);
        sheet.configure(nullptr, {KesPrefsSheetContentSection({view}, {}, {}, false)}, nullptr);
        if (height == 460) {
            EXPECT_EQ(sheet.scrollView(), nullptr);
        } else {
            ASSERT_NE(sheet.scrollView(), nullptr);
            EXPECT_EQ(sheet.scrollView()->height(), 460);
        }
    }
}

TEST(KesPrefsSheetLayout, TheInsetColumnIsLimitedByTheContentWidth)
{
    // Sixty wide letters exceed each width tested, so in the first three cases the limit decides
    // the result and not the font.
    const QString longLabel(60, QLatin1Char('W'));
    // At width 200 the column gets 29, which leaves 171 for the rest, and at width 171 nothing is
    // left for it. At 330 the same subtraction would allow 159, yet 123 is expected, so a second,
    // tighter limit applies to wide sheets. An empty label needs no column, even with room to
    // spare.
    const struct {
        int width;
        QString label;
        int expected;
    } cases[] = {
        {330, longLabel, 123},
        {200, longLabel, 29},
        {171, longLabel, 0},
        {330, QString(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        KesPrefsSheet sheet;
        sheet.setPreferredWidth(c.width);
        auto option = KesPrefsOption::create(QStringLiteral("x"), KesPrefsOptionType::Text, c.label);
        option->setInset(true);
        // The width is computed from the options passed in and the preferred width, so the sheet
        // need be neither configured nor shown.
        EXPECT_EQ(sheet.calculateInsetLabelColumnWidthForOptions({option}), c.expected);
    }
    KesPrefsSheet sheet;
    auto shortRow =
        KesPrefsOption::create(QStringLiteral("x"), KesPrefsOptionType::PopUp, QStringLiteral("Ab"));
    shortRow->setInset(true);
    // The advance is rounded up so that the label is not clipped, and 8 is added as a gap. An
    // advance of 17.2, for example, gives 18 + 8 = 26.
    const int measured =
        int(std::ceil(QFontMetricsF(QApplication::font()).horizontalAdvance(QStringLiteral("Ab")))) + 8;
    EXPECT_EQ(sheet.calculateInsetLabelColumnWidthForOptions({shortRow}), measured);
    // A row that is not inset takes no part in the measurement, so without any inset row the
    // column vanishes.
    shortRow->setInset(false);
    EXPECT_EQ(sheet.calculateInsetLabelColumnWidthForOptions({shortRow}), 0);
}

TEST(KesPrefsSheetLayout, CompactRowsStandFourApartAndOthersTwelve)
{
    const auto check = [](const QString &id, const QString &description = {}) {
        auto option = KesPrefsOption::create(id, KesPrefsOptionType::Checkbox, id);
        option->setOptionDescription(description);
        return option;
    };
    auto first = check(QStringLiteral("a"));
    auto second = check(QStringLiteral("b"), QStringLiteral("Described"));
    auto third = check(QStringLiteral("c"));
    auto heading =
        KesPrefsOption::create(QStringLiteral("h"), KesPrefsOptionType::Heading, QStringLiteral("Head"));
    KesPrefsSheet sheet;
    sheet.configure(nullptr, {first, second, third, heading}, nullptr);
    // Rows get their final positions only once the sheet is shown, so the gaps cannot be measured
    // before that.
    sheet.show();
    ASSERT_TRUE(kestest::pumpUntil([&] { return sheet.isVisible(); }));
    const QList<QWidget *> keys = sheet.keyViews();
    ASSERT_EQ(keys.size(), 3);
    const auto rowOf = [&](QWidget *key) {
        return sheet.optionRowForKeyView(key);
    };
    // Both positions are taken in window coordinates, since rows and headings need not share a
    // parent. A row at 100 with height 20 and another at 124 give a gap of 4.
    const auto gap = [](QWidget *above, QWidget *below) {
        return below->mapTo(below->window(), QPoint(0, 0)).y() -
               (above->mapTo(above->window(), QPoint(0, 0)).y() + above->height());
    };
    // The lower row has a description and the gap is still 4, so it is the row above that decides
    // the distance.
    EXPECT_EQ(gap(rowOf(keys[0]), rowOf(keys[1])), 4);
    EXPECT_EQ(gap(rowOf(keys[1]), rowOf(keys[2])), 12) << "a described row keeps its distance";
    // A heading takes no focus and is not among the key views, so it has to be found by its text.
    QLabel *headingLabel = nullptr;
    for (QLabel *label : sheet.findChildren<QLabel *>())
        if (label->text() == QStringLiteral("Head"))
            headingLabel = label;
    ASSERT_NE(headingLabel, nullptr);
    EXPECT_EQ(gap(rowOf(keys[2]), headingLabel), 12) << "a heading keeps its distance";
    // Rows with an empty description get no label at all, so an invisible one cannot add to the
    // spacing.
    EXPECT_EQ(sheet.findChildren<KesPrefsDescriptionLabel *>().size(), 1);
}

TEST(KesPrefsSheetHost, DismissAllClosesNestedSheetsInnermostFirst)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    KesPrefsSheetHost host;
    host.observeDismissAllSheets();
    auto *outer = new KesPrefsSheet;
    auto *inner = new KesPrefsSheet;
    // The list's type is written out because configure also accepts content sections, and bare
    // braces would not tell the two apart.
    outer->configure(nullptr, QList<KesPrefsOptionPtr>{}, nullptr);
    inner->configure(nullptr, QList<KesPrefsOptionPtr>{}, nullptr);
    QStringList order;
    QObject::connect(outer, &KesPrefsSheet::dismissed, [&] { order.append(QStringLiteral("outer")); });
    QObject::connect(inner, &KesPrefsSheet::dismissed, [&] { order.append(QStringLiteral("inner")); });
    host.presentSheet(outer, &window);
    // The inner sheet belongs to the outer sheet's own host, so the window's host can reach it
    // only through the outer one.
    outer->sheetHost().presentSheet(inner, outer);
    ASSERT_TRUE(kestest::pumpUntil([&] { return inner->isVisible() && outer->isVisible(); }));
    // Nested sheets are included, innermost first, which is also the order in which they must
    // close.
    EXPECT_EQ(host.presentedSheets(), (QList<KesPrefsSheet *>{inner, outer}));

    // Another controller about to present a sheet.
    KesPrefsSheetHost other;
    // This host has presented nothing itself. The request reaches the first host because that one
    // observes the notification.
    other.dismissAllPreferenceSheets();
    EXPECT_EQ(order, (QStringList{QStringLiteral("inner"), QStringLiteral("outer")}));
    EXPECT_FALSE(inner->isVisible());
    EXPECT_FALSE(outer->isVisible());
    EXPECT_TRUE(host.presentedSheets().isEmpty());

    // Without observing, the notification closes nothing.
    host.stopObservingDismissAllSheets();
    // A dismissed sheet still exists and can be presented again.
    host.presentSheet(outer, &window);
    other.dismissAllPreferenceSheets();
    EXPECT_TRUE(outer->isVisible());
    // The sheet was left open by the ignored request, so it is dismissed directly before its
    // window goes.
    outer->dismissController();
}

TEST_F(KesPrefsSheetTest, TheFocusRingFollowsTheFieldAndUndoGoesToTheFieldBeforeTheStack)
{
    QUndoStack stack;
    int undone = 0;
    struct Step : QUndoCommand {
        int *count;
        explicit Step(int *c) : count(c) {}
        void undo() override { ++*count; }
        // QUndoStack calls redo as soon as a command is pushed, so it does nothing here and the
        // count stands for undo alone.
        void redo() override {}
    };
    stack.push(new Step(&undone));
    sheet->setUndoStack(&stack);
    show();
    // The container around the field draws the ring, so the ring is checked there and not on the
    // field.
    auto *container = qobject_cast<KesPrefsTextFieldContainer *>(nameField()->parentWidget());
    ASSERT_NE(container, nullptr);
    EXPECT_FALSE(container->drawsFocusStroke());
    ASSERT_TRUE(sheet->focusKeyView(nameField()));
    EXPECT_TRUE(container->drawsFocusStroke());

    nameField()->end(false);
    typeText(nameField(), QStringLiteral("u"));
    // While the field has the focus, Ctrl+Z takes back the typed "u" through the field's own
    // history, and the stack is not touched.
    prefstest::keyClick(nameField(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(nameField()->text(), QStringLiteral("old"));
    EXPECT_EQ(undone, 0);

    sheet->clearFocusFromKeyView(nullptr);
    EXPECT_FALSE(container->drawsFocusStroke());
    // With no field focused the same key reaches the stack, and its one command is undone.
    prefstest::keyClick(sheet.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undone, 1);
}

TEST(KesPrefsSheetLayout, FocusingARowBelowTheFoldScrollsItIntoSight)
{
    QList<KesPrefsOptionPtr> rows;
    // Thirty described rows are far taller than the sheet's content limit, so there must be a
    // scroll view.
    for (int i = 0; i < 30; ++i) {
        auto option = KesPrefsOption::create(QString::number(i), KesPrefsOptionType::Checkbox,
                                             QStringLiteral("Row %1").arg(i));
        option->setOptionDescription(QStringLiteral("What row %1 does.").arg(i));
        rows.append(option);
    }
    KesPrefsSheet sheet;
    sheet.configure(nullptr, rows, nullptr);
    ASSERT_NE(sheet.scrollView(), nullptr);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(kestest::pumpUntil([&] { return sheet.isActiveWindow(); }));
    EXPECT_EQ(sheet.scrollView()->verticalScrollBar()->value(), 0);
    QWidget *last = sheet.keyViews().last();
    ASSERT_TRUE(sheet.focusKeyView(last));
    QWidget *row = sheet.optionRowForKeyView(last);
    ASSERT_NE(row, nullptr);
    // The row's rectangle is mapped into the viewport, so containment means that all of it is in
    // sight. Scrolling just the checkbox into view could leave the description beneath it cut off.
    const QRect inViewport(row->mapTo(sheet.scrollView()->viewport(), QPoint(0, 0)), row->size());
    EXPECT_GT(sheet.scrollView()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(sheet.scrollView()->viewport()->rect().contains(inViewport))
        << "the whole row, with its description";
}

TEST(KesPrefsSheetLayout, ALongCheckboxTitleWrapsAndAClickOnItToggles)
{
    QVariantList calls;
    auto option =
        KesPrefsOption::create(QStringLiteral("long"), KesPrefsOptionType::Checkbox,
                               QStringLiteral("Show the results in a large window when the selection is "
                                              "longer than the popup can hold"));
    option->setValueChangedHandler([&](const QVariant &value) { calls.append(value); });
    KesPrefsSheet sheet;
    sheet.configure(nullptr, {option}, nullptr);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(kestest::pumpUntil([&] { return sheet.isActiveWindow(); }));
    auto *checkbox = qobject_cast<QCheckBox *>(sheet.keyViews().first());
    ASSERT_NE(checkbox, nullptr);
    // QCheckBox cannot wrap its text, so the title is a label of its own and the checkbox needs
    // the same words as its accessible name.
    EXPECT_EQ(checkbox->accessibleName(), option->label());
    QLabel *title = nullptr;
    for (QLabel *label : sheet.findChildren<QLabel *>())
        if (label->text() == option->label())
            title = label;
    ASSERT_NE(title, nullptr);
    QWidget *row = sheet.optionRowForKeyView(checkbox);
    EXPECT_LE(row->width(), sheet.contentWidth());
    // The title's right edge must keep 18 clear of the sheet's edge.
    EXPECT_LE(title->mapTo(&sheet, QPoint(title->width(), 0)).x(), sheet.width() - 18)
        << "nothing runs off the sheet";
    // One line is about one font height and two lines are about twice that, with 2 taken off as
    // tolerance. At a font height of 16 the title must exceed 30, which a single line does not.
    EXPECT_GT(title->height(), 2 * title->fontMetrics().height() - 2) << "the title wraps";
    prefstest::click(title);
    EXPECT_TRUE(checkbox->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), checkbox);
    // The click on the label toggles the checkbox once, so there is one report and not two.
    EXPECT_EQ(calls, QVariantList{true});
}

TEST(KesPrefsSheetLayout, ExtraViewsAreFramedOnlyBelowRows)
{
    // An extra view sits two levels below the container that draws the border. If there is no such
    // container, the cast gives null and the view counts as not framed.
    const auto framed = [](QWidget *view) {
        auto *container = qobject_cast<KesSettingsContainerView *>(view->parentWidget()->parentWidget());
        return container && container->drawsTopBorder();
    };
    KesPrefsSheet alone;
    auto *view = new QLabel(QStringLiteral("Extra"));
    alone.configure(nullptr, QList<KesPrefsOptionPtr>{}, {view}, nullptr);
    EXPECT_FALSE(framed(view));
    // An empty section adds nothing: the content holds just the extra views' section.
    EXPECT_EQ(alone.contentStack()->layout()->count(), 1);

    KesPrefsSheet below;
    auto *other = new QLabel(QStringLiteral("Extra"));
    below.configure(
        nullptr,
        {KesPrefsOption::create(QStringLiteral("x"), KesPrefsOptionType::Checkbox, QStringLiteral("X"))},
        {other}, nullptr);
    // With a row above them the extra views need a line to set them apart, which they did not when
    // they stood alone.
    EXPECT_TRUE(framed(other));
    // The row and the extra view each make one section.
    EXPECT_EQ(below.contentStack()->layout()->count(), 2);
}
