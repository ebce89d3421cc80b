/*
 * Creates a bare widget whose background Qt does not erase.
 */
#include "Kes/popup/KesPopupWindowMenuDocumentView.h"

KesPopupWindowMenuDocumentView::KesPopupWindowMenuDocumentView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}
