#pragma once

// The field of an inline rename, laid over the name of a row of the Actions pane's list: Return finishes
// applying, Escape finishes without applying, and the pane decides what a lost focus means. It keeps
// every key it is given, so that the list under it never sees a key typed into the name.

#include <QLineEdit>

#include <functional>

class KesPrefsInlineRenameField : public QLineEdit {
public:
    explicit KesPrefsInlineRenameField(QWidget *parent = nullptr);

    /// Return or Enter (true), Escape (false).
    void setFinishHandler(std::function<void(bool applying)> handler)
    {
        m_finishHandler = std::move(handler);
    }
    /// After the field lost the focus, with the reason.
    void setFocusOutHandler(std::function<void(Qt::FocusReason reason)> handler)
    {
        m_focusOutHandler = std::move(handler);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::function<void(bool)> m_finishHandler;
    std::function<void(Qt::FocusReason)> m_focusOutHandler;
};
