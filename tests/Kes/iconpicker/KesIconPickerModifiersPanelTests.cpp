// The modifiers panel: which rows each section set builds, typed numbers cleaned and clamped as the
// user types, the wrapping rotation stepper, and the shape segments previewing fill and strike.

#include "Kes/iconpicker/KesIconPickerModifiersPanel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Types as the keyboard does: one key press per character, so the field sees user edits.
void typeInto(QWidget *widget, const QString &text)
{
    // The key code is 0 because the field takes its input from the text of the event. Setting the
    // text in code would not count as a user edit. The event can live on the stack since sendEvent
    // delivers it before returning.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
    }
}

// For keys that act rather than insert, such as Backspace: the event has a key code and no text.
void pressKey(QWidget *widget, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

// Members are built in the order of declaration, so the state and the counter must stay above the
// panel, which takes both in its construction. The callback holds the address of this object, so a
// harness must not be copied or moved.
struct PanelHarness {
    explicit PanelHarness(unsigned sections, QWidget *textField = nullptr)
        : state(KesIconPickerState::create()), panel(state, sections, textField, [this] { ++changes; })
    {
        panel.show();
    }
    KesIconPickerStatePtr state;
    int changes = 0;
    KesIconPickerModifiersPanel panel;
};

TEST(KesIconPickerModifiersPanelTest, SectionsPickTheRows)
{
    // The sections are bits: 1 gives the shape rows, 2 the scale and move rows, 3 both. The Text
    // and Font rows appear where a text field is passed in.
    EXPECT_EQ(PanelHarness(3).panel.rowLabels(), (QStringList{s("Shape"), s("Scale"), s("Move")}));
    EXPECT_EQ(PanelHarness(1, new QLineEdit).panel.rowLabels(),
              (QStringList{s("Text"), s("Font"), s("Shape")}));
    EXPECT_EQ(PanelHarness(2).panel.rowLabels(), (QStringList{s("Scale"), s("Move")}));
}

TEST(KesIconPickerModifiersPanelTest, SanitizesAndClampsTypedNumbers)
{
    // Only a leading minus counts. In "-1-2a3" the second minus and the letter are dropped, which
    // leaves -123.
    EXPECT_EQ(KesIconPickerModifiersPanel::sanitizedIntegerString(s("-1-2a3")), s("-123"));
    EXPECT_EQ(KesIconPickerModifiersPanel::sanitizedIntegerString(s("4-5")), s("45"));
    EXPECT_EQ(KesIconPickerModifiersPanel::sanitizedIntegerString(s("x")), s(""));

    // Each row: the field, what is typed into it, what the field then shows, the state's value, and
    // what the field shows once the edit ends.
    const struct {
        const char *field;
        const char *typed;
        const char *shown;
        // The value is taken while typing, before the edit ends. For "12a3" the letter is dropped
        // and 123 is above the limit, so field and state both go to 100. Numbers too long for 64
        // bits must end at the limit on their own side. A typed 360 is clamped to 359 and not
        // wrapped as the stepper does.
        qint64 value;
        const char *afterEdit;
    } cases[] = {
        {"moveX", "12a3", "100", 100, "100"},
        {"moveX", "-42", "-42", -42, "-42"},
        {"moveY", "-99999999999999999999999", "-100", -100, "-100"},
        {"rotate", "-150", "-150", -150, "-150"},
        {"rotate", "-1500", "-359", -359, "-359"},
        {"rotate", "360", "359", 359, "359"},
        // Below a positive minimum the typed text stays while the state takes the minimum.
        {"scale", "5", "5", 10, "10"},
        {"scale", "1000", "999", 999, "999"},
        {"scale", "99999999999999999999999", "999", 999, "999"},
        // An empty, zero or lone minus scale is the natural size.
        {"scale", "0", "0", 100, "100"},
        {"scale", "-", "-", 100, "100"},
        {"scale", "-5", "-5", 10, "10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // A new panel for each row, so no row starts from the value or change count of another.
        PanelHarness h(3);
        const QString name = s(c.field);
        // A name that matches none of the three falls through to the scale field, so a new row
        // must spell its field exactly.
        QLineEdit *field = name == s("moveX")    ? h.panel.moveXField()
                           : name == s("moveY")  ? h.panel.moveYField()
                           : name == s("rotate") ? h.panel.rotateField()
                                                 : h.panel.scaleField();
        field->setFocus();
        // With everything selected, the first key replaces the old content; otherwise the typed
        // digits would join the number already shown.
        field->selectAll();
        typeInto(field, s(c.typed));
        EXPECT_EQ(field->text(), s(c.shown));
        const qint64 value = name == s("moveX")    ? h.state->moveX
                             : name == s("moveY")  ? h.state->moveY
                             : name == s("rotate") ? h.state->rotate
                                                   : h.state->scale;
        EXPECT_EQ(value, c.value);
        EXPECT_GT(h.changes, 0);
        // Ends the edit without moving the focus. Only now is a text below the minimum rewritten:
        // a scale of "5" stays while typing and then becomes "10".
        Q_EMIT field->editingFinished();
        EXPECT_EQ(field->text(), s(c.afterEdit));
    }

    PanelHarness cleared(3);
    // Starting from 50 makes the check mean something, since 100 is also the default. The reload
    // puts the value into the field, so there is text to delete.
    cleared.state->scale = 50;
    cleared.panel.reloadFromState();
    cleared.panel.scaleField()->selectAll();
    pressKey(cleared.panel.scaleField(), Qt::Key_Backspace);
    EXPECT_EQ(cleared.state->scale, 100);
}

TEST(KesIconPickerModifiersPanelTest, RotationWrapsToNoTurn)
{
    // Both starts are one step short of a full turn, one in each direction. The result must be 0,
    // not 360 and not the typed limit of 359.
    for (const int start : {315, -315}) {
        PanelHarness h(3);
        h.state->rotate = start;
        h.panel.reloadFromState();
        if (start > 0)
            h.panel.rotateStepper()->stepUp();
        else
            h.panel.rotateStepper()->stepDown();
        EXPECT_EQ(h.state->rotate, 0);
        // The stepper itself must go back to 0 too, or its next step would start from the far end
        // of its range.
        EXPECT_EQ(h.panel.rotateStepper()->value(), 0);
        EXPECT_EQ(h.panel.rotateField()->text(), s("0"));
    }
    PanelHarness h(3);
    // One step is 5: the move goes from 0 to 5 and the scale from 100 to 95.
    h.panel.moveXStepper()->stepUp();
    h.panel.scaleStepper()->stepDown();
    EXPECT_EQ(h.state->moveX, 5);
    EXPECT_EQ(h.state->scale, 95);
    EXPECT_EQ(h.panel.scaleField()->text(), s("95"));
}

TEST(KesIconPickerModifiersPanelTest, ControlsWriteTheStateAndSegmentsPreviewFillAndStrike)
{
    PanelHarness h(1, new QLineEdit);
    // Segment 0 stands for no shape and is drawn as a dotted square.
    EXPECT_EQ(h.panel.shapeSegmentSymbolNames(), (QStringList{s("square.dotted"), s("square"), s("circle")}));
    h.panel.shapeSegment(2)->click();
    EXPECT_EQ(h.state->shape, s("circle"));
    h.panel.strikeCheckbox()->click();
    EXPECT_TRUE(h.state->strike);
    EXPECT_EQ(h.panel.shapeSegmentSymbolNames(),
              (QStringList{s("custom.square.dotted.slash"), s("square.slash"), s("circle.slash")}));
    h.panel.fillCheckbox()->click();
    // The first segment gets a slash but no fill, because without a shape there is nothing to
    // fill.
    EXPECT_EQ(h.panel.shapeSegmentSymbolNames(),
              (QStringList{s("custom.square.dotted.slash"), s("square.slash.fill"), s("circle.slash.fill")}));
    h.panel.monospacedFontRadio()->click();
    EXPECT_TRUE(h.state->monospaced);
    h.panel.shapeSegment(0)->click();
    // No shape is stored as an empty string, not as a name of its own.
    EXPECT_TRUE(h.state->shape.isEmpty());
    // One change for each of the five clicks: circle, strike, fill, monospaced and no shape.
    EXPECT_EQ(h.changes, 5);

    PanelHarness flips(2);
    flips.panel.flipYButton()->click();
    EXPECT_TRUE(flips.state->flipY);
    EXPECT_FALSE(flips.state->flipX);

    // Disabled controls still show the state.
    const KesIconPickerStatePtr other = KesIconPickerState::create();
    other->scale = 250;
    other->flipX = true;
    // The panel now works on another state object, while the harness still holds the first. The
    // checks below therefore look at the controls and not at the harness's state.
    flips.panel.resetState(other);
    flips.panel.setModifierControlsEnabled(false);
    EXPECT_FALSE(flips.panel.scaleField()->isEnabled());
    EXPECT_FALSE(flips.panel.flipXButton()->isEnabled());
    EXPECT_EQ(flips.panel.scaleField()->text(), s("250"));
    EXPECT_TRUE(flips.panel.flipXButton()->isChecked());
}

} // namespace
