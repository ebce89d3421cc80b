#pragma once

// The content of the name popover: a field with the item's own name (or the extension's, shown as the
// placeholder too), "Cancel" and "Apply". Applying the extension's own name or an empty text removes the
// override. Also the finish rule of the inline rename in the list row, which follows the same idea.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

class KesLayoutItemEditorPopoverViewController : public QWidget {
public:
    /// Given the new name, or none to remove the override.
    using NameApplyHandler = std::function<void(const std::optional<QString> &name)>;

    static constexpr int kWidth = 320;

    KesLayoutItemEditorPopoverViewController(const QString &initialName, const QString &fallbackName,
                                             NameApplyHandler applyHandler,
                                             std::function<void()> cancelHandler, QWidget *parent = nullptr);

    const QString &initialName() const { return m_initialName; }
    const QString &fallbackName() const { return m_fallbackName; }
    QLineEdit *inputField() const { return m_inputField; }
    QPushButton *applyButton() const { return m_applyButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QString trimmedInputValue() const;
    void apply();
    void cancel();

    /// What Apply hands on: the trimmed text, or none when it is empty or the fallback name.
    static std::optional<QString> appliedName(const QString &trimmed, const QString &fallbackName);

    /// What finishing an inline rename changes.
    struct InlineRenameChange {
        bool apply = false;
        /// The new name; none removes the override.
        std::optional<QString> name;
        bool operator==(const InlineRenameChange &other) const = default;
    };
    /// The inline rename's finish rule: only when applying, for a row with an identifier; a new non-empty
    /// text that differs from the current name (the override, else the display name) is the name; an empty
    /// text removes an override the row has; anything else changes nothing.
    static InlineRenameChange inlineRenameChange(bool applying, const QString &identifier,
                                                 const QString &text, const QString &nameOverride,
                                                 const QString &displayName);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_initialName;
    QString m_fallbackName;
    NameApplyHandler m_applyHandler;
    std::function<void()> m_cancelHandler;
    QLineEdit *m_inputField = nullptr;
    QPushButton *m_applyButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
