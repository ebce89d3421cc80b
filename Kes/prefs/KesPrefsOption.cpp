/*
 * Keeps a row's value, pop-up index and custom-value mode in step, and decides when the
 * value-changed handler runs. A plain store sets the value first and then looks up the index that
 * fits it, while picking a pop-up entry sets the index first and then stores its value. Between
 * beginEditing and the commit or cancel that ends the session, stores still emit the change
 * signals but hold the handler back; the snapshot taken at the start decides whether the commit
 * reports.
 */
#include "Kes/prefs/KesPrefsOption.h"

KesPrefsOption::KesPrefsOption(const QString &identifier, KesPrefsOptionType type, const QString &label)
    : m_identifier(identifier), m_type(type), m_label(label)
{
    // Text, secret and checkbox rows start with a valid value; pop-up and heading rows stay
    // invalid until one is stored.
    switch (type) {
    case KesPrefsOptionType::Text:
    case KesPrefsOptionType::Secret:
        m_currentValue = m_defaultValue = QString(QLatin1String(""));
        break;
    case KesPrefsOptionType::Checkbox:
        m_currentValue = m_defaultValue = false;
        break;
    default:
        break;
    }
}

std::shared_ptr<KesPrefsOption> KesPrefsOption::create(const QString &identifier, KesPrefsOptionType type,
                                                       const QString &label)
{
    return std::make_shared<KesPrefsOption>(identifier, type, label);
}

bool KesPrefsOption::valueIsEqualToValue(const QVariant &a, const QVariant &b)
{
    // An unset value differs from every set one, so going from no value to an empty string counts
    // as a change.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a == b;
}

void KesPrefsOption::setCurrentValue(const QVariant &value, bool updatesMultipleSelection,
                                     bool notifiesChangeHandler)
{
    // A QString is implicitly shared and never changes behind the row's back, so storing it is the copy.
    const bool changed = !valueIsEqualToValue(value, m_currentValue);
    m_currentValue = value;
    // The index follows before the signal below, so a listener that reads currentIndex() finds the
    // one for the new value.
    if (updatesMultipleSelection)
        updateMultipleSelectionForCurrentValue();
    if (changed)
        emit currentValueChanged(m_currentValue);
    if (notifiesChangeHandler && !m_editing)
        notifyValueChangedIfNeeded();
}

void KesPrefsOption::setCurrentIndex(int index)
{
    if (m_type != KesPrefsOptionType::PopUp) {
        updateCurrentIndex(index, false);
        return;
    }
    if (index >= 0 && index < m_values.size()) {
        updateCurrentIndex(index, false);
        // No index lookup here: it would stop at the first equal entry, so with the values a, b, a
        // a choice of index 2 would jump back to 0.
        setCurrentValue(m_values.at(index), false, true);
    } else if (m_customizable && index == m_values.size()) {
        updateCurrentIndex(index, true);
    }
}

void KesPrefsOption::updateCurrentIndex(int index, bool customValueMode)
{
    const bool indexChanged = index != m_currentIndex;
    const bool modeChanged = customValueMode != m_customValueMode;
    // Both members are set before either signal, so a listener never sees a new mode with an old
    // index.
    m_currentIndex = index;
    m_customValueMode = customValueMode;
    if (modeChanged)
        emit customValueModeChanged(m_customValueMode);
    if (indexChanged)
        emit currentIndexChanged(m_currentIndex);
}

void KesPrefsOption::updateMultipleSelectionForCurrentValue()
{
    if (m_type != KesPrefsOptionType::PopUp || m_values.isEmpty() || !m_currentValue.isValid())
        return;
    const int count = int(m_values.size());
    // Custom mode outlasts a match: with the values 10 and 20, typing 20 keeps index 2 and the
    // field open.
    if (m_customizable && m_customValueMode) {
        updateCurrentIndex(count, true);
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (valueIsEqualToValue(m_values.at(i), m_currentValue)) {
            updateCurrentIndex(i, false);
            return;
        }
    }
    if (m_customizable)
        updateCurrentIndex(count, true);
}

void KesPrefsOption::notifyValueChangedIfNeeded()
{
    if (m_valueChangedHandler)
        m_valueChangedHandler(m_currentValue);
}

void KesPrefsOption::beginEditing()
{
    if (m_editing)
        return;
    // Taken once per session; a second beginEditing returns above and leaves this snapshot alone.
    m_snapshotValue = m_currentValue;
    m_snapshotIndex = m_currentIndex;
    m_snapshotCustomValueMode = m_customValueMode;
    m_editing = true;
}

void KesPrefsOption::commitEditing()
{
    if (!m_editing)
        return;
    const bool changed = !valueIsEqualToValue(m_currentValue, m_snapshotValue);
    m_editing = false;
    if (changed)
        notifyValueChangedIfNeeded();
    clearEditingSnapshot();
}

void KesPrefsOption::cancelEditing()
{
    if (!m_editing)
        return;
    m_editing = false;
    // The index lookup is skipped because the next line puts back the exact index and mode, which
    // a search by value could miss.
    setCurrentValue(m_snapshotValue, false, false);
    updateCurrentIndex(m_snapshotIndex, m_snapshotCustomValueMode);
    clearEditingSnapshot();
}

void KesPrefsOption::clearEditingSnapshot()
{
    m_snapshotValue = QVariant();
    m_snapshotIndex = 0;
    m_snapshotCustomValueMode = false;
}
