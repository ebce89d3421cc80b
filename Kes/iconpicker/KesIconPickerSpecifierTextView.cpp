/*
 * Sorts each drag by one test, dragIsSingleImageFile(), asked afresh on enter, move and drop. A
 * single local image file goes to the drop handler, and other drags go to QPlainTextEdit. With no
 * handler set, an image file too is treated as an ordinary drop.
 */
#include "Kes/iconpicker/KesIconPickerSpecifierTextView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMimeDatabase>

KesIconPickerSpecifierTextView::KesIconPickerSpecifierTextView(QWidget *parent) : QPlainTextEdit(parent) {}

std::optional<QUrl> KesIconPickerSpecifierTextView::imageFileURLFromDrag(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    const QString path = urls.first().toLocalFile();
    // By name only: reading the contents here could block on a FIFO; the import checks the bytes.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.inherits(QStringLiteral("image/svg+xml")) && !type.inherits(QStringLiteral("image/png")))
        return std::nullopt;
    return urls.first();
}

bool KesIconPickerSpecifierTextView::dragIsSingleImageFile(const QMimeData *data) const
{
    return m_imageFileDropHandler && imageFileURLFromDrag(data).has_value();
}

void KesIconPickerSpecifierTextView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!dragIsSingleImageFile(event->mimeData())) {
        QPlainTextEdit::dragEnterEvent(event);
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void KesIconPickerSpecifierTextView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!dragIsSingleImageFile(event->mimeData())) {
        QPlainTextEdit::dragMoveEvent(event);
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void KesIconPickerSpecifierTextView::dropEvent(QDropEvent *event)
{
    if (!dragIsSingleImageFile(event->mimeData())) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    // The optional holds a value here, as the check above ran the same function on the same data.
    const bool taken = m_imageFileDropHandler(*imageFileURLFromDrag(event->mimeData()));
    // A copy, never a move, which could lead the source to delete its file. A file the handler
    // refuses leaves the event ignored, so the drop does not count as taken.
    event->setDropAction(Qt::CopyAction);
    if (taken)
        event->accept();
    else
        event->ignore();
}
