#pragma once

// One of the two line edits of a secret field: masked, or showing the secret. Either way the secret goes
// nowhere but the row: a line edit in Normal echo mode would publish every mouse or keyboard selection
// as the X11 PRIMARY selection and put Copy and Cut on the clipboard as ordinary text, which clipboard
// histories keep. So selections are made without publishing them, Copy and Cut go through the clipboard
// agent with the concealed marker, and the accessible text is the mask, never the value.

#include <QLineEdit>

#include <functional>

class KesPrefsSecretLineEdit : public QLineEdit {
    Q_OBJECT
public:
    /// Writes the secret to the clipboard, marked concealed; whether something was written.
    using SecretCopier = std::function<bool(const QString &secret)>;

    explicit KesPrefsSecretLineEdit(bool masked, QWidget *parent = nullptr);

    bool isMasked() const { return echoMode() != QLineEdit::Normal; }
    /// Copies the selection through the agent (nothing from a masked field).
    void copySecret();
    void cutSecret();

    /// The clipboard agent by default; tests record instead.
    static void setSecretCopierForTesting(SecretCopier copier);
    /// Marks the accessible interface of these fields as protected text without a value.
    static void installAccessibleFactory();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;
};
