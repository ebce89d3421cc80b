#pragma once

// The model of one row of an option sheet: the kind of control, label and description, the value being
// edited, the choices of a pop-up row, and the block that saves a changed value. The row stores nothing
// itself. While the user types, an editing session holds a snapshot of the row, so that the block runs
// once per committed change and never for a cancelled one.
//
// Build a row in this order, since storing a value or an index calls the block once one is set: the type
// and label, then the description, value, default, icon and flags, then (pop-up) values, valueLabels and
// currentIndex, and the value-changed block last.

#include <QIcon>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

enum class KesPrefsOptionType : unsigned {
    Text = 0,
    Checkbox = 1,
    PopUp = 2,
    Secret = 3,
    Heading = 4,
};

class KesPrefsOption : public QObject {
    Q_OBJECT
public:
    using ValueChangedHandler = std::function<void(const QVariant &value)>;
    using ReturnKeyHandler = std::function<void()>;

    KesPrefsOption(const QString &identifier, KesPrefsOptionType type, const QString &label);
    static std::shared_ptr<KesPrefsOption> create(const QString &identifier, KesPrefsOptionType type,
                                                  const QString &label);

    QString identifier() const { return m_identifier; }
    KesPrefsOptionType type() const { return m_type; }
    QString label() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    /// May hold links written as [text](target).
    QString optionDescription() const { return m_optionDescription; }
    void setOptionDescription(const QString &text) { m_optionDescription = text; }
    QVariant defaultValue() const { return m_defaultValue; }
    void setDefaultValue(const QVariant &value) { m_defaultValue = value; }
    QVariantList values() const { return m_values; }
    void setValues(const QVariantList &values) { m_values = values; }
    /// Titles shown for values; empty shows the values themselves.
    QStringList valueLabels() const { return m_valueLabels; }
    void setValueLabels(const QStringList &labels) { m_valueLabels = labels; }
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &icon) { m_icon = icon; }
    bool inset() const { return m_inset; }
    void setInset(bool inset) { m_inset = inset; }
    bool multiline() const { return m_multiline; }
    void setMultiline(bool multiline) { m_multiline = multiline; }
    bool customizable() const { return m_customizable; }
    void setCustomizable(bool customizable) { m_customizable = customizable; }
    ValueChangedHandler valueChangedHandler() const { return m_valueChangedHandler; }
    void setValueChangedHandler(ValueChangedHandler handler) { m_valueChangedHandler = std::move(handler); }
    ReturnKeyHandler returnKeyHandler() const { return m_returnKeyHandler; }
    void setReturnKeyHandler(ReturnKeyHandler handler) { m_returnKeyHandler = std::move(handler); }

    QVariant currentValue() const { return m_currentValue; }
    /// Stores the value, keeps the pop-up selection in step and reports it (outside a session).
    void setCurrentValue(const QVariant &value) { setCurrentValue(value, true, true); }
    /// The block runs after every notifying store outside a session, also when the value did not change.
    void setCurrentValue(const QVariant &value, bool updatesMultipleSelection, bool notifiesChangeHandler);
    int currentIndex() const { return m_currentIndex; }
    /// A listed choice stores its value and reports it; "Other…" (index == values().size() of a
    /// customizable row) enters custom-value mode and reports nothing; anything else is ignored.
    void setCurrentIndex(int index);
    bool customValueMode() const { return m_customValueMode; }

    bool isEditing() const { return m_editing; }
    QVariant editingSnapshotValue() const { return m_snapshotValue; }
    int editingSnapshotCurrentIndex() const { return m_snapshotIndex; }
    bool editingSnapshotCustomValueMode() const { return m_snapshotCustomValueMode; }
    void beginEditing();
    /// Reports the value once when it differs from the value the session began with.
    void commitEditing();
    /// Restores the value, index and mode the session began with; reports nothing.
    void cancelEditing();

    /// Both invalid, or equal.
    static bool valueIsEqualToValue(const QVariant &a, const QVariant &b);

signals:
    // Only when the stored value really changes.
    void currentValueChanged(const QVariant &value);
    void currentIndexChanged(int index);
    void customValueModeChanged(bool on);

private:
    void updateCurrentIndex(int index, bool customValueMode);
    void updateMultipleSelectionForCurrentValue();
    void notifyValueChangedIfNeeded();
    void clearEditingSnapshot();

    QString m_identifier;
    KesPrefsOptionType m_type;
    QString m_label;
    QString m_optionDescription;
    QVariant m_currentValue;
    QVariant m_defaultValue;
    QVariantList m_values;
    QStringList m_valueLabels;
    QIcon m_icon;
    bool m_inset = false;
    bool m_multiline = false;
    bool m_customizable = false;
    ValueChangedHandler m_valueChangedHandler;
    ReturnKeyHandler m_returnKeyHandler;
    int m_currentIndex = 0;
    bool m_customValueMode = false;
    bool m_editing = false;
    QVariant m_snapshotValue;
    int m_snapshotIndex = 0;
    bool m_snapshotCustomValueMode = false;
};

using KesPrefsOptionPtr = std::shared_ptr<KesPrefsOption>;
