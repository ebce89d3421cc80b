#pragma once

// The secret field of a sheet: a masked field and a plain one over the same row value, exactly one of
// them shown, with a show/hide button that never takes the focus. Showing or hiding carries the text
// over and moves the focus to the other field, which ends (and so commits) the editing of the first.
// Each container starts masked; nothing of the reveal state is stored.

#include "Kes/prefs/KesPrefsOption.h"
#include "Kes/prefs/KesPrefsTextFieldContainer.h"

#include <QList>

class KesPrefsSecretLineEdit;
class QLineEdit;
class QToolButton;

class KesPrefsSecretTextFieldContainer : public KesPrefsTextFieldContainer {
    Q_OBJECT
public:
    explicit KesPrefsSecretTextFieldContainer(KesPrefsOptionPtr option, QWidget *parent = nullptr);

    KesPrefsSecretLineEdit *secureField() const { return m_secureField; }
    KesPrefsSecretLineEdit *revealedField() const { return m_revealedField; }
    QToolButton *revealButton() const { return m_revealButton; }
    const KesPrefsOptionPtr &option() const { return m_option; }
    /// The masked field, then the plain one.
    QList<QLineEdit *> textFields() const;
    bool isRevealed() const;

    void toggleReveal();

private:
    void updateRevealButtonForRevealed(bool revealed);

    KesPrefsOptionPtr m_option;
    KesPrefsSecretLineEdit *m_secureField;
    KesPrefsSecretLineEdit *m_revealedField;
    QToolButton *m_revealButton;
};
