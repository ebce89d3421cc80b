/*
 * Accepts a mouse press and passes it to the delegate of the popup window, if both exist.
 */
#include "Kes/popup/KesPopupWindowContentView.h"

#include "Kes/popup/KesPopupWindow.h"
#include "Kes/popup/XVPopupWindowDelegate.h"

#include <QMouseEvent>

KesPopupWindowContentView::KesPopupWindowContentView(KesPopupWindow *window)
    : QWidget(window), m_popupWindow(window)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void KesPopupWindowContentView::mousePressEvent(QMouseEvent *event)
{
    // Accepting stops Qt from offering the press to the parent widget as well.
    event->accept();
    if (!m_popupWindow)
        return;
    if (const auto delegate = m_popupWindow->popupWindowDelegate())
        delegate->popupMouseDownInTransparentArea(event);
}
