/*
 * Lets the user edit a name and reports the result through two callbacks. The buttons and the
 * field's Return and Escape keys all end in apply or cancel, which only call their handler;
 * closing the surrounding popover is left to the owner. The naming rules are static functions
 * without widget state, so the inline rename can use its rule without creating this view.
 */
#include "Kes/actionspane/KesLayoutItemEditorPopoverViewController.h"

#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/prefs/KesPrefsTextFieldContainer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString localized(const char *english)
{
    return KesLocalizedStrings::text(QString::fromUtf8(english));
}

} // namespace

KesLayoutItemEditorPopoverViewController::KesLayoutItemEditorPopoverViewController(
    const QString &initialName, const QString &fallbackName, NameApplyHandler applyHandler,
    std::function<void()> cancelHandler, QWidget *parent)
    : QWidget(parent), m_initialName(initialName), m_fallbackName(fallbackName),
      m_applyHandler(std::move(applyHandler)), m_cancelHandler(std::move(cancelHandler))
{
    // With no name of its own the row starts from the fallback as real text, so it can be edited
    // rather than only seen as a placeholder.
    m_inputField = new QLineEdit(initialName.isEmpty() ? fallbackName : initialName);
    m_inputField->setPlaceholderText(fallbackName);
    m_inputField->setAccessibleName(localized("Name"));
    // The filter sees Return and Escape before the line edit does.
    m_inputField->installEventFilter(this);
    auto *container = new KesPrefsTextFieldContainer;
    KesPrefsTextFieldContainer::configureContainedTextField(m_inputField);
    container->setFocusView(m_inputField);
    auto *containerLayout = new QHBoxLayout(container);
    containerLayout->setContentsMargins(4, 2, 4, 2);
    containerLayout->addWidget(m_inputField);

    const auto button = [](const QString &title) {
        auto *push = new QPushButton(title);
        push->setFont(KesPrefsControls::smallFont());
        // In a dialog, an auto-default button becomes the default when focused; switching that off
        // keeps Apply as the only default.
        push->setAutoDefault(false);
        return push;
    };
    m_cancelButton = button(localized("Cancel"));
    m_applyButton = button(localized("Apply"));
    m_applyButton->setDefault(true);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_applyButton, &QPushButton::clicked, this, [this] { apply(); });
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(KesPrefsMetrics::tightMargin);
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_applyButton);

    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(KesPrefsMetrics::innerMargin);
    stack->setContentsMargins(KesPrefsMetrics::outerMargin, KesPrefsMetrics::outerMargin,
                              KesPrefsMetrics::outerMargin, KesPrefsMetrics::innerMargin);
    stack->addWidget(container);
    stack->addLayout(buttons);
    setFixedWidth(kWidth);
}

QString KesLayoutItemEditorPopoverViewController::trimmedInputValue() const
{
    return m_inputField->text().trimmed();
}

// With the fallback "Timer", the text "Timer" gives none and "Tea" gives "Tea". The comparison is
// case-sensitive, so "timer" is kept as a name.
std::optional<QString> KesLayoutItemEditorPopoverViewController::appliedName(const QString &trimmed,
                                                                             const QString &fallbackName)
{
    if (trimmed.isEmpty() || trimmed == fallbackName)
        return std::nullopt;
    return trimmed;
}

void KesLayoutItemEditorPopoverViewController::apply()
{
    if (m_applyHandler)
        m_applyHandler(appliedName(trimmedInputValue(), m_fallbackName));
}

void KesLayoutItemEditorPopoverViewController::cancel()
{
    if (m_cancelHandler)
        m_cancelHandler();
}

// With the override "Work", the text " Work " changes nothing, "Home" becomes the name and blank
// text removes the override. With no override and the display name "Timer", both "Timer" and blank
// text change nothing.
KesLayoutItemEditorPopoverViewController::InlineRenameChange
KesLayoutItemEditorPopoverViewController::inlineRenameChange(bool applying, const QString &identifier,
                                                             const QString &text, const QString &nameOverride,
                                                             const QString &displayName)
{
    if (!applying || identifier.isEmpty())
        return {};
    const QString trimmed = text.trimmed();
    const QString current = !nameOverride.isEmpty() ? nameOverride : displayName;
    if (!trimmed.isEmpty() && trimmed != current)
        return {true, trimmed};
    if (trimmed.isEmpty() && !nameOverride.isEmpty())
        return {true, std::nullopt};
    return {};
}

void KesLayoutItemEditorPopoverViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Done on each show, so typing at once replaces the whole name.
    m_inputField->setFocus(Qt::PopupFocusReason);
    m_inputField->selectAll();
}

bool KesLayoutItemEditorPopoverViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_inputField && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Key_Enter is the keypad's key. Returning true ends the event here, so the same press
        // cannot also trigger a default button or close the window.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            apply();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
