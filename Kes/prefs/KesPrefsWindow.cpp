/*
 * Forwards close, resize and application palette events to an optional delegate, which is checked
 * for null each time.
 */
#include "Kes/prefs/KesPrefsWindow.h"

#include "Kes/prefs/KesPrefsWindowDelegate.h"

#include <QCloseEvent>

KesPrefsWindow::KesPrefsWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("KesPrefsWindow"));
}

void KesPrefsWindow::closeEvent(QCloseEvent *event)
{
    if (m_delegate)
        m_delegate->prefsWindowWillClose();
    event->accept();
}

void KesPrefsWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_delegate)
        m_delegate->prefsWindowDidResize();
}

bool KesPrefsWindow::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // Setting this window's own palette sends PaletteChange instead, so a delegate may do that
    // here without being called again.
    if (event->type() == QEvent::ApplicationPaletteChange && m_delegate)
        m_delegate->prefsWindowPaletteDidChange();
    return handled;
}
