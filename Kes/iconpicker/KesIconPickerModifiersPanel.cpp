/*
 * Builds the modifier rows and keeps their controls and the shared picker state in step, in both
 * directions. An edit by the user runs from a control's signal to its handler, which writes the
 * state, updates the twin control or icons if there are any, and then calls the change handler.
 * The other direction is reloadFromState, which copies the state into the controls and announces
 * nothing. Signals that also fire on programmatic changes are filtered with m_reloading, so code
 * that sets such a control without wanting an edit must raise that flag first. The controls exist
 * in every panel, whatever its sections, so loading and enabling need no null checks.
 */
#include "Kes/iconpicker/KesIconPickerModifiersPanel.h"

#include "Kes/popup/KesIcon.h"
#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsMetrics.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <limits>

namespace {

// The English text is itself the lookup key and is read as UTF-8, which matters for keys such as
// the one with an en dash.
QString localized(const char *english)
{
    return KesLocalizedStrings::text(QString::fromUtf8(english));
}

// The colour is painted into the pixmap, so an icon made here does not follow later palette
// changes and has to be made again.
QIcon symbolIcon(const QString &name, const QColor &color)
{
    return QIcon(
        QPixmap::fromImage(KesIcon::drawMaskImageWithColor(KesSymbols::templateImageNamed(name), color)));
}

// The layout starts without a parent; it gets an owner when it is set on a widget. Zero margins
// keep nested rows aligned with the grid cells.
QHBoxLayout *rowStack(int spacing)
{
    auto *stack = new QHBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return stack;
}

// Setting the layout hands it, and the widgets already added to it, to the new widget. The fixed
// horizontal policy keeps a row at its natural width instead of stretching over its grid columns.
QWidget *rowWidget(QHBoxLayout *stack)
{
    auto *widget = new QWidget;
    widget->setLayout(stack);
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return widget;
}

} // namespace

// The controls must be built before the load, which dereferences all of them. The state must not
// be null, since the load reads through it at once.
KesIconPickerModifiersPanel::KesIconPickerModifiersPanel(const KesIconPickerStatePtr &state,
                                                         unsigned sections, QWidget *textFieldView,
                                                         std::function<void()> changeHandler, QWidget *parent)
    : QWidget(parent), m_state(state), m_sections(sections), m_textFieldView(textFieldView),
      m_changeHandler(std::move(changeHandler))
{
    buildControls();
    reloadFromState();
}

QLabel *KesIconPickerModifiersPanel::makeRowLabel(const QString &title) const
{
    return KesPrefsControls::smallLabelWithText(title);
}

// The field listens to textEdited, which is emitted for typing but not for setText. Handlers and
// reloads can therefore rewrite the text without starting another edit.
QLineEdit *KesIconPickerModifiersPanel::makeNumericField(const QString &accessibleName)
{
    auto *field = new QLineEdit;
    field->setFixedWidth(40);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setFont(KesPrefsControls::smallFont());
    field->setAccessibleName(accessibleName);
    connect(field, &QLineEdit::textEdited, this, [this, field] { fieldTextEdited(field); });
    connect(field, &QLineEdit::editingFinished, this, [this, field] { fieldEditingFinished(field); });
    return field;
}

// The axis letter is a child of the field, so it moves and dies with it.
void KesIconPickerModifiersPanel::addAxisLabel(const QString &axis, QLineEdit *field)
{
    auto *label = new QLabel(axis, field);
    label->setFont(KesPrefsControls::smallFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, KesPrefsColors::tertiaryLabel(field));
    label->setPalette(palette);
    // Without this, a click on the letter would not reach the field beneath it and place the
    // cursor there.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->adjustSize();
    label->move(5, (field->sizeHint().height() - label->height()) / 2);
    // Reserves room at the left for the letter, so that long numbers, which are right-aligned,
    // keep away from it.
    field->setTextMargins(label->width() + 3, 0, 0, 0);
}

