#pragma once

// The grid of controls with which the icon picker edits its live state's modifiers: shape, fill,
// strike, font, scale, rotation, movement and flips. Every change goes straight into the state and is
// announced through the change handler. The picker makes three panels on one state: the Search tab's
// (every row), the Text tab's inline rows (characters, font, shape) and its transform rows.

#include "Kes/iconpicker/KesIconPickerState.h"

#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;

class KesIconPickerModifiersPanel : public QWidget {
public:
    enum Section : unsigned { InlineSection = 1, TransformSection = 2 };

    /// A numeric modifier's stepper and field limits.
    struct Range {
        int stepperMin;
        int stepperMax;
        int increment;
        int fieldMin;
        int fieldMax;
    };
    static constexpr Range kScaleRange{10, 999, 5, 10, 999};
    static constexpr Range kRotateRange{-360, 360, 45, -359, 359};
    static constexpr Range kMoveRange{-100, 100, 5, -100, 100};

    KesIconPickerModifiersPanel(const KesIconPickerStatePtr &state, unsigned sections, QWidget *textFieldView,
                                std::function<void()> changeHandler, QWidget *parent = nullptr);

    const KesIconPickerStatePtr &state() const { return m_state; }
    unsigned sections() const { return m_sections; }
    /// A new state to edit; the controls are reloaded from it.
    void resetState(const KesIconPickerStatePtr &state);
    void reloadFromState();
    /// All fifteen modifier controls; disabled ones still show the state's values.
    void setModifierControlsEnabled(bool enabled);
    /// The row labels in order ("Text", "Font", "Shape", "Scale", "Move").
    QStringList rowLabels() const;

    /// Digits, and a minus sign only before any of them.
    static QString sanitizedIntegerString(const QString &text);
    /// The text's integer clamped to the field limits; digits beyond the integer range clamp too.
    static int clampedValueForField(const QString &text, int min, int max);

    // The controls, for the picker's focus chain and for tests.
    QWidget *shapeControl() const { return m_shapeControl; }
    QToolButton *shapeSegment(int index) const;
    QRadioButton *regularFontRadio() const { return m_regularFontRadio; }
    QRadioButton *monospacedFontRadio() const { return m_monospacedFontRadio; }
    QCheckBox *fillCheckbox() const { return m_fillCheckbox; }
    QCheckBox *strikeCheckbox() const { return m_strikeCheckbox; }
    QLineEdit *scaleField() const { return m_scaleField; }
    QSpinBox *scaleStepper() const { return m_scaleStepper; }
    QLineEdit *rotateField() const { return m_rotateField; }
    QSpinBox *rotateStepper() const { return m_rotateStepper; }
    QLineEdit *moveXField() const { return m_moveXField; }
    QSpinBox *moveXStepper() const { return m_moveXStepper; }
    QLineEdit *moveYField() const { return m_moveYField; }
    QSpinBox *moveYStepper() const { return m_moveYStepper; }
    QToolButton *flipXButton() const { return m_flipXButton; }
    QToolButton *flipYButton() const { return m_flipYButton; }
    /// The symbol names the shape segments show now (none, square, circle).
    QStringList shapeSegmentSymbolNames() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    void adoptHidden(QWidget *control);
    QLabel *makeRowLabel(const QString &title) const;
    QLineEdit *makeNumericField(const QString &accessibleName);
    void addAxisLabel(const QString &axis, QLineEdit *field);
    QSpinBox *makeStepperWithRange(const Range &range, void (KesIconPickerModifiersPanel::*action)(int));
    QToolButton *makeFlipButtonWithSymbol(const QString &symbol, const QString &toolTip);
    void updateShapeSegmentImages();
    void updateFlipImages();
    void notifyChanged();

    void shapeChanged(int segment);
    void fontChanged(QRadioButton *sender);
    void checkboxChanged(QCheckBox *sender);
    void scaleStepped(int value);
    void rotateStepped(int value);
    void moveXStepped(int value);
    void moveYStepped(int value);
    void flipChanged(QToolButton *sender);
    void fieldTextEdited(QLineEdit *field);
    void fieldEditingFinished(QLineEdit *field);
    /// The state's value a field shows.
    qint64 stateValueForField(const QLineEdit *field) const;

    KesIconPickerStatePtr m_state;
    unsigned m_sections;
    QWidget *m_textFieldView;
    std::function<void()> m_changeHandler;
    bool m_reloading = false;
    QStringList m_rowLabels;

    QWidget *m_shapeControl = nullptr;
    QButtonGroup *m_shapeGroup = nullptr;
    QRadioButton *m_regularFontRadio = nullptr;
    QRadioButton *m_monospacedFontRadio = nullptr;
    QCheckBox *m_fillCheckbox = nullptr;
    QCheckBox *m_strikeCheckbox = nullptr;
    QLineEdit *m_scaleField = nullptr;
    QSpinBox *m_scaleStepper = nullptr;
    QLineEdit *m_rotateField = nullptr;
    QSpinBox *m_rotateStepper = nullptr;
    QLineEdit *m_moveXField = nullptr;
    QSpinBox *m_moveXStepper = nullptr;
    QLineEdit *m_moveYField = nullptr;
    QSpinBox *m_moveYStepper = nullptr;
    QToolButton *m_flipXButton = nullptr;
    QToolButton *m_flipYButton = nullptr;
};
