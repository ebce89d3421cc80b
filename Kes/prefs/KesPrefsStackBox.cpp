#include "Kes/prefs/KesPrefsStackBox.h"

#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/prefs/KesPrefsStackView.h"

#include <QEvent>
#include <QVBoxLayout>

KesPrefsStackBox::KesPrefsStackBox(const QString &title, QWidget *parent)
    : QGroupBox(title, parent), m_stackView(new KesPrefsStackView), m_titled(!title.isEmpty())
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    if (m_titled) {
        layout->setContentsMargins(KesPrefsMetrics::boxHMargin, KesPrefsMetrics::boxVMargin,
                                   KesPrefsMetrics::boxHMargin, KesPrefsMetrics::boxVMargin);
    } else {
        layout->setContentsMargins(0, 0, 0, 0);
        setFlat(true);
    }
    layout->addWidget(m_stackView);
    applyFrameMargins();
}

void KesPrefsStackBox::paintEvent(QPaintEvent *event)
{
    // The untitled box only groups its rows; it draws no frame.
    if (m_titled)
        QGroupBox::paintEvent(event);
}

bool KesPrefsStackBox::event(QEvent *event)
{
    const bool handled = QGroupBox::event(event);
    // The group box gives itself the style's frame margins again whenever the style or font changes.
    if (!m_titled && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
                      event->type() == QEvent::Polish))
        applyFrameMargins();
    return handled;
}

void KesPrefsStackBox::applyFrameMargins()
{
    if (!m_titled)
        setContentsMargins(0, 0, 0, 0);
}