// The range sets the stepper limits only; the field limits are applied in fieldTextEdited. The
// action is the member function that receives each new value the user steps to.
QSpinBox *KesIconPickerModifiersPanel::makeStepperWithRange(const Range &range,
                                                            void (KesIconPickerModifiersPanel::*action)(int))
{
    // A stepper is the arrows of a spin box alone: the field beside it is where numbers are typed.
    auto *stepper = new QSpinBox;
    stepper->setRange(range.stepperMin, range.stepperMax);
    stepper->setSingleStep(range.increment);
    stepper->setWrapping(false);
    stepper->setFixedWidth(18);
    stepper->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; selection-color: transparent; "
                                          "selection-background-color: transparent; }"));
    // A number typed into the spin box itself is reported once it is complete, not after each
    // digit.
    stepper->setKeyboardTracking(false);
    connect(stepper, &QSpinBox::valueChanged, this, [this, action](int value) {
        // valueChanged also fires for setValue, so the flag tells a user's step from a value being
        // loaded or copied from the field.
        if (!m_reloading)
            (this->*action)(value);
    });
    return stepper;
}

QToolButton *KesIconPickerModifiersPanel::makeFlipButtonWithSymbol(const QString &symbol,
                                                                   const QString &toolTip)
{
    auto *button = new QToolButton;
    button->setCheckable(true);
    // updateFlipImages reads this property back to draw the icon, so the button needs no icon yet.
    button->setProperty("symbolName", symbol);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setFixedWidth(32);
    button->setFocusPolicy(Qt::StrongFocus);
    connect(button, &QToolButton::toggled, this, [this, button] {
        if (!m_reloading)
            flipChanged(button);
    });
    return button;
}

// The new parent gives the control an owner, without which it would leak. Hiding it is needed
// because a child without a place in the layout could otherwise show at the panel's top left
// corner.
void KesIconPickerModifiersPanel::adoptHidden(QWidget *control)
{
    control->setParent(this);
    control->hide();
}

