/*
 * Keeps one secret in two line edits that share a single place in the row and swaps which of them
 * shows. Which field is hidden is the whole reveal state: isRevealed reads it back, and
 * toggleReveal changes it. A toggle takes the text from the shown field, stores it in the option
 * when needed, fills both fields, moves the focus and then redraws the button.
 */
#include "Kes/prefs/KesPrefsSecretTextFieldContainer.h"

#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsSecretLineEdit.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// The system symbol when the resources have it, else a drawn eye (struck through for "hide").
QIcon eyeIcon(bool slashed, const QColor &color)
{
    const QImage symbol =
        KesSymbols::templateImageNamed(slashed ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
    if (!symbol.isNull())
        return QIcon(QPixmap::fromImage(symbol));
    // The lids are quadratic curves whose control points lie at y 3 and 29, so they peak half way
    // to them, at 9.5 and 22.5, inside the 32 pixel square.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.5));
    QPainterPath outline;
    outline.moveTo(3, 16);
    outline.quadTo(16, 3, 29, 16);
    outline.quadTo(16, 29, 3, 16);
    painter.drawPath(outline);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(16, 16), 4, 4);
    if (slashed)
        painter.drawLine(QPointF(6, 27), QPointF(26, 5));
    return QIcon(pixmap);
}

} // namespace

KesPrefsSecretTextFieldContainer::KesPrefsSecretTextFieldContainer(KesPrefsOptionPtr option, QWidget *parent)
    : KesPrefsTextFieldContainer(parent), m_option(std::move(option)),
      m_secureField(new KesPrefsSecretLineEdit(true, this)),
      m_revealedField(new KesPrefsSecretLineEdit(false, this)), m_revealButton(new QToolButton(this))
{
    const QString text = m_option->currentValue().toString();
    for (KesPrefsSecretLineEdit *field : {m_secureField, m_revealedField}) {
        configureContainedTextField(field);
        field->setText(text);
        field->setAccessibleName(m_option->label());
    }
    m_revealedField->hide();
    // With a focusable button, the click itself would take the focus from the field before
    // toggleReveal could hand it over.
    m_revealButton->setFocusPolicy(Qt::NoFocus);
    m_revealButton->setAutoRaise(true);
    m_revealButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_revealButton->setFixedSize(20, 20);
    m_revealButton->setCheckable(true);
    // Bound to clicked, not toggled, so the setChecked in updateRevealButtonForRevealed does not
    // start another toggle.
    connect(m_revealButton, &QToolButton::clicked, this, &KesPrefsSecretTextFieldContainer::toggleReveal);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(7, 0, 5, 0);
    layout->setSpacing(5);
    // Both fields get the same stretch; a hidden widget takes no room in the layout, so the shown
    // one fills the row.
    layout->addWidget(m_secureField, 1, Qt::AlignVCenter);
    layout->addWidget(m_revealedField, 1, Qt::AlignVCenter);
    layout->addWidget(m_revealButton, 0, Qt::AlignVCenter);
    setFixedHeight(popUpButtonHeight() + 6);
    setFocusView(m_secureField);
    updateRevealButtonForRevealed(false);
}

QList<QLineEdit *> KesPrefsSecretTextFieldContainer::textFields() const
{
    return {m_secureField, m_revealedField};
}

bool KesPrefsSecretTextFieldContainer::isRevealed() const
{
    // isHidden reports the field's own hide, so the answer holds even before the sheet is on
    // screen, when isVisible would be false for both.
    return !m_revealedField->isHidden();
}

void KesPrefsSecretTextFieldContainer::toggleReveal()
{
    KesPrefsSecretLineEdit *source = isRevealed() ? m_revealedField : m_secureField;
    KesPrefsSecretLineEdit *target = source == m_secureField ? m_revealedField : m_secureField;
    const QString text = source->text();
    // In a session this only records the text; the commit comes with the focus leaving the source. Out of
    // one, an unchanged text is not stored, which would report it as a change.
    if (m_option->isEditing() || m_option->currentValue().toString() != text)
        m_option->setCurrentValue(text);
    // Setting even the same text drops the source's selection and undo history. setText does not
    // emit textEdited, so neither call counts as typing.
    source->setText(text);
    target->setText(text);
    // The target takes the focus before the source hides, or hiding would pass the focus on by itself.
    target->show();
    setFocusView(target);
    target->setFocus(Qt::OtherFocusReason);
    source->hide();
    updateRevealButtonForRevealed(target == m_revealedField);
    update();
}

void KesPrefsSecretTextFieldContainer::updateRevealButtonForRevealed(bool revealed)
{
    const QString title =
        KesLocalizedStrings::text(revealed ? QStringLiteral("Hide Secret") : QStringLiteral("Show Secret"));
    m_revealButton->setIcon(eyeIcon(revealed, palette().color(QPalette::WindowText)));
    m_revealButton->setToolTip(title);
    m_revealButton->setAccessibleName(title);
    // A click has already flipped the checked state, but a direct call of toggleReveal has not;
    // setting it here keeps both cases in step with the fields.
    m_revealButton->setChecked(revealed);
}
