#pragma once

// The multi-line editor of a text row. It runs the row's editing session while it has the focus: the
// session opens when it takes the focus and commits when it loses it, so its row reports at most once per
// visit; Escape restores the text it had when it took the focus. Return is a new line; Tab and Shift+Tab
// commit and move on, Ctrl+Return (with any other modifiers) commits and leaves the editor.

#include "Kes/prefs/KesPrefsOption.h"

#include <QPlainTextEdit>
#include <QPointer>

class KesPrefsKeyTraversal;
class KesPrefsTextFieldContainer;

class KesPrefsMultilineTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    /// The traversal is the sheet, which outlives its editors.
    KesPrefsMultilineTextView(KesPrefsOptionPtr option, KesPrefsKeyTraversal *keyTraversal,
                              QWidget *parent = nullptr);

    const KesPrefsOptionPtr &option() const { return m_option; }
    void setFieldContainer(KesPrefsTextFieldContainer *container) { m_fieldContainer = container; }

    void commitMultilineEditing();
    void cancelMultilineEditing();

    /// A string itself, another value's text, "" for none.
    static QString displayStringForValue(const QVariant &value);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    KesPrefsOptionPtr m_option;
    KesPrefsKeyTraversal *m_keyTraversal;
    QPointer<KesPrefsTextFieldContainer> m_fieldContainer;
};