void KesIconPickerModifiersPanel::buildControls()
{
    const int inner = KesPrefsMetrics::innerMargin;
    const int tight = KesPrefsMetrics::tightMargin;
    setFont(KesPrefsControls::smallFont());

    m_shapeControl = new QWidget;
    m_shapeControl->setAccessibleName(localized("Shape"));
    auto *segments = rowStack(0);
    m_shapeControl->setLayout(segments);
    m_shapeGroup = new QButtonGroup(this);
    m_shapeGroup->setExclusive(true);
    const char *shapeTips[] = {"None", "Square", "Circle"};
    for (int i = 0; i < 3; ++i) {
        auto *segment = new QToolButton;
        segment->setCheckable(true);
        segment->setFixedWidth(36);
        segment->setToolTip(localized(shapeTips[i]));
        segment->setAccessibleName(localized(shapeTips[i]));
        segment->setFocusPolicy(Qt::StrongFocus);
        // The ids 0, 1 and 2 stand for none, square and circle. shapeChanged, reloadFromState and
        // shapeSegmentSymbolNames rely on the same order.
        m_shapeGroup->addButton(segment, i);
        segments->addWidget(segment);
    }
    // idClicked comes only from clicks, not from setChecked, so this handler needs no m_reloading
    // check.
    connect(m_shapeGroup, &QButtonGroup::idClicked, this, [this](int id) { shapeChanged(id); });

    m_fillCheckbox = KesPrefsControls::checkBoxWithTitle(localized("Fill"));
    m_strikeCheckbox = KesPrefsControls::checkBoxWithTitle(localized("Strike"));
    for (QCheckBox *box : {m_fillCheckbox, m_strikeCheckbox}) {
        box->setFont(KesPrefsControls::smallFont());
        // toggled, unlike clicked, also fires when reloadFromState sets the box, hence the check.
        connect(box, &QCheckBox::toggled, this, [this, box] {
            if (!m_reloading)
                checkboxChanged(box);
        });
    }
    m_regularFontRadio = new QRadioButton(localized("Regular"));
    m_monospacedFontRadio = new QRadioButton(localized("Monospaced"));
    // The group makes the two radio buttons exclude each other independently of the parents they
    // get below.
    auto *fontGroup = new QButtonGroup(this);
    for (QRadioButton *radio : {m_regularFontRadio, m_monospacedFontRadio}) {
        radio->setFont(KesPrefsControls::smallFont());
        fontGroup->addButton(radio);
        connect(radio, &QRadioButton::clicked, this, [this, radio] { fontChanged(radio); });
    }

    m_scaleField = makeNumericField(localized("Scale"));
    m_rotateField = makeNumericField(localized("Rotate"));
    m_moveXField = makeNumericField(localized("Move X"));
    m_moveYField = makeNumericField(localized("Move Y"));
    addAxisLabel(QStringLiteral("x"), m_moveXField);
    addAxisLabel(QStringLiteral("y"), m_moveYField);
    m_scaleStepper = makeStepperWithRange(kScaleRange, &KesIconPickerModifiersPanel::scaleStepped);
    m_rotateStepper = makeStepperWithRange(kRotateRange, &KesIconPickerModifiersPanel::rotateStepped);
    // Replaces the setting from makeStepperWithRange; rotateStepped completes the turn by mapping
    // both ends to 0.
    m_rotateStepper->setWrapping(true);
    m_moveXStepper = makeStepperWithRange(kMoveRange, &KesIconPickerModifiersPanel::moveXStepped);
    m_moveYStepper = makeStepperWithRange(kMoveRange, &KesIconPickerModifiersPanel::moveYStepped);
    m_scaleStepper->setAccessibleName(localized("Scale"));
    m_rotateStepper->setAccessibleName(localized("Rotate"));
    m_moveXStepper->setAccessibleName(localized("Move X"));
    m_moveYStepper->setAccessibleName(localized("Move Y"));
    m_flipXButton =
        makeFlipButtonWithSymbol(QStringLiteral("arrow.left.and.right"), localized("Flip Horizontal"));
    m_flipYButton = makeFlipButtonWithSymbol(QStringLiteral("arrow.up.and.down"), localized("Flip Vertical"));

    auto pair = [](QLineEdit *field, QSpinBox *stepper) {
        auto *stack = rowStack(2);
        stack->addWidget(field);
        stack->addWidget(stepper);
        return stack;
    };

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(inner);
    grid->setVerticalSpacing(inner);
    int row = 0;
    // The content spans columns 1 to 3 because the transform rows below put two label and control
    // pairs side by side in four columns.
    auto addSpanningRow = [&](const QString &title, QHBoxLayout *content) {
        grid->addWidget(makeRowLabel(title), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(rowWidget(content), row, 1, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
        m_rowLabels << title;
        ++row;
    };
    // The text and font rows need both the inline section and a text field view. Without the view
    // the font buttons are hidden, but the shape row is still shown.
    if ((m_sections & InlineSection) && m_textFieldView) {
        auto *text = rowStack(inner);
        // The text field view comes from the caller, but adding it to this row makes it a child of
        // the panel's widgets, which then delete it with themselves.
        text->addWidget(m_textFieldView);
        QLabel *hint = KesPrefsControls::smallLabelWithText(localized("1–3 characters"));
        QPalette palette = hint->palette();
        palette.setColor(QPalette::WindowText, KesPrefsColors::secondaryLabel(hint));
        hint->setPalette(palette);
        text->addWidget(hint);
        addSpanningRow(localized("Text"), text);
        auto *font = rowStack(inner);
        font->addWidget(m_regularFontRadio);
        font->addWidget(m_monospacedFontRadio);
        addSpanningRow(localized("Font"), font);
    } else {
        // Unused controls still belong to the panel, which owns and disables them with the rest.
        for (QWidget *w : std::initializer_list<QWidget *>{m_regularFontRadio, m_monospacedFontRadio})
            adoptHidden(w);
    }
    if (m_sections & InlineSection) {
        auto *shape = rowStack(inner);
        shape->addWidget(m_shapeControl);
        shape->addWidget(m_fillCheckbox);
        shape->addWidget(m_strikeCheckbox);
        addSpanningRow(localized("Shape"), shape);
    } else {
        for (QWidget *w : std::initializer_list<QWidget *>{m_shapeControl, m_fillCheckbox, m_strikeCheckbox})
            adoptHidden(w);
    }
    if (m_sections & TransformSection) {
        grid->addWidget(makeRowLabel(localized("Scale")), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(rowWidget(pair(m_scaleField, m_scaleStepper)), row, 1,
                        Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(makeRowLabel(localized("Rotate")), row, 2, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(rowWidget(pair(m_rotateField, m_rotateStepper)), row, 3,
                        Qt::AlignLeft | Qt::AlignVCenter);
        // Only the leading label of a double row is recorded, so "Rotate" and "Flip" do not appear
        // in rowLabels.
        m_rowLabels << localized("Scale");
        ++row;
        auto *moves = rowStack(tight);
        moves->addWidget(rowWidget(pair(m_moveXField, m_moveXStepper)));
        moves->addWidget(rowWidget(pair(m_moveYField, m_moveYStepper)));
        auto *flips = rowStack(tight);
        flips->addWidget(m_flipXButton);
        flips->addWidget(m_flipYButton);
        grid->addWidget(makeRowLabel(localized("Move")), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(rowWidget(moves), row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(makeRowLabel(localized("Flip")), row, 2, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(rowWidget(flips), row, 3, Qt::AlignLeft | Qt::AlignVCenter);
        m_rowLabels << localized("Move");
        ++row;
    } else {
        for (QWidget *w : std::initializer_list<QWidget *>{
                 m_scaleField, m_scaleStepper, m_rotateField, m_rotateStepper, m_moveXField, m_moveXStepper,
                 m_moveYField, m_moveYStepper, m_flipXButton, m_flipYButton})
            adoptHidden(w);
    }
    // Column 4 is empty and takes all the spare width, which keeps the controls together at the
    // left.
    grid->setColumnStretch(4, 1);
    // Installing the grid makes the panel the parent of the row widgets and labels, which had none
    // until now.
    setLayout(grid);
    // Flip icons depend only on the palette. The shape icons also depend on the checkboxes and are
    // drawn by reloadFromState.
    updateFlipImages();
}

QStringList KesIconPickerModifiersPanel::rowLabels() const
{
    return m_rowLabels;
}

// Gives null for an index outside 0 to 2, as no button has that id.
QToolButton *KesIconPickerModifiersPanel::shapeSegment(int index) const
{
    return qobject_cast<QToolButton *>(m_shapeGroup->button(index));
}

// The change handler is not called, because the caller supplied the new state and already knows of
// it.
void KesIconPickerModifiersPanel::resetState(const KesIconPickerStatePtr &state)
{
    m_state = state;
    reloadFromState();
}

// Steppers clamp what they are given while fields show the state's number as it is. A scale of 5
// would read 5 in the field and leave its stepper at 10, with the state untouched.
void KesIconPickerModifiersPanel::reloadFromState()
{
    m_reloading = true;
    const KesIconPickerState &s = *m_state;
    // A shape other than square or circle, the empty string included, selects the first segment.
    const int segment = s.shape == QLatin1String("square") ? 1 : s.shape == QLatin1String("circle") ? 2 : 0;
    m_shapeGroup->button(segment)->setChecked(true);
    // Both buttons are set because the checked button of an exclusive group ignores being
    // unchecked; checking the other one is what switches it off.
    m_regularFontRadio->setChecked(!s.monospaced);
    m_monospacedFontRadio->setChecked(s.monospaced);
    m_fillCheckbox->setChecked(s.filled);
    m_strikeCheckbox->setChecked(s.strike);
    m_scaleField->setText(QString::number(s.scale));
    m_rotateField->setText(QString::number(s.rotate));
    m_moveXField->setText(QString::number(s.moveX));
    m_moveYField->setText(QString::number(s.moveY));
    m_scaleStepper->setValue(static_cast<int>(s.scale));
    m_rotateStepper->setValue(static_cast<int>(s.rotate));
    m_moveXStepper->setValue(static_cast<int>(s.moveX));
    m_moveYStepper->setValue(static_cast<int>(s.moveY));
    m_flipXButton->setChecked(s.flipX);
    m_flipYButton->setChecked(s.flipY);
    m_reloading = false;
    // The toggled signals were ignored during the load, so the icons must be refreshed here, once
    // both checkboxes have their final values.
    updateShapeSegmentImages();
}

// Disabling the shape container also disables the three segments inside it. The text field view is
// not in the list, so it keeps its own enabled state.
void KesIconPickerModifiersPanel::setModifierControlsEnabled(bool enabled)
{
    for (QWidget *control : std::initializer_list<QWidget *>{
             m_shapeControl, m_regularFontRadio, m_monospacedFontRadio, m_fillCheckbox, m_strikeCheckbox,
             m_scaleField, m_rotateField, m_moveXField, m_moveYField, m_scaleStepper, m_rotateStepper,
             m_moveXStepper, m_moveYStepper, m_flipXButton, m_flipYButton})
        control->setEnabled(enabled);
}

// Fill and strike are read from the checkboxes, not from the state, so these must be set first.
// The first segment has no filled form: with both boxes on, the names are
// "custom.square.dotted.slash", "square.slash.fill" and "circle.slash.fill".
QStringList KesIconPickerModifiersPanel::shapeSegmentSymbolNames() const
{
    const bool strike = m_strikeCheckbox->isChecked();
    const bool fill = m_fillCheckbox->isChecked();
    const QString suffix = strike && fill ? QStringLiteral(".slash.fill")
                           : strike       ? QStringLiteral(".slash")
                           : fill         ? QStringLiteral(".fill")
                                          : QString();
    return {strike ? QStringLiteral("custom.square.dotted.slash") : QStringLiteral("square.dotted"),
            QStringLiteral("square") + suffix, QStringLiteral("circle") + suffix};
}

void KesIconPickerModifiersPanel::updateShapeSegmentImages()
{
    const QStringList names = shapeSegmentSymbolNames();
    const QColor color = palette().color(QPalette::ButtonText);
    for (int i = 0; i < 3; ++i) {
        QToolButton *segment = shapeSegment(i);
        segment->setIcon(symbolIcon(names[i], color));
        segment->setProperty("symbolName", names[i]);
    }
}

void KesIconPickerModifiersPanel::updateFlipImages()
{
    const QColor color = palette().color(QPalette::ButtonText);
    for (QToolButton *button : {m_flipXButton, m_flipYButton})
        button->setIcon(symbolIcon(button->property("symbolName").toString(), color));
}

// The pointer check skips palette changes that arrive before the buttons are built; their icons
// are drawn during construction anyway.
void KesIconPickerModifiersPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Template symbols follow the palette (light and dark).
    if (event->type() == QEvent::PaletteChange && m_flipXButton) {
        updateShapeSegmentImages();
        updateFlipImages();
    }
}

// An empty handler is allowed and makes the panel edit the state silently.
void KesIconPickerModifiersPanel::notifyChanged()
{
    if (m_changeHandler)
        m_changeHandler();
}

// Clicking the segment that is already chosen still notifies, with an unchanged state.
void KesIconPickerModifiersPanel::shapeChanged(int segment)
{
    m_state->shape = segment == 1   ? QStringLiteral("square")
                     : segment == 2 ? QStringLiteral("circle")
                                    : QString();
    notifyChanged();
}

// The sender alone decides the font, and both buttons are then set to match the state.
void KesIconPickerModifiersPanel::fontChanged(QRadioButton *sender)
{
    m_state->monospaced = sender == m_monospacedFontRadio;
    m_reloading = true;
    m_regularFontRadio->setChecked(!m_state->monospaced);
    m_monospacedFontRadio->setChecked(m_state->monospaced);
    m_reloading = false;
    notifyChanged();
}

void KesIconPickerModifiersPanel::checkboxChanged(QCheckBox *sender)
{
    if (sender == m_fillCheckbox)
        m_state->filled = sender->isChecked();
    else
        m_state->strike = sender->isChecked();
    // Fill and strike change the symbols of the shape segments, so the icons are redrawn before
    // the change is announced.
    updateShapeSegmentImages();
    notifyChanged();
}

// The spin box has already limited the value to 10 to 999, so it is stored without another check.
void KesIconPickerModifiersPanel::scaleStepped(int value)
{
    m_state->scale = value;
    m_scaleField->setText(QString::number(m_state->scale));
    notifyChanged();
}

void KesIconPickerModifiersPanel::rotateStepped(int value)
{
    // A full turn is no turn: the wrapping stepper goes from 315 to 0, never to 360.
    if (value == kRotateRange.stepperMin || value == kRotateRange.stepperMax) {
        value = 0;
        m_reloading = true;
        // setValue emits valueChanged inside this call. The flag stops that nested signal from
        // reaching rotateStepped again, so one step gives one notification. From 330, a step up is
        // bounded at 360 and ends as 0; from -315, a step down reaches -360 and also ends as 0.
        m_rotateStepper->setValue(0);
        m_reloading = false;
    }
    m_state->rotate = value;
    m_rotateField->setText(QString::number(m_state->rotate));
    notifyChanged();
}

void KesIconPickerModifiersPanel::moveXStepped(int value)
{
    m_state->moveX = value;
    m_moveXField->setText(QString::number(m_state->moveX));
    notifyChanged();
}

void KesIconPickerModifiersPanel::moveYStepped(int value)
{
    m_state->moveY = value;
    m_moveYField->setText(QString::number(m_state->moveY));
    notifyChanged();
}

void KesIconPickerModifiersPanel::flipChanged(QToolButton *sender)
{
    if (sender == m_flipXButton)
        m_state->flipX = sender->isChecked();
    else
        m_state->flipY = sender->isChecked();
    notifyChanged();
}

// The typographic minus sign (U+2212) becomes an ASCII hyphen so that the number can be parsed.
// "1-2a3" gives "123", and "--5" gives "-5" because the second sign no longer comes first. The
// result can be empty or a lone "-".
QString KesIconPickerModifiersPanel::sanitizedIntegerString(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            kept += c;
        else if ((c == QLatin1Char('-') || c == QChar(0x2212)) && kept.isEmpty())
            kept += QLatin1Char('-');
    }
    return kept;
}

// Empty text and a lone "-" count as 0 before clamping, so with the scale limits they give 10.
// Twenty nines overflow the parse, become the largest integer and give 999. The minimum must not
// exceed the maximum.
int KesIconPickerModifiersPanel::clampedValueForField(const QString &text, int min, int max)
{
    const QString clean = sanitizedIntegerString(text);
    bool ok = false;
    const qint64 parsed = clean.toLongLong(&ok);
    qint64 value = ok ? parsed : 0;
    // More digits than an integer holds is still a number beyond the limit, not nothing.
    if (!ok && clean.size() > 1)
        value = clean.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                   : std::numeric_limits<qint64>::max();
    return static_cast<int>(std::clamp<qint64>(value, min, max));
}

// A field other than the first three is taken to be the vertical movement field.
qint64 KesIconPickerModifiersPanel::stateValueForField(const QLineEdit *field) const
{
    if (field == m_scaleField)
        return m_state->scale;
    if (field == m_rotateField)
        return m_state->rotate;
    if (field == m_moveXField)
        return m_state->moveX;
    return m_state->moveY;
}

// Runs on each keystroke, so the state follows while the user types. The text is corrected only
// where further typing could not bring it into range; other differences between text and state
// wait for fieldEditingFinished.
void KesIconPickerModifiersPanel::fieldTextEdited(QLineEdit *field)
{
    const QString clean = sanitizedIntegerString(field->text());
    // Rewriting the text moves the cursor to the end, so it is done only when a character was
    // dropped or replaced.
    if (clean != field->text())
        field->setText(clean);
    const Range range = field == m_scaleField    ? kScaleRange
                        : field == m_rotateField ? kRotateRange
                                                 : kMoveRange;
    bool ok = false;
    const qint64 typed = clean.toLongLong(&ok);
    // When parsing fails, at most one character means empty text or a lone "-", which count as
    // zero; longer text is a number too large to hold.
    const bool zero = ok ? typed == 0 : clean.size() <= 1;
    qint64 value = 0;
    if (field == m_scaleField && zero) {
        // An empty or zero scale means the natural size; the field stays as typed.
        value = 100;
    } else {
        value = clampedValueForField(clean, range.fieldMin, range.fieldMax);
        // For scale, "1000" is rewritten as 999, while "5" stays visible with 10 in the state, so
        // that the user can go on to type "50".
        const bool above = !ok ? !clean.startsWith(QLatin1Char('-')) : typed > range.fieldMax;
        // A value that is too low is rewritten only where negatives are allowed: "-400" degrees
        // becomes -359. A lone "-" stays, as the start of a negative number.
        const bool belowNegative =
            range.fieldMin < 0 &&
            (!ok ? clean.startsWith(QLatin1Char('-')) && clean.size() > 1 : typed < range.fieldMin);
        if (above || belowNegative)
            field->setText(QString::number(value));
    }
    QSpinBox *stepper = field == m_scaleField    ? m_scaleStepper
                        : field == m_rotateField ? m_rotateStepper
                        : field == m_moveXField  ? m_moveXStepper
                                                 : m_moveYStepper;
    if (field == m_scaleField)
        m_state->scale = value;
    else if (field == m_rotateField)
        m_state->rotate = value;
    else if (field == m_moveXField)
        m_state->moveX = value;
    else
        m_state->moveY = value;
    m_reloading = true;
    // Keeps the arrows counting from the typed number: after typing 103 for scale, a step up gives
    // 108. The flag prevents the stepper's own handler from rewriting the field and notifying a
    // second time.
    stepper->setValue(static_cast<int>(value));
    m_reloading = false;
    notifyChanged();
}

// Replaces whatever was left in the field with the value in force: a scale typed as "5" becomes
// 10, and an empty one becomes 100. The state does not change here, so nothing is announced.
void KesIconPickerModifiersPanel::fieldEditingFinished(QLineEdit *field)
{
    field->setText(QString::number(stateValueForField(field)));
}
